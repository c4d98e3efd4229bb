// PCA bases: Jacobi eigen-decomposition, sorting, estimation, projection and
// PCA vector files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ImageContent/report.h"
#include "matrix/matrix.h"
#include "tools/vozirozov/pcaBases.h"

namespace {

std::string tempPath(const char *name) {
  // Files go into gtest's temporary directory under a vozi_pca_ prefix.
  return std::string(::testing::TempDir()) + "vozi_pca_" + name;
}

TEST(Jacobi, SymmetricMatrixGivesDecreasingEigenvaluesAndItsEigenvectors) {
  Matrix a(3, 3);
  const double values[3][3] = {{4, 1, 2}, {1, 3, 0.5}, {2, 0.5, 5}};
  // Matrix indices start at 1.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) a(i + 1, j + 1) = values[i][j];
  const Matrix copy(a);
  Vector d;
  Matrix v;
  jacobi(a, d, v);
  // jacobi leaves its input matrix unchanged.
  EXPECT_TRUE(a == copy);
  ASSERT_EQ(d.nrows, 3);
  EXPECT_GE(d(1), d(2));
  EXPECT_GE(d(2), d(3));
  // The eigenvalues sum to the trace, 4 + 3 + 5 = 12.
  EXPECT_NEAR(d(1) + d(2) + d(3), 12.0, 1e-9);
  for (int k = 1; k <= 3; k++)
    for (int i = 1; i <= 3; i++) {
      double av = 0;
      for (int j = 1; j <= 3; j++) av += a(i, j) * v(j, k);
      // Each column k of v must be an eigenvector: A v_k = d_k v_k in every row.
      EXPECT_NEAR(av, d(k) * v(i, k), 1e-9);
    }
}

TEST(Jacobi, DiagonalInputOnlySortsAndEqualValuesPutTheLaterFirst) {
  Matrix a(3, 3, 0.0);
  a(1, 1) = 1;
  a(2, 2) = 3;
  a(3, 3) = 3;
  Vector d;
  Matrix v;
  // A diagonal matrix needs no rotation, so its diagonal is only sorted into decreasing order.
  jacobi(a, d, v);
  EXPECT_EQ(d(1), 3);
  EXPECT_EQ(d(2), 3);
  EXPECT_EQ(d(3), 1);
  // Column 1 is the unit vector of position 3 (the later of the two 3s).
  EXPECT_EQ(v(3, 1), 1);
  EXPECT_EQ(v(2, 2), 1);
  EXPECT_EQ(v(1, 3), 1);
}

// Records spread along known orthogonal axes with decreasing spreads.
VoziList pointsAlongAxes(int count) {
  // s = sqrt(0.5) makes the first two axes unit vectors at 45 and 135 degrees in the x-y plane;
  // the third axis is z.
  const double s = std::sqrt(0.5);
  const double axes[3][3] = {{s, s, 0}, {-s, s, 0}, {0, 0, 1}};
  const double spread[3] = {10, 3, 0.5};
  VoziList list;
  for (int n = 0; n < count; n++) {
    VoziRecord *r = new VoziRecord();
    r->allocVec(3);
    for (int k = 0; k < 3; k++) {
      // Each axis gets a sine with its own frequency and phase, times its spread of 10, 3 or 0.5.
      double t = spread[k] * std::sin(0.7 * n * (k + 1) + k);
      for (int i = 0; i < 3; i++) r->vec[i] += (float)(t * axes[k][i]);
    }
    for (int i = 0; i < 3; i++) r->vec[i] += (float)(i + 1);  // a mean to remove
    list.push_back(r);
  }
  return list;
}

TEST(PcaBase, PointsAlongKnownAxesGiveThemBack) {
  VoziList list = pointsAlongAxes(200);
  float mean[3], basis[2 * 3];
  {
    ReportSilence quiet;
    // Asks for two components in three dimensions; basis holds them row after row, three values
    // each.
    ASSERT_TRUE(estimatePcaBase(list, mean, basis, 2));
  }
  const double s = std::sqrt(0.5);
  // The first row must be parallel to (s, s, 0), in either sign, so its dot product with that axis
  // is ±1.
  EXPECT_NEAR(std::fabs(basis[0] * s + basis[1] * s), 1.0, 1e-3);
  EXPECT_NEAR(std::fabs(-basis[3] * s + basis[4] * s), 1.0, 1e-3);
  EXPECT_NEAR(basis[2], 0, 1e-3);
  // estimatePcaBase projects the records in place, leaving two values in each.
  for (VoziRecord *r : list) ASSERT_EQ(r->size, 2);
  // The projections carry decreasing variance.
  double v0 = 0, v1 = 0;
  for (VoziRecord *r : list) {
    // Sums the squares of the centred projections.
    v0 += r->vec[0] * r->vec[0];
    v1 += r->vec[1] * r->vec[1];
  }
  EXPECT_GT(v0, v1);
  deleteCorners2(list);
}

TEST(PcaBase, NinetyNineRecordsAreRefusedAndAHundredAccepted) {
  VoziList list = pointsAlongAxes(99);
  float mean[3] = {7, 7, 7}, basis[3 * 3] = {7};
  {
    ReportCapture capture;
    // 99 records are below the minimum. The call prints both lines and changes neither the mean
    // nor the records.
    EXPECT_FALSE(estimatePcaBase(list, mean, basis, 2));
    EXPECT_EQ(capture.text(),
              "Estimating pca base for 99 features...\nToo few features for pca\n");
  }
  EXPECT_EQ(mean[0], 7);
  EXPECT_EQ(list[0]->size, 3);
  // One more record, built like the others, brings the count to 100, which passes.
  list.push_back(pointsAlongAxes(1)[0]);
  ReportSilence quiet;
  EXPECT_TRUE(estimatePcaBase(list, mean, basis, 3));
  deleteCorners2(list);
}

TEST(PcaBase, BadComponentCountsAndMixedSizesChangeNothing) {
  VoziList list = pointsAlongAxes(120);
  const float first = list[0]->vec[0];
  float mean[3] = {7, 7, 7}, basis[4 * 3];
  ReportSilence quiet;
  // Component counts of 0 and of 4, more than the 3 dimensions, are both refused.
  EXPECT_FALSE(estimatePcaBase(list, mean, basis, 0));
  EXPECT_FALSE(estimatePcaBase(list, mean, basis, 4));
  // A single record of length 4 among records of length 3 is also refused.
  list[50]->allocVec(4);
  EXPECT_FALSE(estimatePcaBase(list, mean, basis, 2));
  EXPECT_EQ(list[0]->vec[0], first);
  EXPECT_EQ(mean[0], 7);
  deleteCorners2(list);
}

TEST(PcaBase, ProjectFeaturesCentresAndProjects) {
  VoziList list;
  list.push_back(new VoziRecord());
  list[0]->allocVec(2);
  list[0]->vec[0] = 3;
  list[0]->vec[1] = 5;
  const float mean[2] = {1, 1};
  const float basis[2] = {0, 1};
  ReportSilence quiet;
  // (3, 5) minus the mean (1, 1) is (2, 4), whose dot product with (0, 1) is 4.
  projectFeatures(list, mean, basis, 1);
  ASSERT_EQ(list[0]->size, 1);
  EXPECT_EQ(list[0]->vec[0], 4);
  deleteCorners2(list);
}

TEST(PcaVectors, SaveAndLoadKeepSixDigits) {
  const std::string path = tempPath("vectors");
  const float mean[2] = {1.23456789f, -2.5f};
  const float basis[3] = {0.000123456789f, 98765.4321f, 7};
  ReportSilence quiet;
  ASSERT_TRUE(savePcaVectors(path.c_str(), mean, 2, basis, 3));
  std::ifstream file(path);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The file holds a count line and then the values, first for the mean and then for the basis,
  // each to six significant digits.
  EXPECT_EQ(text, "2\n1.23457\n-2.5\n3\n0.000123457\n98765.4\n7\n");
  float *m = nullptr, *b = nullptr;
  unsigned mc = 0, bc = 0;
  // loadPcaVectors allocates both arrays, which the caller frees with delete[].
  ASSERT_TRUE(loadPcaVectors(path.c_str(), m, mc, b, bc));
  ASSERT_EQ(mc, 2u);
  ASSERT_EQ(bc, 3u);
  EXPECT_FLOAT_EQ(m[0], 1.23457f);
  EXPECT_FLOAT_EQ(b[1], 98765.4f);
  delete[] m;
  delete[] b;
  std::remove(path.c_str());
}

TEST(PcaVectors, MissingUnwritableAndShortFilesAreRefused) {
  float *m = nullptr, *b = nullptr;
  unsigned mc = 9, bc = 9;
  const std::string path = tempPath("short");
  std::ofstream(path) << "2\n1\n2\n3\n0.5\n";  // three basis values announced, one given
  {
    ReportCapture capture;
    EXPECT_FALSE(loadPcaVectors(tempPath("missing").c_str(), m, mc, b, bc));
    EXPECT_NE(capture.text().find("No pca vectors in "), std::string::npos);
  }
  ReportSilence quiet;
  // A file shorter than its counts announce is refused without setting the outputs: m stays null
  // and mc keeps 9.
  EXPECT_FALSE(loadPcaVectors(path.c_str(), m, mc, b, bc));
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(mc, 9u);
  const float v[1] = {1};
  {
    ReportCapture capture;
    // An output path in a missing directory fails with a message.
    EXPECT_FALSE(savePcaVectors("/nonexistent-dir/pca", v, 1, v, 1));
    EXPECT_NE(capture.text().find("Saving error \n"), std::string::npos);
  }
  std::remove(path.c_str());
}

}  // namespace
