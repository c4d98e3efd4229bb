/*
 * Measures the process's CPU time, user plus system, through times(). init_time and tell_time
 * share the global tally_time, while each Timer keeps its own start ticks and snapshot.
 */
#include "tools/common/cpuTimer.h"

#include <unistd.h>

#include <iostream>

struct tms tally_time;

namespace {
double ticksPerSecond() {
  long rate = sysconf(_SC_CLK_TCK);
  return rate > 0 ? (double)rate : 100.0;  // the POSIX default when unknown
}

long userPlusSystem(const struct tms &t) { return (long)(t.tms_utime + t.tms_stime); }
}  // namespace

// The caller keeps these starting ticks and passes them back to tell_time.
void init_time(long *t) {
  times(&tally_time);
  *t = userPlusSystem(tally_time);
}

float tell_time(long t) {
  times(&tally_time);
  // Ticks divided by the rate: 250 ticks at 100 per second give 2.5 seconds.
  return (float)((double)(userPlusSystem(tally_time) - t) / ticksPerSecond());
}

Timer::Timer() { start(); }

void Timer::read() { times(&processTimes); }

void Timer::start() {
  read();
  startUser = (long)processTimes.tms_utime;
  // User and system start ticks are kept apart so that printTimes can report each part; elapsed
  // and print subtract both.
  startSystem = (long)processTimes.tms_stime;
}

float Timer::elapsed() {
  read();
  return (float)((double)(userPlusSystem(processTimes) - startUser - startSystem) /
                 ticksPerSecond());
}

void Timer::print() {
  read();
  // The tick count goes through float as it always has; counts below 2^24
  // are exact.
  const float ticks = (float)(userPlusSystem(processTimes) - startUser - startSystem);
  std::cout << "time " << ticks / ticksPerSecond() << std::endl;
}

void Timer::printTimes() {
  read();
  const float user = (float)((long)processTimes.tms_utime - startUser);
  const float system = (float)((long)processTimes.tms_stime - startSystem);
  const double rate = ticksPerSecond();
  std::cout << "total time: " << (user + system) / rate << " user " << user / rate << " system "
            << system / rate << std::endl;
}
