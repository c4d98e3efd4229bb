/*
 * Checks the stats helpers on small hand-worked lists: mean, extremes, sample variance and
 * deviation, in-place sort and median, interpolated quantile, percentage histogram and rounding,
 * with empty and one-value lists giving 0.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "stats/stats.h"

TEST(Statistics, MeanExtremesVariance) {
  std::vector<float> v = {2, 4, 4, 4, 5, 5, 7, 9};
  EXPECT_FLOAT_EQ(mean(v), 5);
  EXPECT_FLOAT_EQ(max(v), 9);
  EXPECT_FLOAT_EQ(min(v), 2);
  // Deviations from 5 square to 9, 1, 1, 1, 0, 0, 4, 16, which sum to 32; dividing by n - 1 = 7
  // gives the expected sample variance.
  EXPECT_FLOAT_EQ(variance(v, 5), 32.0f / 7);
  EXPECT_FLOAT_EQ(stdev(v, 5), std::sqrt(32.0f / 7));
}

TEST(Statistics, DegenerateListsGiveFiniteValues) {
  std::vector<float> empty, one = {3};
  EXPECT_EQ(mean(empty), 0);
  EXPECT_EQ(max(empty), 0);
  EXPECT_EQ(min(empty), 0);
  EXPECT_EQ(variance(one, 3), 0);
  EXPECT_EQ(stdev(one, 3), 0);
  EXPECT_EQ(median2(empty, 0.5f), 0);
  EXPECT_TRUE(hist(empty, 0, 1, 4).empty());
}

TEST(Statistics, SortIsAscending) {
  std::vector<float> v = {3, -1, 2, 2, 0};
  sort(v);
  EXPECT_EQ(v, (std::vector<float>{-1, 0, 2, 2, 3}));
  std::vector<float> empty;
  sort(empty);
  EXPECT_TRUE(empty.empty());
  std::vector<float> withNaN = {2, NAN, 1};
  sort(withNaN);  // repeated extraction of the first smallest element
  EXPECT_EQ(withNaN[0], 1);
  EXPECT_EQ(withNaN[1], 2);
  EXPECT_TRUE(std::isnan(withNaN[2]));
}

struct MedianCase {
  std::vector<float> values;
  float median;
  std::vector<float> left;
};

TEST(Statistics, MedianIsTheTrueMedian) {
  const MedianCase cases[] = {
      {{5, 1, 4, 2}, 3, {1, 2}},
      {{3, 1, 2}, 2, {1, 2}},
      {{7}, 7, {7}},
      {{}, 0, {}},
      {{4, 4}, 4, {4}},
  };
  for (const MedianCase &c : cases) {
    std::vector<float> v = c.values;
    EXPECT_FLOAT_EQ(median(v), c.median);
    EXPECT_EQ(v, c.left);
  }
}

TEST(Statistics, QuantileByInterpolation) {
  std::vector<float> v = {1, 2, 3, 4};
  EXPECT_FLOAT_EQ(median2(v, 0.5f), 3);
  EXPECT_FLOAT_EQ(median2(v, 0.25f), 2);
  // 0.3 * 4 = 1.2 falls between index 1 (value 2) and index 2 (value 3), so the result is 2 + 0.2
  // * (3 - 2) = 2.2.
  EXPECT_FLOAT_EQ(median2(v, 0.3f), 2.2f);
  EXPECT_FLOAT_EQ(median2(v, 1.0f), 4);   // clamped to the last element
  EXPECT_FLOAT_EQ(median2(v, -1.0f), 1);  // clamped to the first element
}

TEST(Statistics, Histogram) {
  std::vector<float> v = {1, 2, 3, 4};
  // Five bins of width 2 take 1, then 2 and 3, then 4; each count is a percentage of the four
  // values, and bins after the last filled one are dropped.
  EXPECT_EQ(hist(v, 0, 10, 5), (std::vector<float>{25, 50, 25}));
  std::vector<float> w = {-5, 0.5, 2.5, 2.6, 20};
  // -5 and 20 fall outside the bins yet count in the total of five, so 0.5 gives 20 and 2.5 with
  // 2.6 gives 40.
  EXPECT_EQ(hist(w, 0, 4, 4), (std::vector<float>{20, 0, 40}));
  std::vector<float> below = {-3, -2};
  EXPECT_TRUE(hist(below, 0, 1, 2).empty());
  EXPECT_TRUE(hist(v, 0, 10, 0).empty());
  EXPECT_TRUE(hist(v, 0, 10, -3).empty());
  // A bin width too small to advance the bin end still ends.
  std::vector<float> big = {1e8f, 1e8f};
  EXPECT_EQ(hist(big, 1e8f, 1.0001e8f, 1000000), (std::vector<float>{100}));
}

TEST(Statistics, Rounding) {
  EXPECT_FLOAT_EQ(round(3.14159f, 2), 3.14f);
  EXPECT_FLOAT_EQ(round(2.5f, 0), 2.0f);  // half to even
  EXPECT_FLOAT_EQ(round(1234.5f, -2), 1200.0f);
}
