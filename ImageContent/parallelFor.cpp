#include "ImageContent/parallelFor.h"

#include "ImageContent/addressSpace.h"
#include "ImageContent/cpuCount.h"
#include "ImageContent/report.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Whether the calling thread runs a body of some loop: a loop it starts is
// then an inner loop.
thread_local bool insideBody = false;

class Loop;
// The loop whose chunk the calling thread runs, or null.
thread_local Loop *currentLoop = nullptr;

// The largest image the run will work on (planLargestImage), and whether
// the thread count has been read (a later plan no longer counts).
std::atomic<double> largestImage{0}, extraImage{0};
std::atomic<bool> countRead{false};

// How many threads the default count may have under an address-space limit
// (ulimit -v); no bound without one. Threads beyond the first cost address
// space one thread does not take: the second heap's reservation and a stack
// and working buffers each (kHeapReservation, kThreadCost), and an image
// of their own where the run plans one (planLargestImage). They are added
// only while that cost stays within what the room left holds beside one
// thread's run of the largest image, and within a quarter of the room, so
// that a run one thread finishes has the rest of the room for its work (the
// images of a series side by side follow the room too: seriesPixelBudget).
int threadsThatFit() {
  const long long room = addressSpaceRoom();
  if (room < 0) return INT_MAX;
  const long long image = (long long)(largestImage.load() * kImageBytesPerPixel);
  const long long spare = std::min(room / 4, room - image) - kHeapReservation;
  const long long perThread = kThreadCost + (long long)(extraImage.load() * kImageBytesPerPixel);
  return spare < perThread ? 1 : (int)std::min<long long>(INT_MAX, 1 + spare / perThread);
}

int threadsFromEnvironment() {
  const char *text = std::getenv("RECOGNITION_THREADS");
  if (text && *text) {
    char *end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end && *end == '\0' && n > 0) return (int)std::min(n, 256L);
  }
  // Not more threads than CPUs the process may run on: pinned to a few
  // CPUs or held to a CPU quota, more threads only take turns.
  return std::min({availableCpus(), 256, threadsThatFit()});
}

// The per-thread state registered by shareThreadState: a few slots, filled
// once each and never emptied.
const int kMaxSharedStates = 8;
std::mutex sharedStatesMutex;
void *(*sharedGet[kMaxSharedStates])() = {};
void (*sharedSet[kMaxSharedStates])(void *) = {};
std::atomic<int> sharedStates{0};

// The caller's values of the shared per-thread state, set in a helping
// thread for the time of a chunk and put back afterwards.
class ThreadState {
 public:
  ThreadState() : n_(sharedStates.load(std::memory_order_acquire)) {
    for (int k = 0; k < n_; k++) values_[k] = sharedGet[k]();
  }
  void install(ThreadState &saved) const {
    saved.n_ = n_;
    for (int k = 0; k < n_; k++) {
      saved.values_[k] = sharedGet[k]();
      sharedSet[k](values_[k]);
    }
  }
  void restore() const {
    for (int k = 0; k < n_; k++) sharedSet[k](values_[k]);
  }

 private:
  explicit ThreadState(int) : n_(0) {}
  friend class Loop;
  int n_;
  void *values_[kMaxSharedStates] = {};
};

// One running loop: its indices are handed out in chunks through one
// counter, to the calling thread and to any worker that is free, so a slow
// chunk does not hold up the others.
class Loop {
 public:
  Loop(size_t n, size_t chunk, const std::function<void(size_t)> &body)
      : inner(insideBody), parent(currentLoop), body_(body), count_(n), chunk_(chunk) {
    helperLines_.reserve((n + chunk - 1) / chunk);
  }

  bool exhausted() const { return next_.load(std::memory_order_relaxed) >= count_; }

  // Whether this loop was started inside a chunk of `ancestor`, or inside
  // a loop that was. An ancestor outlives its open descendants: its caller
  // waits for every chunk, and a chunk for the loops it started.
  bool descendsFrom(const Loop *ancestor) const {
    for (const Loop *l = parent; l; l = l->parent)
      if (l == ancestor) return true;
    return false;
  }

