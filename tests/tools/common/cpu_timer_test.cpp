// The CPU timers give seconds, not clock ticks at an assumed rate: after
// burning a known amount of CPU time (measured with std::clock) they agree
// with it within a few clock ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "tools/common/cpuTimer.h"

namespace {

// Spins until std::clock has advanced by the seconds; returns the seconds
// std::clock measured.
double burnCpu(double seconds) {
  const std::clock_t start = std::clock();
  volatile double sink = 0;
  while ((double)(std::clock() - start) / CLOCKS_PER_SEC < seconds)
    for (int i = 0; i < 10000; i++) sink = sink + std::sqrt((double)i);
  return (double)(std::clock() - start) / CLOCKS_PER_SEC;
}

TEST(CpuTimer, BothFormsMeasureSeconds) {
  long start;
  init_time(&start);
  Timer timer;
  const double burnt = burnCpu(0.3);
  const double told = tell_time(start);
  const double elapsed = timer.elapsed();
  // Within 0.05 s: a few ticks at any usual rate, far below the 0.2 s by
  // which a rate of 60 instead of 100 ticks per second would be off.
  EXPECT_NEAR(told, burnt, 0.05);
  EXPECT_NEAR(elapsed, burnt, 0.05);
  EXPECT_GT(tally_time.tms_utime + tally_time.tms_stime, 0);

  testing::internal::CaptureStdout();
  timer.print();
  timer.printTimes();
  const std::string printed = testing::internal::GetCapturedStdout();
  double time = -1, total = -1, user = -1, system = -1;
  ASSERT_EQ(std::sscanf(printed.c_str(), "time %lf\ntotal time: %lf user %lf system %lf", &time,
                        &total, &user, &system),
            4)
      << printed;
  EXPECT_NEAR(time, burnt, 0.05);
  EXPECT_NEAR(total, burnt, 0.05);
  EXPECT_NEAR(user + system, total, 1e-4);
}

}  // namespace
