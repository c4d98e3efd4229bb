// The generator's numerics: the symmetric eigen-solver and the covariance.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tools/learn-tables/sampleStatistics.h"
#include "tools/learn-tables/symmetricEigen.h"

namespace {

// Q diag(values) Q^T for an orthonormal Q from Gram-Schmidt of random rows.
std::vector<double> withEigenvalues(const std::vector<double> &values, unsigned seed,
                                    std::vector<double> &q) {
  const int n = (int)values.size();
  std::mt19937 generator(seed);
  q.assign((size_t)n * n, 0.0);
  for (int r = 0; r < n; ++r) {
    double *row = &q[(size_t)r * n];
    // Each value is in [-0.5, 0.5), because the generator's 32-bit output is divided by 2^32.
    for (int i = 0; i < n; ++i) row[i] = (double)generator() / 4294967296.0 - 0.5;
    // Removes from this row its component along each earlier orthonormal row, so the rows stay
    // orthogonal.
    for (int p = 0; p < r; ++p) {
      double dot = 0;
      for (int i = 0; i < n; ++i) dot += row[i] * q[(size_t)p * n + i];
      for (int i = 0; i < n; ++i) row[i] -= dot * q[(size_t)p * n + i];
    }
    double norm = 0;
    for (int i = 0; i < n; ++i) norm += row[i] * row[i];
    for (int i = 0; i < n; ++i) row[i] /= std::sqrt(norm);
  }
  std::vector<double> a((size_t)n * n, 0.0);
  // a equals the sum over k of values[k] times row k of q times its transpose, so row k of q is
  // the eigenvector of values[k].
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) a[(size_t)i * n + j] += q[(size_t)k * n + i] * values[k] * q[(size_t)k * n + j];
  return a;
}

struct SpectrumCase {
  const char *name;
  std::vector<double> values;  // eigenvalues, any order
};

// The case's name stands for it in test listings; printed as bytes, the
// vector's address would make the listed names differ from run to run.
void PrintTo(const SpectrumCase &c, std::ostream *os) { *os << c.name; }

class EigenSpectrum : public ::testing::TestWithParam<SpectrumCase> {};

// Descending eigenvalues, and unit eigenvectors that solve A x = l x with
// their largest entry positive. The rank-deficient cases hold a cluster of
// zero eigenvalues, as the covariance of gradient vectors does.
TEST_P(EigenSpectrum, FindsTheLeadingEigenpairs) {
  const std::vector<double> &values = GetParam().values;
  // At most the 6 leading pairs are asked for: HalfZero has n = 40 but checks only 6, all of them
  // nonzero.
  const int n = (int)values.size(), count = std::min(n, 6);
  std::vector<double> q;
  const std::vector<double> a = withEigenvalues(values, 7, q);
  EigenSystem es;
  ASSERT_TRUE(symmetricEigen(a, n, count, es));
  std::vector<double> sorted = values;
  std::sort(sorted.rbegin(), sorted.rend());
  for (int k = 0; k < count; ++k) {
    // The tolerance scales with the largest eigenvalue: 1e-6 for the 1000 of Distinct, 6e-9 for
    // NegativeAndPositive, whose sorted values start 6, 2, 0.5.
    EXPECT_NEAR(es.values[k], sorted[k], 1e-9 * sorted[0]) << k;
    const double *x = &es.vectors[(size_t)k * n];
    int largest = 0;
    double norm = 0;
    for (int i = 0; i < n; ++i) {
      norm += x[i] * x[i];
      if (std::fabs(x[i]) > std::fabs(x[largest])) largest = i;
      double ax = 0;
      for (int j = 0; j < n; ++j) ax += a[(size_t)i * n + j] * x[j];
      // Checks A x = l x entry by entry instead of comparing x with q, which can differ in sign.
      EXPECT_NEAR(ax, es.values[k] * x[i], 1e-9 * sorted[0]) << k << " " << i;
    }
    EXPECT_NEAR(norm, 1.0, 1e-12);
    // The eigen-solver must resolve the x or -x ambiguity by making the entry of largest magnitude
    // positive.
    EXPECT_GT(x[largest], 0.0);
  }
}

