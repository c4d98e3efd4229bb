// The committed learnt tables: shapes, orthonormal bases with a fixed sign,
// the GLOH entries that must stay 0, sound scale vectors.

#include <gtest/gtest.h>

#include <cmath>

#include "descriptors/descriptorTables.h"

namespace {

TEST(LearntTables, HaveTheirShapes) {
  // Sizes are checked in bytes against float counts, so a table that gains or loses entries fails
  // here; eigs, for one, must hold 36 x 3042 floats.
  EXPECT_EQ(sizeof(stf_base), 14 * sizeof(float));
  EXPECT_EQ(sizeof(dinv_base), 12 * sizeof(float));
  EXPECT_EQ(sizeof(mom_base), 20 * sizeof(float));
  EXPECT_EQ(sizeof(cf_base), 15 * sizeof(float));
  EXPECT_EQ(sizeof(esift_pca_avg), 300 * sizeof(float));
  EXPECT_EQ(sizeof(esift_pca_base), 200 * 300 * sizeof(float));
  EXPECT_EQ(sizeof(sc_pca_avg), 128 * sizeof(float));
  EXPECT_EQ(sizeof(sc_pca_base), 128 * 128 * sizeof(float));
  EXPECT_EQ(sizeof(avgs), 3042 * sizeof(float));
  EXPECT_EQ(sizeof(eigs), 36 * 3042 * sizeof(float));
}

// Describes a table as rows of width floats behind a flat pointer, row r starting at values + r *
// width; name becomes the test-name suffix.
struct Basis {
  const char *name;
  const float *values;
  int rows, width;
};

// Each entry points at the table's first element and takes rows and width from the named
// constants; the shape-context base is square.
const Basis kBases[] = {{"gloh", &esift_pca_base[0][0], ESIFT_PCA_ROWS, ESiftSize},
                        {"shapeContext", &sc_pca_base[0][0], ShapeSize, ShapeSize},
                        {"gradientPca", &eigs[0][0], PCALEN, GPLEN}};

class BasisRows : public ::testing::TestWithParam<Basis> {};

TEST_P(BasisRows, AreOrthonormal) {
  const Basis &b = GetParam();
  double worst = 0;
  // Every pair p <= q of rows is dotted in double, which covers each unordered pair once; the
  // worst gap from 1 on the diagonal or 0 off it must stay under 1e-5.
  for (int p = 0; p < b.rows; ++p) {
    for (int q = p; q < b.rows; ++q) {
      double dot = 0;
      for (int i = 0; i < b.width; ++i)
        dot += (double)b.values[p * b.width + i] * b.values[q * b.width + i];
      worst = std::max(worst, std::fabs(dot - (p == q ? 1.0 : 0.0)));
    }
  }
  EXPECT_LT(worst, 1e-5);
}

// Each row's entry of largest magnitude (the first one on a tie) is positive.
TEST_P(BasisRows, HaveTheFixedSign) {
  const Basis &b = GetParam();
  for (int r = 0; r < b.rows; ++r) {
    const float *row = b.values + (size_t)r * b.width;
    // Only a strictly larger magnitude replaces largest, which is what keeps the first entry on a
    // tie.
    int largest = 0;
    for (int i = 0; i < b.width; ++i) {
      ASSERT_TRUE(std::isfinite(row[i])) << r << " " << i;
      if (std::fabs(row[i]) > std::fabs(row[largest])) largest = i;
    }
    EXPECT_GT(row[largest], 0.0f) << "row " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, BasisRows, ::testing::ValuesIn(kBases),
                         [](const ::testing::TestParamInfo<Basis> &info) { return info.param.name; });

// The GLOH histogram writes only values 0..203.
TEST(LearntTables, GlohEntries204To299AreZero) {
  // Indices 204 to ESiftSize - 1 must be 0 in the mean and in every base row; ASSERT stops the
  // test at the first nonzero base entry.
  for (int i = 204; i < ESiftSize; ++i) {
    EXPECT_EQ(esift_pca_avg[i], 0.0f) << i;
    for (int r = 0; r < ESIFT_PCA_ROWS; ++r) ASSERT_EQ(esift_pca_base[r][i], 0.0f) << r << " " << i;
  }
}

TEST(LearntTables, MeansAreFiniteAndPlausible) {
  // GLOH and gradient-PCA inputs have mean absolute value 100, the shape
  // context holds integers 0..255.
  double glohSum = 0, gradientAbs = 0;
  for (int i = 0; i < ESiftSize; ++i) {
    ASSERT_TRUE(std::isfinite(esift_pca_avg[i]));
    EXPECT_GE(esift_pca_avg[i], 0.0f) << i;
    glohSum += esift_pca_avg[i];
  }
  // The mean is taken over all ESiftSize entries, the zero tail included, and must lie within 1 of
  // 100.
  EXPECT_NEAR(glohSum / ESiftSize, 100.0, 1.0);
  for (int i = 0; i < ShapeSize; ++i) {
    EXPECT_GE(sc_pca_avg[i], 0.0f) << i;
    EXPECT_LE(sc_pca_avg[i], 255.0f) << i;
  }
  // Only the average absolute value of the gradient-PCA mean is bounded, at 50, half the input
  // scale of 100.
  for (int i = 0; i < GPLEN; ++i) {
    ASSERT_TRUE(std::isfinite(avgs[i]));
    gradientAbs += std::fabs(avgs[i]);
  }
  // Gradients of many orientations nearly cancel on average.
  EXPECT_LT(gradientAbs / GPLEN, 50.0);
}

// Pairs a flat table with its length, so one test checks every entry of vectors of different
// sizes.
struct ScaleVector {
  const char *name;
  const float *values;
  int size;
};

class ScaleVectors : public ::testing::TestWithParam<ScaleVector> {};

TEST_P(ScaleVectors, ArePositiveAndFinite) {
  const ScaleVector &s = GetParam();
  for (int i = 0; i < s.size; ++i) {
    EXPECT_TRUE(std::isfinite(s.values[i])) << i;
    EXPECT_GT(s.values[i], 0.0f) << i;
  }
}

// The lengths repeat the float counts that HaveTheirShapes checks for these tables.
INSTANTIATE_TEST_SUITE_P(Tables, ScaleVectors,
                         ::testing::Values(ScaleVector{"stf", stf_base, 14},
                                           ScaleVector{"dinv", dinv_base, 12},
                                           ScaleVector{"mom", mom_base, 20},
                                           ScaleVector{"cf", cf_base, 15}),
                         [](const ::testing::TestParamInfo<ScaleVector> &info) {
                           return info.param.name;
                         });

}  // namespace
