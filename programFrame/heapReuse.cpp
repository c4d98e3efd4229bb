#include "programFrame/heapReuse.h"

#include <sys/resource.h>

#include <cstdlib>  // defines __GLIBC__ with the C library

#include "ImageContent/parallelFor.h"
#ifdef __GLIBC__
#include <malloc.h>
#endif

void keepFreedMemory() {
#ifdef __GLIBC__
  // Large blocks from the heap rather than from their own mappings (the
  // largest threshold the allocator takes), and no trimming of its top.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  // Threads sharing a heap wait for each other's allocations: describing
  // many small regions side by side spent a third of its time so. Each
  // worker thread gets a heap of its own, except under an address-space
  // limit, where they share two (each heap reserves 64 MB of address space).
  struct rlimit limit;
  const bool limited = getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  mallopt(M_ARENA_MAX, limited ? 2 : workerThreads() + 1);
#endif
}

void shareTwoHeaps() {
#ifdef __GLIBC__
  mallopt(M_ARENA_MAX, 2);
#endif
}

void releaseFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}
