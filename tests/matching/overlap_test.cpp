// Local affine maps of a homography, the overlap error of two regions against
// an independent numeric integration, region projection and drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "matching/geometry.h"
#include "matching/overlap.h"
#include "records.h"

namespace {

// Second-moment form s^2 M M^T of a region, optionally carried by L.
Matrix moments(const CornerDescriptor *r, const Matrix &L) {
  const Matrix M = L * shapeMatrix(r) * r->cornerScale;
  return M * M.transpose();
}

Matrix affine(double a11, double a12, double tx, double a21, double a22, double ty) {
  Matrix A(2, 3);
  A(1, 1) = a11, A(1, 2) = a12, A(1, 3) = tx, A(2, 1) = a21, A(2, 2) = a22, A(2, 3) = ty;
  return A;
}

Matrix identity2() {
  Matrix I(2, 2, 0.0);
  I(1, 1) = I(2, 2) = 1;
  return I;
}

Matrix left2x2(const Matrix &A) {
  Matrix L(2, 2);
  for (int i = 1; i <= 2; i++)
    for (int j = 1; j <= 2; j++) L(i, j) = A(i, j);
  return L;
}

// 100 (1 - intersection / union) of the centred ellipses p^T S^-1 p <= 1,
// counted on a fine grid.
double gridOverlapError(const Matrix &S1, const Matrix &S2) {
  const Matrix Q1 = S1.inverse(), Q2 = S2.inverse();
  const double extent = std::sqrt(std::fmax(S1(1, 1) + S1(2, 2), S2(1, 1) + S2(2, 2)));
  const int n = 1000;
  const double step = 2 * extent / n;
  long in1 = 0, in2 = 0, both = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const double x = -extent + (i + 0.5) * step, y = -extent + (j + 0.5) * step;
      const bool a = Q1(1, 1) * x * x + 2 * Q1(1, 2) * x * y + Q1(2, 2) * y * y <= 1;
      const bool b = Q2(1, 1) * x * x + 2 * Q2(1, 2) * x * y + Q2(2, 2) * y * y <= 1;
      in1 += a;
      in2 += b;
      both += a && b;
    }
  return 100.0 * (1.0 - (double)both / (double)(in1 + in2 - both));
}

float overlap(const CornerDescriptor *r1, const CornerDescriptor *r2, const Matrix &A,
              std::string *report = nullptr) {
  ReportCapture capture;
  const float e = matchAffinePoints(r1, r2, A);
  if (report) *report = capture.text();
  return e;
}

TEST(MatchAffinePoints, IdenticalRegionsGiveZero) {
  RecordPool p;
  CornerDescriptor *r = p.shaped(50, 60, 7, 2.5, 0.6);
  EXPECT_NEAR(overlap(r, r, affine(1, 0, 0, 0, 1, 0)), 0, 1e-3);
}

TEST(MatchAffinePoints, TwiceAsLargeGives75WithTheAreaLine) {
  RecordPool p;
  std::string report;
  EXPECT_NEAR(overlap(p.shaped(0, 0, 10, 1.5, 0.3), p.shaped(0, 0, 5, 1.5, 0.3),
                  affine(1, 0, 0, 0, 1, 0), &report),
              75, 1e-3);
  EXPECT_EQ(report.rfind("CA 20106.2 EA 80424.8diff 60318.6\n", 0), 0u) << report;
}

