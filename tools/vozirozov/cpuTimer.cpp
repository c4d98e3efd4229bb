/*
 * Measures process CPU time. start stores the user and system tick counts from times(); elapsed
 * and printTimes take fresh counts and divide the differences by the clock tick rate.
 */
#include "cpuTimer.h"

#include <sys/times.h>
#include <unistd.h>

#include <ostream>

namespace {

double ticksPerSecond() {
  long rate = sysconf(_SC_CLK_TCK);
  return rate > 0 ? (double)rate : 100.0;  // the POSIX default when unknown
}

void ticksNow(long &user, long &system) {
  struct tms now;
  times(&now);
  user = (long)now.tms_utime;
  system = (long)now.tms_stime;
}

}  // namespace

Timer::Timer() { start(); }

void Timer::start() { ticksNow(startUser, startSystem); }

float Timer::elapsed() const {
  long user, system;
  ticksNow(user, system);
  // For example, 180 user ticks plus 70 system ticks at 100 per second give 2.5 seconds.
  return (float)((double)(user - startUser + system - startSystem) / ticksPerSecond());
}

void Timer::printTimes(std::ostream &out) const {
  long user, system;
  ticksNow(user, system);
  const double u = (float)(user - startUser), s = (float)(system - startSystem);
  const double rate = ticksPerSecond();
  out << "total time: " << (u + s) / rate << " user " << u / rate << " system " << s / rate
      << std::endl;
}
