#ifndef FEATCRAFT_CPUTIMER_H
#define FEATCRAFT_CPUTIMER_H

#include <sys/times.h>

// CPU-time stopwatch of featcraft: user plus system time of the process
// since the last start, in seconds (clock ticks divided by the system's
// clock-tick rate).
class Timer {
 public:
  Timer();
  void start();
  // Prints "time <seconds>" and a line end.
  void print();
  // The same seconds, nothing printed.
  float elapsed();

 private:
  int startTicks;
  struct tms processTimes;
  int ticksNow();
};

#endif
