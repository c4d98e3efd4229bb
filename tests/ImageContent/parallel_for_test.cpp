#include "ImageContent/parallelFor.h"
#include "ImageContent/report.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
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

// One index at a time: every index runs once, also from inside a body.
TEST(ParallelFor, EachRunsEveryIndexOnce) {
  for (size_t n : {1u, 2u, 200u}) {
    std::vector<std::atomic<int>> runs(n * 3);
    parallelForEach(n, [&](size_t i) {
      runs[i]++;
      parallelForEach(2, [&](size_t j) { runs[n + 2 * i + j]++; });
    });
    for (size_t i = 0; i < runs.size(); i++) EXPECT_EQ(runs[i].load(), 1) << "n " << n << ", " << i;
  }
}

// Lines written on other threads are recorded there with their streams and
// replayed in the caller's order and destinations.
TEST(ReportRecording, ReplaysEachThreadsLinesInTheCallersOrder) {
  const size_t n = 16;
  std::vector<std::unique_ptr<ReportRecording>> recorded(n);
  parallelFor(n, [&](size_t i) {
    recorded[i].reset(new ReportRecording);
    reportOut() << "out " << i << "\n";
    reportErr() << "err " << i << "\n";
    reportOutFailure() << "failure " << i << "\n";
    recorded[i]->stop();
    reportOut() << "not recorded\n";  // to the thread's own destination again
  });
  std::string all;
  {
    ReportCapture capture(true);  // every stream into one buffer, in order
    for (const auto &r : recorded) r->replay();
    all = capture.text();
  }
  std::string expected;
  for (size_t i = 0; i < n; i++) {
    const std::string k = std::to_string(i);
    expected += "out " + k + "\nerr " + k + "\nfailure " + k + "\n";
  }
  const std::string &out = all;
  EXPECT_EQ(out, expected);
}