// Pairs of shapes (axes, angles, scales, carried by various maps) agree with
// the grid integration within 0.5 percentage points (the closed form rounds
// the crossing point of the boundaries to whole units on a radius of 80; the
// cases here stay within 0.01).
TEST(MatchAffinePoints, AgreesWithNumericIntegration) {
  struct Case {
    double ratio1, theta1, scale1, ratio2, theta2, scale2;
    Matrix A;
  } cases[] = {
      {1, 0, 11, 1, 0, 10, affine(1, 0, 0, 0, 1, 0)},
      {2, 0, 10, 1, 0, 10, affine(1, 0, 0, 0, 1, 0)},
      {3, 0.5, 8, 1.5, -0.3, 9, affine(1, 0, 0, 0, 1, 0)},
      {1, 0, 10, 2, 1.0, 10, affine(1.1 * std::cos(0.3), -1.1 * std::sin(0.3), 5,
                                    1.1 * std::sin(0.3), 1.1 * std::cos(0.3), -4)},
      {1.3, 0.2, 6, 1.2, 0.9, 7, affine(1, 0.3, 0, 0, 1, 0)},
      {4, 1.2, 5, 1, 0, 6, affine(0.9, 0, 0, 0.2, 1.2, 0)},
      {1.8, 0.4, 10, 1.8, 0.5, 10, affine(1, 0, 0, 0, 1, 0)},
  };
  for (const Case &c : cases) {
    RecordPool p;
    CornerDescriptor *r1 = p.shaped(0, 0, (float)c.scale1, c.ratio1, c.theta1);
    CornerDescriptor *r2 = p.shaped(0, 0, (float)c.scale2, c.ratio2, c.theta2);
    const double want = gridOverlapError(moments(r1, left2x2(c.A)), moments(r2, identity2()));
    EXPECT_NEAR(overlap(r1, r2, c.A), want, 0.5)
        << "ratios " << c.ratio1 << " / " << c.ratio2 << " scales " << c.scale1 << " / " << c.scale2;
  }
}

TEST(EllipsArea, CrossingPointAndEqualAxes) {
  Matrix E(2, 2, 0.0), C(2, 2, 0.0);
  C(1, 1) = C(2, 2) = 80;
  int xi = -1, yi = -1;
  E(1, 1) = 100, E(2, 2) = 60;  // crosses the circle of radius 80
  ReportCapture capture;
  const float e = ellipsArea(E, C, xi, yi);
  EXPECT_EQ(xi, 66);  // y^2 = (r^2 - a^2) / (1 - a^2/b^2) = 2025, x^2 = 6400 - 2025
  EXPECT_EQ(yi, 45);
  EXPECT_GT(e, 0);
  EXPECT_LT(e, 100);
  EXPECT_EQ(capture.text(), "");
  E(1, 1) = E(2, 2) = 40;  // two circles: no crossing, area ratio
  EXPECT_NEAR(ellipsArea(E, C, xi, yi), 75, 1e-4);
  EXPECT_EQ(xi, 0);
  EXPECT_EQ(yi, 0);
  EXPECT_EQ(capture.text().rfind("CA ", 0), 0u);
}

