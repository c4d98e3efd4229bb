#include "ImageContent/checkedRows.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>

namespace {

__attribute__((noinline)) void readEachByte(const unsigned char *begin, size_t bytes) {
  volatile unsigned char sink = 0;
  for (size_t k = 0; k < bytes; k++) sink = sink ^ begin[k];
}

}  // namespace

void requireAddressable(const void *begin, size_t bytes) {
  if (bytes > 0 && __asan_region_is_poisoned(const_cast<void *>(begin), bytes))
    readEachByte(static_cast<const unsigned char *>(begin), bytes);
}
#endif
