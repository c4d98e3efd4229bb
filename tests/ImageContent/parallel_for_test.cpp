#include "ImageContent/parallelFor.h"
#include "ImageContent/report.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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

namespace {

// Waits until pred() holds or a generous bound has passed (a test that
// fails must still end).
template <class Pred>
bool waitUntil(std::mutex &m, std::condition_variable &cv, Pred pred) {
  std::unique_lock<std::mutex> lock(m);
  return cv.wait_for(lock, std::chrono::seconds(30), pred);
}

}  // namespace

// A loop inside a body is shared: a worker left free by the outer loop
// takes indices of the inner one, and every index still runs once.
TEST(ParallelFor, ALoopInsideABodySharesItsIndicesWithFreeWorkers) {
  if (workerThreads() < 2) GTEST_SKIP() << "one thread";
  std::vector<std::atomic<int>> runs(200);
  std::mutex m;
  std::condition_variable cv;
  std::set<std::thread::id> innerThreads;
  bool helped = false;
  parallelForEach(2, [&](size_t outer) {
    if (outer == 0) return;  // its thread is free at once
    const std::thread::id caller = std::this_thread::get_id();
    parallelFor(runs.size(), [&](size_t i) {
      runs[i]++;
      {
        std::lock_guard<std::mutex> lock(m);
        innerThreads.insert(std::this_thread::get_id());
        if (std::this_thread::get_id() != caller) helped = true;
      }
      cv.notify_all();
      // Index 0 holds on until a second thread has run an index: the caller
      // and a helper then both took part, whichever of them took index 0.
      if (i == 0) waitUntil(m, cv, [&] { return innerThreads.size() > 1; });
    });
  });
  for (size_t i = 0; i < runs.size(); i++) EXPECT_EQ(runs[i].load(), 1) << i;
  EXPECT_TRUE(helped);
  EXPECT_GT(innerThreads.size(), 1u);
}

// Every thread inside a body of the outer loop, each starting loops inside
// loops: no thread waits for another in a circle, every index runs once.
TEST(ParallelFor, LoopsInsideLoopsOnEveryThreadEnd) {
  const size_t threads = (size_t)workerThreads();
  std::mutex m;
  std::condition_variable cv;
  size_t inside = 0;
  const size_t n1 = 37, n2 = 5;
  std::vector<std::atomic<int>> runs(threads * n1 * n2);
  parallelForEach(threads, [&](size_t a) {
    {
      std::lock_guard<std::mutex> lock(m);
      inside++;
    }
    cv.notify_all();
    waitUntil(m, cv, [&] { return inside == threads; });
    parallelFor(n1, [&](size_t b) {
      parallelForEach(n2, [&](size_t c) { runs[(a * n1 + b) * n2 + c]++; });
    });
  });
  for (size_t i = 0; i < runs.size(); i++) EXPECT_EQ(runs[i].load(), 1) << i;
}

// An exception of a body of an inner loop, on whichever thread it ran,
// reaches the caller of the outer loop; the workers are free afterwards.
TEST(ParallelFor, AnExceptionInsideAnInnerLoopReachesTheOuterCaller) {
  for (size_t thrower : {0u, 150u, 299u}) {
    EXPECT_THROW(parallelFor(4,
                             [&](size_t outer) {
                               parallelFor(300, [&](size_t i) {
                                 if (outer == 2 && i == thrower) throw std::bad_alloc();
                               });
                             }),
                 std::bad_alloc)
        << thrower;
  }
  std::vector<std::atomic<int>> runs(100);
  parallelFor(4, [&](size_t outer) {
    parallelFor(25, [&](size_t i) { runs[outer * 25 + i]++; });
  });
  for (auto &r : runs) EXPECT_EQ(r.load(), 1);
}

// A body waiting for something else may help inner loops, but never takes
// indices of an outer loop (whose bodies may wait in turn): with no inner
// loop running there is nothing to help with, and every index runs once.
TEST(ParallelFor, HelpingTakesNoIndicesOfAnOuterLoop) {
  EXPECT_FALSE(helpWithInnerLoop());
  std::vector<std::atomic<int>> runs(500);
  std::atomic<int> helped{0};
  parallelForEach(runs.size(), [&](size_t i) {
    runs[i]++;
    if (i % 50 == 0 && helpWithInnerLoop()) helped++;
  });
  for (size_t i = 0; i < runs.size(); i++) EXPECT_EQ(runs[i].load(), 1) << i;
  EXPECT_EQ(helped.load(), 0);
}

// A body that helps while inner loops of other bodies run: every index of
// every loop still runs once and the loops end.
TEST(ParallelFor, HelpingWithInnerLoopsRunsEachIndexOnce) {
  const size_t outer = 6, inner = 300;
  std::vector<std::atomic<int>> runs(outer * inner);
  std::atomic<size_t> innerDone{0};
  parallelForEach(outer + 1, [&](size_t o) {
    if (o == outer) {  // helps until the inner loops are through
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (innerDone.load() < outer && std::chrono::steady_clock::now() < end)
        if (!helpWithInnerLoop()) std::this_thread::yield();
      return;
    }
    parallelFor(inner, [&](size_t i) { runs[o * inner + i]++; });
    innerDone++;
  });
  for (size_t i = 0; i < runs.size(); i++) EXPECT_EQ(runs[i].load(), 1) << i;
}

namespace {
thread_local void *testState = nullptr;
}  // namespace

// A shared per-thread value is the caller's in every body, whichever thread
// runs it, and each worker has its own back after the loop. Lines printed by
// bodies reach the caller's destination, each once.
TEST(ParallelFor, BodiesSeeTheCallersStateAndPrintToItsDestination) {
  shareThreadState([] { return testState; }, [](void *v) { testState = v; });
  int callerValue = 0;
  const size_t n = 500;
  std::vector<void *> seen(n, nullptr);
  std::string printed;
  {
    ReportCapture capture;
    testState = &callerValue;
    parallelFor(4, [&](size_t outer) {
      parallelFor(n / 4, [&](size_t i) {
        seen[outer * (n / 4) + i] = testState;
        reportOut() << "line " << outer * (n / 4) + i << "\n";
      });
    });
    testState = nullptr;
    printed = capture.text();
  }
  for (size_t i = 0; i < n; i++) EXPECT_EQ(seen[i], &callerValue) << i;
  std::vector<void *> after(200, &callerValue);
  parallelFor(after.size(), [&](size_t i) { after[i] = testState; });
  for (size_t i = 0; i < after.size(); i++) EXPECT_EQ(after[i], nullptr) << i;
  std::multiset<std::string> lines;
  std::istringstream in(printed);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  EXPECT_EQ(lines.size(), n);
  for (size_t i = 0; i < n; i++) EXPECT_EQ(lines.count("line " + std::to_string(i)), 1u) << i;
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