// Degenerate regions, maps and axes: no crash, no NaN, 100 where no overlap
// can be formed, refused outputs unchanged.
TEST(Overlap, DegenerateInput) {
  RecordPool p;
  ReportSilence quiet;
  CornerDescriptor *good = p.shaped(20, 20, 5, 1.5, 0.2);
  const Matrix I2 = affine(1, 0, 0, 0, 1, 0);
  struct Case {
    const char *name;
    CornerDescriptor *r1, *r2;
    Matrix A;
  } cases[] = {
      {"singular first shape", p.make(20, 20, 5, 0, 1, 1, 1, 1), good, I2},
      {"singular second shape", good, p.make(20, 20, 5, 0, 1, 2, 2, 4), I2},
      {"zero scale", p.make(20, 20, 0), good, I2},
      {"zero second scale", good, p.make(20, 20, 0), I2},
      {"NaN shape", p.make(20, 20, 5, 0, NAN, 0, 0, 1), good, I2},
      {"infinite scale", good, p.make(20, 20, INFINITY), I2},
      {"non-finite map", good, good, affine(NAN, 0, 0, 0, 1, 0)},
      {"zero map", good, good, affine(0, 0, 0, 0, 0, 0)},
  };
  for (const Case &c : cases) EXPECT_EQ(matchAffinePoints(c.r1, c.r2, c.A), 100) << c.name;

  Matrix E(2, 2, 0.0), C(2, 2, 0.0);
  C(1, 1) = C(2, 2) = 80;
  const double axes[][2] = {{50, 0}, {0, 0}, {NAN, 3}, {INFINITY, 3}, {1e30, 1e-30}};
  for (const auto &ab : axes) {
    E(1, 1) = ab[0], E(2, 2) = ab[1];
    int xi = -1, yi = -1;
    const float e = ellipsArea(E, C, xi, yi);
    EXPECT_TRUE(std::isfinite(e) && e >= 0 && e <= 100) << ab[0] << " " << ab[1] << ": " << e;
    EXPECT_EQ(xi, 0);
    EXPECT_EQ(yi, 0);
  }

  const Matrix H = matrix3({1, 0, 0, 0, 1, 0, 0, 0, 1});
  const CornerDescriptor *refused[] = {p.make(20, 20, 0), p.make(20, 20, 5, 0, 1, 1, 1, 1),
                                       p.make(20, 20, 5, 0, 0, 0, 0, 0),
                                       p.make(NAN, 20, 5), p.make(20, 20, 5, 0, INFINITY, 0, 0, 1)};
  for (const CornerDescriptor *r : refused) {
    Matrix A(2, 3, 9.0);
    EXPECT_FALSE(getAffMat(r, H, A));
    EXPECT_EQ(A, Matrix(2, 3, 9.0));
  }
  Matrix A(2, 3, 9.0);
  EXPECT_FALSE(getAffMat(good, matrix3({1, 0, 0, 0, 1, 0, 0, 0, 0}), A));  // maps to infinity
  EXPECT_EQ(A, Matrix(2, 3, 9.0));

  FeatureList out;
  projectAffineCorners({p.make(20, 20, 0), good}, out, H);
  ASSERT_EQ(out.size(), 1u);
  deleteCorners(out);
}

// For an affine H the local map is H's top rows, and the projection is the
// exact image region.
TEST(ProjectAffineCorners, AffineHomographyIsExact) {
  const Matrix H = matrix3({1.3, 0.4, 12, -0.2, 0.9, -5, 0, 0, 1});
  RecordPool p;
  CornerDescriptor *r = p.shaped(80, 60, 6, 2.2, 0.7);
  Matrix A(2, 3, 0.0);
  ASSERT_TRUE(getAffMat(r, H, A));
  Matrix top(2, 3);
  for (int i = 1; i <= 2; i++)
    for (int j = 1; j <= 3; j++) top(i, j) = H(i, j);
  EXPECT_LT(relativeError(A, top), 1e-6);

  FeatureList out;
  projectAffineCorners({r, r}, out, H);
  ASSERT_EQ(out.size(), 2u);
  const CornerDescriptor *q = out[0];
  float u, v;
  getHPoint(r->x, r->y, H, u, v);
  EXPECT_EQ(q->x, u);
  EXPECT_EQ(q->y, v);
  EXPECT_EQ(q->size, 0);
  const Matrix Mq = shapeMatrix(q);
  EXPECT_NEAR(Mq(1, 1) * Mq(2, 2) - Mq(1, 2) * Mq(2, 1), 1, 1e-5);
  EXPECT_LT(relativeError(moments(q, identity2()), moments(r, left2x2(top))), 1e-5);
  deleteCorners(out);
}

TEST(ProjectAffineCorners, IdentityKeepsTheRegion) {
  RecordPool p;
  CornerDescriptor *r = p.shaped(30, 40, 4, 1.7, -0.4);
  FeatureList out;
  projectAffineCorners({r}, out, identity3());
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FLOAT_EQ(out[0]->x, 30);
  EXPECT_FLOAT_EQ(out[0]->y, 40);
  EXPECT_NEAR(out[0]->cornerScale, 4, 1e-5);
  EXPECT_NEAR(out[0]->mi11, r->mi11, 1e-5);
  EXPECT_NEAR(out[0]->mi12, r->mi12, 1e-5);
  EXPECT_NEAR(out[0]->mi21, r->mi21, 1e-5);
  EXPECT_NEAR(out[0]->mi22, r->mi22, 1e-5);
  deleteCorners(out);
}

