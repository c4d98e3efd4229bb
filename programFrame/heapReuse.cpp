#include "programFrame/heapReuse.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>  // defines __GLIBC__ with the C library
#include <new>

#include "ImageContent/parallelFor.h"
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Set once, before any thread starts (keepFreedMemory).
bool hugeBlocks = false;

// The SharedHeapsInUse in existence.
std::atomic<int> sharingHeaps{0};

}  // namespace

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

namespace {

// A block of n bytes; null when there is no memory.
void *allocateBlock(std::size_t n) {
  const std::size_t kHuge = std::size_t(2) << 20;
  if (!hugeBlocks || n < kHuge / 2) return std::malloc(n > 0 ? n : 1);
  const std::size_t whole = (n + kHuge - 1) / kHuge * kHuge;
  void *block = nullptr;
  if (posix_memalign(&block, kHuge, whole) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
  madvise(block, whole, MADV_HUGEPAGE);  // a hint: failure is harmless
#endif
  return block;
}

}  // namespace

// The program's allocation functions; blocks go back with the C library's
// free, as the standard deallocation functions give them back.
void *operator new(std::size_t n) {
  if (void *block = allocateBlock(n)) return block;
  throw std::bad_alloc();
}
void *operator new[](std::size_t n) {
  if (void *block = allocateBlock(n)) return block;
  throw std::bad_alloc();
}
void *operator new(std::size_t n, const std::nothrow_t &) noexcept { return allocateBlock(n); }
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept { return allocateBlock(n); }
void operator delete(void *block) noexcept { std::free(block); }
void operator delete[](void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }
void operator delete[](void *block, std::size_t) noexcept { std::free(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { std::free(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { std::free(block); }

#endif

void keepFreedMemory() {
#ifdef __GLIBC__
  // Large blocks from the heap rather than from their own mappings (the
  // largest threshold the allocator takes), and no trimming of its top.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  // Threads sharing a heap wait for each other's allocations: describing
  // many small regions side by side spent a third of its time so. Each
  // worker thread gets a heap of its own, except under an address-space
  // limit, where they share two (each heap reserves 64 MB of address space).
  struct rlimit limit;
  const bool limited = getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  mallopt(M_ARENA_MAX, limited ? 2 : workerThreads() + 1);
  hugeBlocks = !limited;
#endif
}

void shareTwoHeaps() {
#ifdef __GLIBC__
  mallopt(M_ARENA_MAX, 2);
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
