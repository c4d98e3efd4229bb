#include "ImageContent/checkedRows.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>

namespace {

__attribute__((noinline)) void readEachValue(const float *row, size_t count) {
  volatile float sink = 0;
  for (size_t k = 0; k < count; k++) sink = sink + row[k];
}

}  // namespace

void requireReadable(const float *row, size_t count) {
  if (count > 0 && __asan_region_is_poisoned(const_cast<float *>(row), count * sizeof(float)))
    readEachValue(row, count);
}
#endif
