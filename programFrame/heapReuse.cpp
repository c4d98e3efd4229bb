#include "programFrame/heapReuse.h"

#include <cstdlib>  // defines __GLIBC__ with the C library
#ifdef __GLIBC__
#include <malloc.h>
#endif

void keepFreedMemory() {
#ifdef __GLIBC__
  // Large blocks from the heap rather than from their own mappings (the
  // largest threshold the allocator takes), and no trimming of its top.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  // Worker threads share two heaps: each further heap would reserve 64 MB
  // of address space, which a run under an address-space limit needs.
  mallopt(M_ARENA_MAX, 2);
#endif
}

void releaseFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}
