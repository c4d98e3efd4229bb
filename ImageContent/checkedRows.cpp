#include "ImageContent/checkedRows.h"

#if defined(__SANITIZE_ADDRESS__)
#include <cstdint>
#include <cstring>

#include <sanitizer/asan_interface.h>

namespace {

__attribute__((noinline)) void readEachByte(const unsigned char *begin, size_t bytes) {
  volatile unsigned char sink = 0;
  for (size_t k = 0; k < bytes; k++) sink = sink ^ begin[k];
}

struct ShadowMapping {
  size_t scale = 0, offset = 0;
  ShadowMapping() { __asan_get_shadow_mapping(&scale, &offset); }
};

// Regions up to this size take the quick test below; longer ones the
// sanitizer's own.
const size_t kQuickBytes = size_t(1) << 16;

// Whether every shadow byte of the granules that hold the `bytes` bytes at
// `begin` is zero: then each of those granules is wholly addressable, and so
// the region. A region that ends inside a partly addressable granule, or
// that is poisoned, fails it and goes to the full test. (The shadow is read
// as it stands, without the sanitizer's check of the reads themselves.)
__attribute__((no_sanitize("address", "undefined"))) bool shadowAllZero(uintptr_t begin,
                                                                        size_t bytes) {
  static const ShadowMapping mapping;
  const unsigned char *s =
      reinterpret_cast<const unsigned char *>((begin >> mapping.scale) + mapping.offset);
  const unsigned char *end = reinterpret_cast<const unsigned char *>(
      ((begin + bytes - 1) >> mapping.scale) + mapping.offset + 1);
  uint64_t any = 0;
  for (; s + 8 <= end; s += 8) {
    uint64_t word;
    std::memcpy(&word, s, sizeof word);
    any |= word;
  }
  for (; s < end; s++) any |= *s;
  return any == 0;
}

}  // namespace

// Called once per row of many small loops: most regions pass the quick test
// over their shadow bytes, which costs a fraction of the sanitizer's call.
void requireAddressable(const void *begin, size_t bytes) {
  if (bytes == 0) return;
  const uintptr_t at = reinterpret_cast<uintptr_t>(begin);
  if (bytes <= kQuickBytes && at + bytes > at && shadowAllZero(at, bytes)) return;
  if (__asan_region_is_poisoned(const_cast<void *>(begin), bytes))
    readEachByte(static_cast<const unsigned char *>(begin), bytes);
}
#endif
