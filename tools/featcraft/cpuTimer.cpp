/*
 * Measures the process's CPU time: ticksNow sums the user and system ticks from times(), and
 * elapsed and print convert the difference from startTicks to seconds using sysconf's tick rate.
 */
#include "cpuTimer.h"

#include <unistd.h>

#include <iostream>

namespace {
double ticksPerSecond() {
  long rate = sysconf(_SC_CLK_TCK);
  return rate > 0 ? (double)rate : 100.0;  // the POSIX default when unknown
}
}  // namespace

int Timer::ticksNow() {
  times(&processTimes);
  return (int)(processTimes.tms_utime + processTimes.tms_stime);
}

Timer::Timer() { startTicks = ticksNow(); }

void Timer::start() { startTicks = ticksNow(); }

namespace {
double secondsOf(int ticks) { return (float)ticks / ticksPerSecond(); }
}  // namespace

float Timer::elapsed() { return (float)secondsOf(ticksNow() - startTicks); }

void Timer::print() { std::cout << "time " << secondsOf(ticksNow() - startTicks) << std::endl; }
