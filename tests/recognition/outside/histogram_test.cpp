/*
 * Checks how Histogram reads quantiles: interpolating inside a bin, skipping empty bins at either
 * end, and falling back to the range's ends when empty. Also checks which edge values it counts
 * and how VisualHistogram draws its bars.
 */
#include "recognition/outside/model/histogram.h"

#include <gtest/gtest.h>

namespace {

TEST(Histogram, QuantilesInterpolateInsideTheBin) {
  Histogram h(10, 0.0f, 10.0f);
  for (int i = 0; i < 10; ++i)
    h.incrementValue(i + 0.5f, 10.0f); // 10 per unit bin
  // 100 counts make 1% one count, a tenth of the first unit bin's 10: 0.1 from below, 10 - 0.1 =
  // 9.9 from above.
  EXPECT_FLOAT_EQ(h.getQuantile(0.01f, true), 0.1f);
  EXPECT_FLOAT_EQ(h.getQuantile(0.01f, false), 9.9f);
  EXPECT_FLOAT_EQ(h.getQuantile(0.5f, true), 5.0f);
  EXPECT_FLOAT_EQ(h.getQuantile(0.25f, true), 2.5f);
}

TEST(Histogram, QuantilesSkipEmptyEnds) {
  Histogram h(100, 0.0f, 100.0f);
  h.incrementValue(20.5f, 3.0f);
  h.incrementValue(60.5f, 1.0f);
  // Quantile 0 is the lower edge of the first filled bin and the upper edge of the last; 1% of 4
  // is 0.04 counts.
  EXPECT_FLOAT_EQ(h.getQuantile(0.0f, true), 20.0f);
  EXPECT_FLOAT_EQ(h.getQuantile(0.0f, false), 61.0f);
  EXPECT_NEAR(h.getQuantile(0.01f, true), 20.0f + 0.04f / 3.0f, 1e-5);
  EXPECT_NEAR(h.getQuantile(0.01f, false), 61.0f - 0.04f, 1e-5);
  Histogram empty(4, 1.0f, 9.0f);
  EXPECT_EQ(empty.getQuantile(0.5f, true), 1.0f);
  EXPECT_EQ(empty.getQuantile(0.5f, false), 9.0f);
}

TEST(Histogram, OutOfRangeValuesAreNotCounted) {
  Histogram h(4, 1.0f, 9.0f);
  h.insertValue(0.5f);
  h.insertValue(9.5f);
  h.insertValue(9.0f);
  h.insertValue(1.0f);
  // Both range ends count, 1.0 in bin 0 and 9.0 in bin 3; only 0.5 and 9.5 are dropped.
  EXPECT_EQ(h.total(), 2.0f);
  EXPECT_EQ(h.binValue(0), 1.0f);
  EXPECT_EQ(h.binValue(3), 1.0f);
}

TEST(VisualHistogram, BarsRiseWithTheirBins) {
  VisualHistogram h(4, 0.0f, 4.0f);
  h.incrementValue(0.5f, 1.0f);
  h.incrementValue(2.5f, 4.0f);
  QImage img;
  h.drawHistogram(img, -1.0f);
  // Two pixel columns per bin, 100 rows; bin 2's count of 4 fills the height, bin 0's 1 a quarter.
  ASSERT_EQ(img.size(), QSize(8, 100));
  EXPECT_EQ(img.pixel(5, 1), qRgb(0, 0, 0));       // full bar of bin 2
  EXPECT_EQ(img.pixel(1, 99), qRgb(0, 0, 0));      // quarter bar of bin 0
  EXPECT_EQ(img.pixel(1, 50), qRgb(255, 255, 255)); // above it
  EXPECT_EQ(img.pixel(3, 99), qRgb(255, 255, 255)); // empty bin 1
}

} // namespace
