#include "ImageContent/parallelFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <vector>

TEST(ParallelFor, EveryIndexRunsOnce) {
  for (size_t n : {1u, 7u, 1000u}) {
    std::vector<std::atomic<int>> runs(n);
    parallelFor(n, [&](size_t i) { runs[i]++; });
    for (size_t i = 0; i < n; i++) EXPECT_EQ(runs[i].load(), 1) << "n " << n << ", index " << i;
  }
}

// A body that runs out of memory on a worker must not end the process: the
// exception reaches the caller, whose frame reports "out of memory".
TEST(ParallelFor, AnExceptionOfABodyReachesTheCaller) {
  std::atomic<int> started{0};
  EXPECT_THROW(parallelFor(
                   10000,
                   [&](size_t i) {
                     started++;
                     if (i == 5000) throw std::bad_alloc();
                   }),
               std::bad_alloc);
  // The workers are free again afterwards.
  std::vector<std::atomic<int>> runs(100);
  parallelFor(100, [&](size_t i) { runs[i]++; });
  for (auto &r : runs) EXPECT_EQ(r.load(), 1);
  EXPECT_GT(started.load(), 0);
}

TEST(ParallelFor, ALoopInsideABodyRunsInItsThread) {
  std::vector<std::atomic<int>> runs(64);
  parallelFor(8, [&](size_t outer) {
    parallelFor(8, [&](size_t inner) { runs[outer * 8 + inner]++; });
  });
  for (auto &r : runs) EXPECT_EQ(r.load(), 1);
}
