/*
 * Checks FeatureVector arithmetic, sum of squared differences and correlation, its resizing and
 * the invalid_argument thrown on bad indices or mismatched sizes. Also checks FeatureMatrix
 * transpose and its products with vectors and matrices.
 */
#include "recognition/outside/model/featureVector.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Builds a vector sized to the list, copied in by index.
FeatureVector vec(std::initializer_list<float> values) {
  FeatureVector v(static_cast<int>(values.size()));
  int i = 0;
  for (float x : values)
    v[i++] = x;
  return v;
}

TEST(FeatureVector, ArithmeticAndDistances) {
  const FeatureVector a = vec({1, 2, 3}), b = vec({2, 4, 7});
  EXPECT_EQ((a + b).getData(), std::vector<float>({3, 6, 10}));
  EXPECT_EQ((b - a).getData(), std::vector<float>({1, 2, 4}));
  EXPECT_EQ((a * 2.0f).getData(), std::vector<float>({2, 4, 6}));
  // (1-2)² + (2-4)² + (3-7)² = 1 + 4 + 16.
  EXPECT_FLOAT_EQ(a.compSSD(b), 1 + 4 + 16);
  EXPECT_FLOAT_EQ(a.compSSD(a), 0.0f);
}

TEST(FeatureVector, CorrelationIsScaleFreeAndSigned) {
  const FeatureVector a = vec({1, 2, 3, 4});
  // Scaling by 3 and shifting by 5 leave the correlation at 1.
  EXPECT_NEAR(a.compCorrelation(a * 3.0f + vec({5, 5, 5, 5})), 1.0f, 1e-6);
  EXPECT_NEAR(a.compCorrelation(vec({4, 3, 2, 1})), -1.0f, 1e-6);
  EXPECT_NEAR(a.compCorrelation(vec({1, -1, -1, 1})), 0.0f, 1e-6);
  // A constant vector has no spread, so the correlation is 0 rather than a division by zero.
  EXPECT_EQ(a.compCorrelation(vec({2, 2, 2, 2})), 0.0f); // constant: no NaN
}

TEST(FeatureVector, ReaderStyleFillAndSizeChecks) {
  FeatureVector v = vec({9});
  v.clear();
  EXPECT_EQ(v.numDims(), 0);
  v.setNumDims(3);
  v.setValue(2, 5.0f);
  EXPECT_EQ(v.getData(), std::vector<float>({0, 0, 5}));
  // Index 3 is past a size of 3, and vectors of sizes 3 and 1 cannot be compared.
  EXPECT_THROW(v.setValue(3, 1.0f), std::invalid_argument);
  EXPECT_THROW(v.compSSD(vec({1})), std::invalid_argument);
}

TEST(FeatureMatrix, TransposeAndProducts) {
  FeatureMatrix m(2, 3);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      m(i, j) = static_cast<float>(i * 3 + j + 1); // 1 2 3 / 4 5 6
  const FeatureMatrix t = m.transpose();
  EXPECT_EQ(t.numRows(), 3);
  EXPECT_EQ(t(2, 1), 6.0f);
  EXPECT_EQ((m * vec({1, 0, -1})).getData(), std::vector<float>({-2, -2}));
  // Rows times rows: 1+4+9 = 14, 4+10+18 = 32, 16+25+36 = 77.
  const FeatureMatrix p = m * t; // 2 x 2: [14 32; 32 77]
  EXPECT_EQ(p(0, 0), 14.0f);
  EXPECT_EQ(p(0, 1), 32.0f);
  EXPECT_EQ(p(1, 1), 77.0f);
  // A 2 x 3 matrix cannot multiply another 2 x 3, and row 2 is past its two rows.
  EXPECT_THROW(m * m, std::invalid_argument);
  EXPECT_THROW(m(2, 0), std::invalid_argument);
}

} // namespace
