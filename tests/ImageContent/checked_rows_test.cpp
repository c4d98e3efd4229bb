// Rows read by the unchecked loops are checked once, whole: under
// AddressSanitizer a row that runs past its block, or into freed memory, is
// reported as a checked read of it would be, and a whole row passes, also
// one that ends inside the last partly addressable eight bytes of its block
// and one longer than the quick test's limit.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ImageContent/checkedRows.h"

namespace {

TEST(CheckedRows, AWholeRowPasses) {
  std::vector<float> row(10, 1.0f);
  requireAddressable(row.data(), row.size() * sizeof(float));
  requireAddressable(row.data() + 3, 7 * sizeof(float));
  requireAddressable(row.data(), 0);
  // Blocks whose size is no multiple of eight, read to their last byte.
  for (size_t bytes : {1, 3, 13, 100, 4099}) {
    std::unique_ptr<char[]> block(new char[bytes]);
    for (size_t from = 0; from < bytes && from < 9; from++)
      requireAddressable(block.get() + from, bytes - from);
  }
  // Longer than the quick test takes.
  std::vector<float> large(100000, 1.0f);
  requireAddressable(large.data(), large.size() * sizeof(float));
}

#if defined(__SANITIZE_ADDRESS__)
TEST(CheckedRowsDeathTest, ARowPastItsBlockIsReported) {
  const std::vector<float> row(10, 1.0f);
  EXPECT_DEATH(requireAddressable(row.data() + 5, 6 * sizeof(float)), "heap-buffer-overflow");
  // One byte past a block whose end lies inside a partly addressable eight.
  const std::unique_ptr<char[]> odd(new char[13]);
  EXPECT_DEATH(requireAddressable(odd.get() + 2, 12), "heap-buffer-overflow");
  const std::vector<float> large(100000, 1.0f);
  EXPECT_DEATH(requireAddressable(large.data() + 1, large.size() * sizeof(float)),
               "heap-buffer-overflow");
}

TEST(CheckedRowsDeathTest, AFreedRowIsReported) {
  auto *block = new std::vector<char>(64);
  const char *row = block->data();
  delete block;
  EXPECT_DEATH(requireAddressable(row + 8, 16), "heap-use-after-free");
}
#endif

}  // namespace
