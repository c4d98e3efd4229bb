#include "programFrame/heapReuse.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>  // defines __GLIBC__ with the C library
#include <new>

#include "ImageContent/addressSpace.h"
#include "ImageContent/parallelFor.h"
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The SharedHeapsInUse in existence.
std::atomic<int> sharingHeaps{0};

#if defined(__GLIBC__) && defined(MADV_HUGEPAGE) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define HEAP_ON_HUGE_PAGES 1

// Blocks from this size on advise their heap; smaller ones come and go
// too often to look.
const std::size_t kAdviseFrom = 256 << 10;
// Larger blocks get mappings of their own (keepFreedMemory).
const std::size_t kOwnMapping = 32 << 20;

// Set by heapPerThread, the start of the program break's heap first.
std::atomic<bool> hugeHeaps{false};
std::atomic<std::uintptr_t> firstBreak{0};
// The program break up to which the first heap is advised.
std::atomic<std::uintptr_t> advisedBreak{0};
// The heaps beyond the first that are advised, by their start.
std::atomic<std::uintptr_t> advisedHeaps[64];

// Advises huge pages for the whole heap the block comes from. The first heap
// (the program break's) is advised up to the break whenever the break has
// moved; every other heap of the C library is one mapping of kHeapReservation
// bytes on a boundary of its size, advised once whole, its unused part with
// it, so that its growth is advised too.
void adviseHeapOf(const void *block) {
  const std::uintptr_t at = (std::uintptr_t)block;
  const std::uintptr_t start = firstBreak.load();
  const std::uintptr_t brk = (std::uintptr_t)sbrk(0);
  if (at >= start && at < brk) {
    std::uintptr_t done = advisedBreak.load();
    if (brk > done && advisedBreak.compare_exchange_strong(done, brk))
      madvise((void *)start, brk - start, MADV_HUGEPAGE);
    return;
  }
  const std::uintptr_t heap = at & ~(std::uintptr_t)(kHeapReservation - 1);
  for (auto &slot : advisedHeaps) {
    std::uintptr_t seen = slot.load();
    if (seen == 0 && slot.compare_exchange_strong(seen, heap)) {
      madvise((void *)heap, kHeapReservation, MADV_HUGEPAGE);  // a hint: failure is harmless
      return;
    }
    if (seen == heap) return;
  }
}
#endif

}  // namespace

#ifdef HEAP_ON_HUGE_PAGES
// The program's allocation function (the array and nothrow forms call it):
// the C library's, which also advises the heaps for huge pages once a run
// asks for it (heapPerThread).
void *operator new(std::size_t n) {
  void *block = std::malloc(n > 0 ? n : 1);
  if (block == nullptr) throw std::bad_alloc();
  if (n >= kAdviseFrom && n < kOwnMapping && hugeHeaps.load(std::memory_order_acquire))
    adviseHeapOf(block);
  return block;
}
#endif

void keepFreedMemory() {
#ifdef __GLIBC__
  // Large blocks from the heap rather than from their own mappings (the
  // largest threshold the allocator takes), and no trimming of its top.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  // Two heaps for all threads unless a run asks for one a thread
  // (heapPerThread): a heap a thread keeps every thread's own high mark,
  // which a series' images side by side add up, one for all made the
  // threads wait for each other, and each heap reserves 64 MB of address
  // space, which an address-space limit counts.
  mallopt(M_ARENA_MAX, 2);
#endif
}

void heapPerThread() {
#ifdef __GLIBC__
  // Threads sharing a heap wait for each other's allocations and take up
  // blocks another core wrote last: a resampled run of the fish scene at
  // eight threads spent a sixth more CPU so. Under an address-space limit
  // the two heaps stay, as the thread count counts only one reservation
  // beyond the first (threadsThatFit).
  if (addressSpaceRoom() < 0) {
    mallopt(M_ARENA_MAX, workerThreads() + 1);
#ifdef HEAP_ON_HUGE_PAGES
    // The heaps on huge pages: a page fault and a TLB entry for 2 MB rather
    // than 4 KB (an eighth less CPU at one thread and eight, most of it
    // page faults). Each heap's pages are resident as far as the heap has
    // been used, as with small pages, and a heap grows by 4 MB at least,
    // so that the part it has just grown by lies in whole huge pages.
    mallopt(M_TOP_PAD, 4 << 20);
    std::uintptr_t unset = 0;
    firstBreak.compare_exchange_strong(unset, ((std::uintptr_t)sbrk(0) + 4095) & ~std::uintptr_t(4095));
    hugeHeaps.store(true, std::memory_order_release);
#endif
  }
#endif
}

void releaseFreedMemory() {
#ifdef __GLIBC__
  if (sharingHeaps.load() == 0) malloc_trim(0);
#endif
}

SharedHeapsInUse::SharedHeapsInUse() { sharingHeaps++; }

SharedHeapsInUse::~SharedHeapsInUse() {
  if (--sharingHeaps == 0) releaseFreedMemory();
}
