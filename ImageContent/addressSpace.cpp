/*
 * Subtracts the address space now mapped, read from /proc/self/statm, from the soft RLIMIT_AS,
 * clamping the difference to the long long range.
 */
#include "ImageContent/addressSpace.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

long long addressSpaceRoom() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  // The address space in use: the first number of /proc/self/statm, in pages.
  unsigned long long pages = 0;
  if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
    // If statm cannot be read, the mapped size counts as zero and the whole limit is returned.
    if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const unsigned long long used = pages * (unsigned long long)sysconf(_SC_PAGESIZE);
  const unsigned long long room = limit.rlim_cur > used ? limit.rlim_cur - used : 0;
  return room > (unsigned long long)0x7fffffffffffffffLL ? 0x7fffffffffffffffLL : (long long)room;
}