class AffineListForm : public ::testing::Test {
 protected:
  // Runs the list form under the identity and returns the kept first records.
  FeatureList run(FeatureList l1, FeatureList l2, float maxError, FeatureList *second = nullptr) {
    FeatureList o1, o2;
    ReportSilence quiet;
    matchAffinePoints(l1, l2, o1, o2, identity3(), maxError);
    EXPECT_TRUE(l1.empty() && l2.empty());
    if (second) *second = o2;
    return o1;
  }
  RecordPool p;
};

// A first pair that fails is dropped alone; its neighbour is examined later.
TEST_F(AffineListForm, FailingFirstPairDroppedAlone) {
  CornerDescriptor *a = p.make(10, 10, 2), *b = p.make(11, 10, 2);
  FeatureList second;
  EXPECT_EQ(run({a, b}, {p.make(10, 10, 4), p.make(11, 10, 2)}, 50, &second), FeatureList{b});
  EXPECT_EQ(second.size(), 1u);
}

// An equal error does not replace the best pair, a smaller one does; both
// neighbours leave the lists. A far pair forms its own group.
TEST_F(AffineListForm, StrictlySmallerErrorWins) {
  CornerDescriptor *a = p.make(10, 10, 2), *b = p.make(11, 10, 2), *far = p.make(40, 10, 2);
  EXPECT_EQ(run({a, b, far}, {p.make(10, 10, 2), p.make(11, 10, 2), p.make(40, 10, 2)}, 50),
            (FeatureList{a, far}));
  EXPECT_EQ(run({a, b}, {p.make(10, 10, 2.4f), p.make(11, 10, 2)}, 50), FeatureList{b});
}

TEST_F(AffineListForm, UnequalOrEmptyLists) {
  FeatureList l1{p.make(1, 1, 2)}, l2, o1, o2;
  ReportCapture capture;
  matchAffinePoints(l1, l2, o1, o2, identity3(), 50);
  EXPECT_EQ(capture.text(), " different list size \n");
  EXPECT_EQ(l1.size(), 1u);
  l1.clear();
  matchAffinePoints(l1, l2, o1, o2, identity3(), 50);
  EXPECT_TRUE(o1.empty() && o2.empty());
}

TEST(DisplayEllipse, DrawsTheUnitDeterminantEllipse) {
  ImageContent image(40, 50);
  image.set(0.0f);
  Matrix M(2, 2, 0.0);
  M(1, 1) = 8, M(2, 2) = 2;  // radius 4, axes 2 and 0.5
  displayEllipse(&image, M, 20, 15, 6, 5, 255);
  EXPECT_EQ(image.fel[15][20 + 8], 255);  // end of the major axis
  EXPECT_EQ(image.fel[15 + 2][20], 255);  // end of the minor axis
  EXPECT_EQ(image.fel[15 - 5][20 + 6 + 4], 255);  // arm of a corner cross
  EXPECT_EQ(image.fel[15 + 1][20 + 1], 0);
  // Row 0 and column 0 are never drawn; singular and non-finite shapes draw
  // the crosses only.
  ImageContent corner(10, 10);
  corner.set(0.0f);
  displayEllipse(&corner, M, 0, 0, 0, 0, 255);
  for (int i = 0; i < 10; i++) EXPECT_TRUE(corner.fel[0][i] == 0 && corner.fel[i][0] == 0);
  for (double bad : {0.0, (double)NAN}) {
    ImageContent blank(40, 50);
    blank.set(0.0f);
    Matrix S(2, 2, bad);
    displayEllipse(&blank, S, 20, 15, 6, 5, 255);
    EXPECT_EQ(blank.fel[15][22], 255);
    EXPECT_EQ(blank.fel[15][24], 0);
  }
}

}  // namespace