  // Runs chunks until none is left (or only one). A helping thread takes
  // the caller's shared state and keeps the lines of each chunk for the
  // caller to print. Whatever a chunk throws (out of memory, also while its
  // lines are being kept) stops the loop and goes to the caller: an
  // exception must never leave a worker thread, which would end the program.
  void work(bool helping, bool oneChunk = false) {
    const bool wasInside = insideBody;
    Loop *const wasLoop = currentLoop;
    insideBody = true;
    currentLoop = this;
    for (bool first = true; !oneChunk || first; first = false) {
      const size_t from = next_.fetch_add(chunk_);
      if (from >= count_) break;
      const size_t last = std::min(count_, from + chunk_);
      try {
        runChunk(from, last, helping);
      } catch (...) {
        std::lock_guard<std::mutex> lock(failureMutex_);
        if (!failure_) failure_ = std::current_exception();
        next_.store(count_);
      }
    }
    insideBody = wasInside;
    currentLoop = wasLoop;
  }

  // In the caller, once every chunk has returned: the helpers' lines in the
  // order of their indices, then the first exception of a body, if any.
  void finish() {
    std::sort(helperLines_.begin(), helperLines_.end(),
              [](const Lines &a, const Lines &b) { return a.first < b.first; });
    for (const Lines &l : helperLines_) l.second->replay();
    if (failure_) std::rethrow_exception(failure_);
  }

  int helpers = 0;  // threads other than the caller inside work(); the pool's lock
  const bool inner;  // started inside a body of another loop
  Loop *const parent;  // the loop whose chunk started this one, or null

 private:
  typedef std::pair<size_t, std::unique_ptr<ReportRecording>> Lines;

  // The caller's shared state in a helping thread for the time of a chunk.
  class StateInstalled {
   public:
    explicit StateInstalled(const ThreadState &state) : saved_(0) { state.install(saved_); }
    ~StateInstalled() { saved_.restore(); }

   private:
    ThreadState saved_;
  };

  void runChunk(size_t from, size_t last, bool helping) {
    if (!helping) {
      for (size_t i = from; i < last; i++) body_(i);
      return;
    }
    std::unique_ptr<ReportRecording> lines(new ReportRecording);
    std::exception_ptr failed;
    {
      const StateInstalled installed(state_);
      try {
        for (size_t i = from; i < last; i++) body_(i);
      } catch (...) {
        failed = std::current_exception();
      }
    }
    lines->stop();
    keep(from, std::move(lines));
    if (failed) std::rethrow_exception(failed);
  }

  // Keeps the lines of a helper's chunk for finish(); the room for them is
  // reserved as the loop starts, so this never allocates.
  void keep(size_t from, std::unique_ptr<ReportRecording> lines) {
    std::lock_guard<std::mutex> lock(failureMutex_);
    helperLines_.emplace_back(from, std::move(lines));
  }

  const std::function<void(size_t)> &body_;
  const size_t count_, chunk_;
  std::atomic<size_t> next_{0};
  const ThreadState state_;
  std::mutex failureMutex_;
  std::exception_ptr failure_;
  std::vector<Lines> helperLines_;
};

