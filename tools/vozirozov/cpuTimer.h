#ifndef VOZIROZOV_CPUTIMER_H
#define VOZIROZOV_CPUTIMER_H

#include <iosfwd>

// CPU-time stopwatch of vozirozov: user and system time of the process since
// the last start, in seconds.
class Timer {
 public:
  Timer();  // starts the timer
  void start();
  // User plus system seconds since the start.
  float elapsed() const;
  // "total time: T user U system S" and a line end.
  void printTimes(std::ostream &out) const;

 private:
  long startUser = 0, startSystem = 0;  // clock ticks at the start
};

#endif
