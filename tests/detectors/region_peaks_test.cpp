// Response peaks nearest to a patch centre, the second-moment matrix there,
// and the orientation of an adapted region.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ImageContent/report.h"
#include "detectors/regionPeaks.h"
#include "images.h"
#include "matrix/matrix.h"

using namespace affine_test;

namespace {

// 11 rows is the smallest patch in which peakpick can find a peak, and only
// its centre pixel is examined there.
TEST(Peakpick, SmallestPatchExaminesOnlyTheCentre) {
  struct Case {
    int side;
    double bx;
    int found;
  } cases[] = {{11, 5, 1}, {11, 6, 0}, {10, 5, 0}, {13, 6, 1}, {13, 7, 1}};
  for (const Case &c : cases) {
    Image patch = constant(c.side, c.side, 0);
    addBlob(patch.get(), c.bx, c.side / 2, 1.5, 1.5, 0, 100);
    Matrix mu(2, 2, -1.0);
    int dx = 9, dy = 9;
    EXPECT_EQ(peakpick(patch.get(), &mu, dx, dy, 1.5, 1), c.found) << c.side << " " << c.bx;
    EXPECT_EQ(dx, c.found ? (int)c.bx - c.side / 2 : 0);
    EXPECT_EQ(dy, 0);
    if (c.found) {
      EXPECT_GT(mu(1, 1), 0);
      EXPECT_EQ(mu(1, 2), mu(2, 1));
    } else {
      EXPECT_EQ(mu(1, 1), -1.0);  // untouched without a peak
    }
  }
}

// A peak exactly half the patch width from the centre is never taken; one
// pixel closer it is.
TEST(Peakpick, HalfWidthIsExcluded) {
  for (int row : {45, 44}) {
    Image patch = constant(50, 50, 0);  // centre (25, 25), half width 25
    addBlob(patch.get(), 40, row, 1.5, 1.5, 0, 100);  // offset (15, 20): distance 25
    Matrix mu(2, 2, 0.0);
    int dx, dy;
    const int found = peakpick(patch.get(), &mu, dx, dy, 1.5, 2.1);
    EXPECT_EQ(found, row == 44 ? 1 : 0);
    EXPECT_EQ(dx, found ? 15 : 0);
    EXPECT_EQ(dy, found ? 19 : 0);
  }
}

// Blob amplitudes keep the weaker ring of |det H| around each blob below the
// peak threshold. Of two peaks at the same distance, the first in row-major order wins; the
// nearer one wins whatever the order.
TEST(Peakpick, NearestThenFirstInRowMajorOrder) {
  Image patch = constant(41, 41, 0);
  addBlob(patch.get(), 20, 12, 1.5, 1.5, 0, 100);
  addBlob(patch.get(), 20, 28, 1.5, 1.5, 0, 100);
  Matrix mu(2, 2, 0.0);
  int dx, dy;
  ASSERT_EQ(peakpick(patch.get(), &mu, dx, dy, 1.5, 2.1), 1);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, -8);
  addBlob(patch.get(), 27, 20, 1.5, 1.5, 0, 100);
  ASSERT_EQ(peakpick(patch.get(), &mu, dx, dy, 1.5, 2.1), 1);
  EXPECT_EQ(dx, 7);
  EXPECT_EQ(dy, 0);
}

// A vertical step edge has no Harris peak: the result is 0 and mu comes from
// the centre, where the horizontal gradient dominates.
TEST(HarrisMi, NoPeakStillFillsMuFromTheCentre) {
  Image patch = constant(31, 31, 0);
  for (int r = 0; r < 31; r++)
    for (int k = 16; k < 31; k++) patch->fel[r][k] = 200;
  Matrix mu(2, 2, 0.0);
  int dx = 4, dy = 4;
  EXPECT_EQ(harris_mi(patch.get(), &mu, dx, dy, 1.5, 2.1, 0.05f, 0), 0);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  EXPECT_GT(mu(1, 1), 100);
  EXPECT_LT(std::fabs(mu(2, 2)), 1e-3 * mu(1, 1));
  EXPECT_EQ(mu(1, 2), mu(2, 1));
}