// decaying(12, 0) gives 1000, 500, 333.3 and so on; `zeros` trailing entries stay 0, so HalfZero
// has 20 nonzero values and 20 zeros.
std::vector<double> decaying(int n, int zeros) {
  std::vector<double> v(n, 0.0);
  for (int i = 0; i < n - zeros; ++i) v[i] = 1000.0 / (1 + i);
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Spectra, EigenSpectrum,
    ::testing::Values(SpectrumCase{"Distinct", decaying(12, 0)},
                      SpectrumCase{"HalfZero", decaying(40, 20)},
                      SpectrumCase{"Shuffled", {3, 9, 1, 7, 5, 2, 8}},
                      SpectrumCase{"NegativeAndPositive", {-4, 2, 0.5, -1, 6}}),
    [](const ::testing::TestParamInfo<SpectrumCase> &info) { return info.param.name; });

TEST(SymmetricEigen, DiagonalMatrixGivesUnitVectors) {
  std::vector<double> a = {2, 0, 0, 0, 5, 0, 0, 0, 3};
  EigenSystem es;
  ASSERT_TRUE(symmetricEigen(a, 3, 3, es));
  // Exact equality: the diagonal 2, 5, 3 gives values 5, 3, 2 in descending order. The vectors are
  // stored one row per eigenpair, so they are the unit vectors e2, e3 and e1.
  EXPECT_EQ(es.values, (std::vector<double>{5, 3, 2}));
  EXPECT_EQ(es.vectors, (std::vector<double>{0, 1, 0, 0, 0, 1, 1, 0, 0}));
}

TEST(SymmetricEigen, RejectsAMatrixOfTheWrongSize) {
  EigenSystem es;
  // 8 entries cannot form a 3x3 matrix, and 4 pairs cannot come from a 3x3 matrix.
  EXPECT_FALSE(symmetricEigen(std::vector<double>(8, 0.0), 3, 1, es));
  EXPECT_FALSE(symmetricEigen(std::vector<double>(9, 0.0), 3, 4, es));
}

SampleSet randomSamples(int dim, int count, unsigned seed) {
  std::mt19937 generator(seed);
  SampleSet s(dim);
  std::vector<float> v(dim);
  for (int k = 0; k < count; ++k) {
    // Each value is in [0, 99.9] plus the column index, so every column has its own mean.
    for (int i = 0; i < dim; ++i) v[i] = (float)(generator() % 1000) / 10.0f + (float)i;
    s.add(v.data());
  }
  return s;
}

// Every entry sums the samples in the same order whatever the thread count.
TEST(SampleCovariance, DoesNotDependOnTheThreadCount) {
  const SampleSet s = randomSamples(37, 600, 3);
  const std::vector<double> mean = sampleMean(s);
  const std::vector<double> one = sampleCovariance(s, mean, 1);
  // Exact equality holds only if every entry sums the samples in the same order, as the comment
  // above requires.
  EXPECT_EQ(one, sampleCovariance(s, mean, 3));
  EXPECT_EQ(one, sampleCovariance(s, mean, 8));
}

TEST(SampleCovariance, MatchesTheDefinition) {
  const SampleSet s = randomSamples(9, 300, 4);
  const std::vector<double> mean = sampleMean(s);
  const std::vector<double> cov = sampleCovariance(s, mean, 2);
  const std::vector<double> var = sampleVariance(s, mean);
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(cov[i * 9 + i], var[i], 1e-9 * var[i]);
    for (int j = 0; j < 9; ++j) {
      double sum = 0;
      for (size_t k = 0; k < s.count(); ++k) sum += (s.row(k)[i] - mean[i]) * (s.row(k)[j] - mean[j]);
      // The reference divides by the sample count, not count - 1.
      EXPECT_NEAR(cov[i * 9 + j], sum / s.count(), 1e-9 * std::sqrt(var[i] * var[j]));
      // The matrix must be exactly symmetric.
      EXPECT_EQ(cov[i * 9 + j], cov[j * 9 + i]);
    }
  }
}

TEST(InverseStandardDeviations, GiveUnitVarianceAndOneForConstants) {
  SampleSet s(2);
  const float rows[4][2] = {{1, 5}, {3, 5}, {5, 5}, {7, 5}};
  for (const auto &r : rows) s.add(r);
  const std::vector<double> scale = inverseStandardDeviations(s);
  // The mean is 4 and the deviations are -3, -1, 1, 3, so the squares sum to 20 and the variance
  // is 20 / 4 = 5.
  EXPECT_DOUBLE_EQ(scale[0], 1 / std::sqrt(5.0));  // values 1, 3, 5, 7: variance 5
  // A constant column has variance 0; its scale is 1 instead of a division by zero.
  EXPECT_EQ(scale[1], 1.0);
}

}  // namespace
