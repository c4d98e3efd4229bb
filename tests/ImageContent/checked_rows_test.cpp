// Rows read by the unchecked loops are checked once, whole: under
// AddressSanitizer a row that runs past its block is reported as a checked
// read of it would be, and a whole row passes.
#include <gtest/gtest.h>

#include <vector>

#include "ImageContent/checkedRows.h"

namespace {

TEST(CheckedRows, AWholeRowPasses) {
  std::vector<float> row(10, 1.0f);
  requireAddressable(row.data(), row.size() * sizeof(float));
  requireAddressable(row.data() + 3, 7 * sizeof(float));
  requireAddressable(row.data(), 0);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(CheckedRowsDeathTest, ARowPastItsBlockIsReported) {
  const std::vector<float> row(10, 1.0f);
  EXPECT_DEATH(requireAddressable(row.data() + 5, 6 * sizeof(float)), "heap-buffer-overflow");
}
#endif

}  // namespace
