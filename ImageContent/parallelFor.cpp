#include "ImageContent/parallelFor.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

thread_local bool insideWork = false;

int threadsFromEnvironment() {
  const char *text = std::getenv("RECOGNITION_THREADS");
  if (text && *text) {
    char *end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end && *end == '\0' && n > 0) return (int)std::min(n, 256L);
  }
  return (int)std::max(1u, std::thread::hardware_concurrency());
}

// Workers that sleep between loops; one loop at a time. A loop's indices
// are handed out in chunks through one counter, so a slow chunk does not
// hold up the others.
class WorkerPool {
 public:
  explicit WorkerPool(int helpers) {
    // A thread the system refuses (no memory for its stack) is done without:
    // the loops run on the threads there are.
    try {
      for (int t = 0; t < helpers; t++) threads_.emplace_back([this] { serve(); });
    } catch (const std::system_error &) {
    }
  }
  ~WorkerPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread &t : threads_) t.join();
  }

  // False when another loop holds the workers. An exception of a body (out
  // of memory) stops the handing out of indices and is thrown again here,
  // in the caller's thread, once every worker has stopped.
  bool run(size_t n, size_t chunk, const std::function<void(size_t)> &body) {
    std::unique_lock<std::mutex> busy(runLock_, std::try_to_lock);
    if (!busy.owns_lock()) return false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      body_ = &body;
      count_ = n;
      chunk_ = chunk;
      next_.store(0);
      working_ = (int)threads_.size();
      failure_ = nullptr;
      generation_++;
    }
    wake_.notify_all();
    work();
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return working_ == 0; });
    body_ = nullptr;
    if (failure_) std::rethrow_exception(failure_);
    return true;
  }

 private:
  void work() {
    const bool was = insideWork;
    insideWork = true;
    for (;;) {
      const size_t first = next_.fetch_add(chunk_);
      if (first >= count_) break;
      const size_t last = std::min(count_, first + chunk_);
      try {
        for (size_t i = first; i < last; i++) (*body_)(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
        next_.store(count_);
      }
    }
    insideWork = was;
  }

  void serve() {
    unsigned seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
      }
      work();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        working_--;
      }
      finished_.notify_one();
    }
  }

  std::vector<std::thread> threads_;
  std::mutex runLock_, mutex_;
  std::condition_variable wake_, finished_;
  const std::function<void(size_t)> *body_ = nullptr;
  size_t count_ = 0, chunk_ = 1;
  std::atomic<size_t> next_{0};
  int working_ = 0;
  std::exception_ptr failure_;
  unsigned generation_ = 0;
  bool stopping_ = false;
};

WorkerPool *pool() {
  static WorkerPool shared(workerThreads() - 1);
  return &shared;
}

}  // namespace

int workerThreads() {
  static const int n = threadsFromEnvironment();
  return n;
}

void parallelFor(size_t n, const std::function<void(size_t)> &body, size_t minChunk) {
  if (n == 0) return;
  const size_t threads = (size_t)workerThreads();
  minChunk = std::max<size_t>(minChunk, 1);
  if (threads > 1 && n > minChunk && !insideWork) {
    // About four chunks per thread: an even spread without a fetch per index.
    const size_t chunk = std::max(minChunk, (n + 4 * threads - 1) / (4 * threads));
    if (pool()->run(n, chunk, body)) return;
  }
  for (size_t i = 0; i < n; i++) body(i);
}

void parallelForEach(size_t n, const std::function<void(size_t)> &body) {
  if (n == 0) return;
  if (workerThreads() > 1 && n > 1 && !insideWork && pool()->run(n, 1, body)) return;
  for (size_t i = 0; i < n; i++) body(i);
}