// How many worker stacks fit into a quarter of the address space the process
// has left under a limit (ulimit -v); no bound without a limit. Each stack
// reserves its whole size when its thread starts: workers started until the
// system refuses one would leave no room for the work they are to share.
int stacksThatFit() {
  const long long room = addressSpaceRoom();
  if (room < 0) return INT_MAX;
  size_t stack = 8u << 20;
  pthread_attr_t attributes;
  if (pthread_getattr_default_np(&attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
  }
  return (int)std::min<long long>(INT_MAX, room / 4 / (long long)std::max<size_t>(stack, 1));
}

// Workers that sleep while no loop has indices left. Any thread may start a
// loop, also from inside a body: it works on its own loop until every index
// is handed out, while free workers join the loop started last. A caller
// only waits for chunks that other threads are running, so loops inside
// loops cannot wait on each other in a circle.
class WorkerPool {
 public:
  explicit WorkerPool(int helpers) {
    helpers = std::min(helpers, stacksThatFit());
    // A thread the system refuses (no memory for its stack or its state) is
    // done without: the loops run on the threads there are, the caller's
    // always among them.
    try {
      threads_.reserve(helpers);
      for (int t = 0; t < helpers; t++) threads_.emplace_back([this] { serve(); });
    } catch (const std::system_error &) {
    } catch (const std::bad_alloc &) {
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

  // An exception of a body (out of memory) stops the handing out of indices
  // and is thrown again here, in the caller's thread, once every chunk has
  // returned.
  void run(size_t n, size_t chunk, const std::function<void(size_t)> &body) {
    Loop loop(n, chunk, body);
    bool wakeSome;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_.push_back(&loop);
      wakeSome = idle_ > 0;
    }
    if (wakeSome) wake_.notify_all();
    // A caller waiting for the chunks of its loop may help the loops started
    // inside them.
    if (loop.inner) finished_.notify_all();
    loop.work(false);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      const auto it = std::find(open_.begin(), open_.end(), &loop);
      if (it != open_.end()) open_.erase(it);
      // While other threads finish chunks of this loop, this thread runs
      // chunks of the loops those chunks started instead of idling: with
      // every other thread busy, an inner loop would otherwise run alone.
      while (loop.helpers > 0) {
        Loop *inner = openDescendant(&loop);
        if (!inner) {
          finished_.wait(lock);
          continue;
        }
        inner->helpers++;
        lock.unlock();
        inner->work(true, true);
        lock.lock();
        if (--inner->helpers == 0) finished_.notify_all();
      }
    }
    loop.finish();
  }

  // One chunk of the inner loop started last that still has indices, run
  // in the calling thread; false when there is none.
  bool helpOnce() {
    std::unique_lock<std::mutex> lock(mutex_);
    openLoop();
    Loop *loop = nullptr;
    for (auto it = open_.rbegin(); it != open_.rend() && !loop; ++it)
      if ((*it)->inner && !(*it)->exhausted()) loop = *it;
    if (!loop) return false;
    loop->helpers++;
    lock.unlock();
    loop->work(true, true);
    lock.lock();
    if (--loop->helpers == 0) finished_.notify_all();
    return true;
  }

 private:
  // The loop started last that still has indices, or null; drops the
  // others from the list. Under the lock.
  Loop *openLoop() {
    while (!open_.empty()) {
      Loop *last = open_.back();
      if (!last->exhausted()) return last;
      open_.pop_back();
    }
    return nullptr;
  }

  // The loop started last that descends from `ancestor` and still has
  // indices, or null. Under the lock.
  Loop *openDescendant(const Loop *ancestor) const {
    for (auto it = open_.rbegin(); it != open_.rend(); ++it)
      if (!(*it)->exhausted() && (*it)->descendsFrom(ancestor)) return *it;
    return nullptr;
  }

  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      Loop *loop = openLoop();
      if (!loop) {
        if (stopping_) return;
        idle_++;
        wake_.wait(lock);
        idle_--;
        continue;
      }
      loop->helpers++;
      lock.unlock();
      loop->work(true);
      lock.lock();
      if (--loop->helpers == 0) finished_.notify_all();
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::vector<Loop *> open_;  // loops started and not yet ended, oldest first
  int idle_ = 0;
  bool stopping_ = false;
};

WorkerPool *pool() {
  static WorkerPool shared(workerThreads() - 1);
  return &shared;
}

}  // namespace

int workerThreads() {
  static const int n = [] {
    countRead = true;
    return threadsFromEnvironment();
  }();
  return n;
}

void planLargestImage(double pixels, double extraPixels) {
  if (countRead) return;
  largestImage = std::max(0.0, pixels);
  extraImage = std::max(0.0, extraPixels);
}

double plannedLargestImage() { return largestImage; }

void shareThreadState(void *(*get)(), void (*set)(void *)) {
  std::lock_guard<std::mutex> lock(sharedStatesMutex);
  const int n = sharedStates.load(std::memory_order_relaxed);
  for (int k = 0; k < n; k++)
    if (sharedGet[k] == get && sharedSet[k] == set) return;
  if (n == kMaxSharedStates) std::abort();  // a fixed handful of kinds of state
  sharedGet[n] = get;
  sharedSet[n] = set;
  sharedStates.store(n + 1, std::memory_order_release);
}

void parallelFor(size_t n, const std::function<void(size_t)> &body, size_t minChunk) {
  if (n == 0) return;
  const size_t threads = (size_t)workerThreads();
  minChunk = std::max<size_t>(minChunk, 1);
  if (threads > 1 && n > minChunk) {
    // About four chunks per thread: an even spread without a fetch per index.
    const size_t chunk = std::max(minChunk, (n + 4 * threads - 1) / (4 * threads));
    pool()->run(n, chunk, body);
    return;
  }
  for (size_t i = 0; i < n; i++) body(i);
}

bool helpWithInnerLoop() { return workerThreads() > 1 && pool()->helpOnce(); }

void parallelForEach(size_t n, const std::function<void(size_t)> &body) {
  if (n == 0) return;
  if (workerThreads() > 1 && n > 1) {
    pool()->run(n, 1, body);
    return;
  }
  for (size_t i = 0; i < n; i++) body(i);
}