TEST(HarrisMi, CornerPeakAndCentreMode) {
  Image patch = constant(31, 31, 0);
  for (int r = 0; r < 12; r++)
    for (int k = 19; k < 31; k++) patch->fel[r][k] = 200;  // corner near (18.5, 11.5)
  Matrix mu(2, 2, 0.0);
  int dx, dy;
  ASSERT_EQ(harris_mi(patch.get(), &mu, dx, dy, 1.5, 2.1, 0.05f, 0), 1);
  EXPECT_NEAR(dx, 4, 2);  // the corner is at offset (3.5, -3.5)
  EXPECT_NEAR(dy, -4, 2);
  EXPECT_GT(mu(1, 1), 0);
  EXPECT_GT(mu(2, 2), 0);

  // Any other mode: mu by point smoothing at the centre, offsets untouched.
  Image blob = constant(31, 31, 0);
  addBlob(blob.get(), 15, 15, 3, 3, 0, 200);
  int keepX = 7, keepY = -7;
  EXPECT_EQ(harris_mi(blob.get(), &mu, keepX, keepY, 2, 2.8, 0.05f, 1), 1);
  EXPECT_EQ(keepX, 7);
  EXPECT_EQ(keepY, -7);
  EXPECT_NEAR(mu(1, 1), mu(2, 2), 1e-3 * mu(1, 1));
  // Patches too small for the search report no peak without reading outside.
  Image tiny = constant(6, 6, 50);
  EXPECT_EQ(harris_mi(tiny.get(), &mu, dx, dy, 1, 1.4, 0.05f, 0), 0);
}

TEST(GetMi, EdgeDirection) {
  Image patch = constant(41, 41, 0);
  addBlob(patch.get(), 20, 20, 12, 2, M_PI / 2, 200);  // ridge along the rows' direction (y)
  Matrix mu;
  getMi(patch.get(), &mu, 23, 20, 3, 2);
  EXPECT_GT(mu(1, 1), 10 * mu(2, 2));
  EXPECT_EQ(mu(1, 2), mu(2, 1));
  // Outside the patch (the window does not fit) the matrix is zero.
  getMi(patch.get(), &mu, 0, 0, 3, 2);
  EXPECT_EQ(mu(1, 1), 0);
}

// Rotating the image by a quarter turn about the region turns its angle by a
// quarter turn; absurd records still get a finite angle.
TEST(ComputeAngle, FollowsTheImageAndStaysFinite) {
  Image im = constant(101, 101, 50);
  addBlob(im.get(), 50, 50, 6, 6, 0, 100);
  addBlob(im.get(), 56, 50, 2, 2, 0, -80);  // dark spot to the right
  Image turned = constant(101, 101, 0);
  for (int r = 0; r < 101; r++)
    for (int k = 0; k < 101; k++) turned->fel[k][100 - r] = im->fel[r][k];  // clockwise
  CornerDescriptor a, b;
  a.x = a.y = b.x = b.y = 50;
  a.cornerScale = b.cornerScale = 6;
  computeAngle(im.get(), &a);
  computeAngle(turned.get(), &b);
  ASSERT_TRUE(std::isfinite(a.angle));
  double diff = std::remainder(b.angle - a.angle, 2 * M_PI);
  EXPECT_NEAR(std::fabs(diff), M_PI / 2, 0.1);
  EXPECT_EQ(a.x, 50);
  EXPECT_EQ(a.cornerScale, 6);

  const float absurd[][6] = {{50, 50, 0, 1, 0, 1},       {50, 50, 6, 1e30f, 0, 1e30f},
                             {NAN, 50, 6, 1, 0, 1},      {50, 50, 6, NAN, NAN, 1},
                             {-1e9f, 1e9f, 6, 1, 0, 1},  {50, 50, 1e38f, 3, 2, 1}};
  for (const auto &v : absurd) {
    CornerDescriptor r;
    r.x = v[0];
    r.y = v[1];
    r.cornerScale = v[2];
    r.mi11 = v[3];
    r.mi12 = r.mi21 = v[4];
    r.mi22 = v[5];
    computeAngle(im.get(), &r);
    EXPECT_TRUE(std::isfinite(r.angle)) << v[0] << " " << v[2] << " " << v[3];
  }
}

TEST(ComputeAngle, ListFormPrintsProgress) {
  Image im = constant(101, 101, 50);
  addBlob(im.get(), 50, 50, 6, 6, 0, 100);
  FeatureList list{region(50, 50, 3, 2), region(40, 60, 2, 1)};
  ReportCapture capture;
  computeAngle(im.get(), list);
  EXPECT_EQ(capture.text(), "\rangle 0 of 2   \rangle 1 of 2   \n");
  for (const CornerDescriptor *r : list) EXPECT_LT(std::fabs(r->angle), 10);
  deleteCorners(list);
}

}  // namespace
