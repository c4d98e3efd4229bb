#ifndef TOOLS_COMMON_CPUTIMER_H
#define TOOLS_COMMON_CPUTIMER_H

// CPU time of the process (user plus system) for the tools' timing lines.
// Clock ticks of times() are divided by the system's tick rate
// (sysconf(_SC_CLK_TCK)), so every figure is in true seconds whatever that
// rate is.
//
// Two forms, one per tool family:
//   long start; init_time(&start); ... tell_time(start)     (zerudiv)
//   Timer timer; ... timer.print();                          (featcraft)

#include <sys/times.h>

// The process times of the last init_time / tell_time call.
extern struct tms tally_time;

// Stores the current user plus system clock ticks in *t.
void init_time(long *t);

// Seconds of user plus system CPU time since the ticks t of init_time.
float tell_time(long t);

// A stopwatch started on construction and by start().
class Timer {
 public:
  Timer();
  void start();
  // User plus system seconds since the start.
  float elapsed();
  // Prints "time <seconds>" and a line end to standard output.
  void print();
  // Prints "total time: T user U system S" and a line end: the sum and the
  // user and system parts of the seconds since the start.
  void printTimes();

 private:
  long startUser = 0;
  long startSystem = 0;
  struct tms processTimes;
  void read();
};

#endif
