/*
 * Checks computeCrossCorrelation on patches from the synthetic helpers. A constant patch gives
 * zeros. A textured patch gives the smoothed patch sampled on a CCSize by CCSize grid, minus the
 * grid mean. A brightness offset leaves the values unchanged. Sides that are multiples of the grid
 * stay inside the patch, and a patch too small for the grid fails with zeros.
 */
#include "descriptors/crossCorrelation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "descriptors/descriptorTables.h"
#include "features/corner.h"
#include "gauss_iir/recursive_gauss.h"
#include "tests/support/synthetic.h"

namespace {

std::unique_ptr<ImageContent> texturedPatch(int side) {
  return synthetic::fromFunction(side, side, [](int c, int r) {
    // Sinusoids plus a small repeating term, so the smoothed grid samples are not all equal.
    return (float)(100 + 40 * std::sin(0.7 * c) * std::cos(0.45 * r) + 3 * ((r * 5 + c) % 7));
  });
}

TEST(CrossCorrelation, ConstantPatchGivesZeros) {
  for (int side : {21, 31, 41}) {
    auto patch = synthetic::constant(side, side, 137);
    CornerDescriptor record;
    computeCrossCorrelation(patch.get(), &record);
    ASSERT_EQ(record.size, CCSize * CCSize);
    for (int k = 0; k < record.size; ++k) EXPECT_NEAR(record.vec[k], 0.0f, 1e-3) << side << " " << k;
  }
}

TEST(CrossCorrelation, SamplesTheSmoothedPatchOnAGridMinusTheMean) {
  struct Case {
    int side, step;
  };
  // Samples sit at step*(a+1) for a up to 8, so the last one is at step*9, for example 27 in a
  // 31-pixel patch.
  for (Case k : {Case{31, 3}, Case{21, 2}, Case{41, 4}}) {
    auto patch = texturedPatch(k.side);
    ImageContent smoothed(k.side, k.side);
    smooth(patch.get(), &smoothed, (float)k.step);
    float sum = 0;
    for (int a = 0; a < CCSize; ++a)
      for (int b = 0; b < CCSize; ++b) sum += smoothed.fel[k.step * (a + 1)][k.step * (b + 1)];
    // The expected values subtract this mean over the same grid samples, which is why an added
    // constant cancels in the later test.
    const float mean = sum / (CCSize * CCSize);
    CornerDescriptor record;
    computeCrossCorrelation(patch.get(), &record);
    ASSERT_EQ(record.size, 81);
    for (int a = 0; a < CCSize; ++a)
      for (int b = 0; b < CCSize; ++b)
        EXPECT_FLOAT_EQ(record.vec[CCSize * a + b],
                        smoothed.fel[k.step * (a + 1)][k.step * (b + 1)] - mean)
            << "side " << k.side << " sample " << a << "," << b;
  }
}

TEST(CrossCorrelation, IgnoresABrightnessOffset) {
  auto patch = texturedPatch(31);
  auto brighter =
      synthetic::fromFunction(31, 31, [&](int c, int r) { return patch->fel[r][c] + 25; });
  CornerDescriptor a, b;
  computeCrossCorrelation(patch.get(), &a);
  computeCrossCorrelation(brighter.get(), &b);
  double total = 0;
  for (int k = 0; k < 81; ++k) {
    EXPECT_NEAR(a.vec[k], b.vec[k], 2e-3);
    total += a.vec[k];
  }
  // With the mean removed, the values sum to about zero.
  EXPECT_NEAR(total, 0.0, 1e-2);
}

TEST(CrossCorrelation, SidesDivisibleByTheGridStayInside) {
  // 27 / 9 = 3 would put the last sample on row 27 of a 27-row patch.
  auto patch = texturedPatch(27);
  CornerDescriptor record;
  computeCrossCorrelation(patch.get(), &record);
  ASSERT_EQ(record.size, 81);
  for (int k = 0; k < 81; ++k) EXPECT_TRUE(std::isfinite(record.vec[k]));
  // Too small for the grid: zeros.
  auto tiny = synthetic::constant(5, 5, 3);
  CornerDescriptor small;
  // Failure returns -1 but still leaves a sized vector of 81 zeros.
  EXPECT_EQ(computeCrossCorrelation(tiny.get(), &small), -1);
  ASSERT_EQ(small.size, 81);
  for (int k = 0; k < 81; ++k) EXPECT_EQ(small.vec[k], 0.0f);
}

}  // namespace
