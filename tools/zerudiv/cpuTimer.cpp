#include "cpuTimer.h"

#include <unistd.h>

struct tms tally_time;

namespace {
long cpuTicks() {
  times(&tally_time);
  return (long)(tally_time.tms_utime + tally_time.tms_stime);
}
}  // namespace

void init_time(long *t) { *t = cpuTicks(); }

float tell_time(long t) {
  long rate = sysconf(_SC_CLK_TCK);
  if (rate <= 0) rate = 100;  // the POSIX default when the rate is unknown
  return (float)((double)(cpuTicks() - t) / (double)rate);
}
