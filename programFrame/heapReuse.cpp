#include "programFrame/heapReuse.h"

#include <atomic>
#include <cstdlib>  // defines __GLIBC__ with the C library

#include "ImageContent/addressSpace.h"
#include "ImageContent/parallelFor.h"
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The SharedHeapsInUse in existence.
std::atomic<int> sharingHeaps{0};

}  // namespace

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
  if (addressSpaceRoom() < 0) mallopt(M_ARENA_MAX, workerThreads() + 1);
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
