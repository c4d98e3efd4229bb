// Homography, affine and epipolar fits on exact and noisy correspondences,
// and their refusal of degenerate input.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ImageContent/report.h"
#include "matching/geometry.h"
#include "matching/matchChecks.h"
#include "records.h"

namespace {

using Points = std::vector<std::pair<double, double>>;

Points mapThrough(const Matrix &H, const Points &in) {
  Points out;
  for (const auto &p : in) {
    const double w = H(3, 1) * p.first + H(3, 2) * p.second + H(3, 3);
    out.push_back({(H(1, 1) * p.first + H(1, 2) * p.second + H(1, 3)) / w,
                   (H(2, 1) * p.first + H(2, 2) * p.second + H(2, 3)) / w});
  }
  return out;
}

struct KnownH {
  const char *name;
  Matrix H;
};

std::vector<KnownH> knownHomographies() {
  const double c = std::cos(0.4), s = std::sin(0.4);
  return {{"translation", matrix3({1, 0, 10, 0, 1, 5, 0, 0, 1})},
          {"similarity", matrix3({1.5 * c, -1.5 * s, 40, 1.5 * s, 1.5 * c, -25, 0, 0, 1})},
          {"projective", matrix3({0.9, 0.12, 30, -0.08, 1.1, 12, 2e-4, -1.5e-4, 1})}};
}

TEST(GetHPoint, MapsThroughHomogeneousDivision) {
  const Matrix H = matrix3({2, 0, 1, 0, 3, -2, 0.5, 0, 1});
  float u, v;
  getHPoint(2, 4, H, u, v);  // w = 2
  EXPECT_FLOAT_EQ(u, 2.5f);
  EXPECT_FLOAT_EQ(v, 5.0f);
}

// Both direct linear transforms recover each known homography from exact
// pairs; computeHomography2 needs only four. The homogeneous fit is exact to
// 1e-6; computeHomography2 accumulates its least-squares sums in single
// precision, which bounds it near 1e-5.
TEST(ComputeHomography, ExactPairsGiveTheHomography) {
  for (const KnownH &k : knownHomographies()) {
    SCOPED_TRACE(k.name);
    RecordPool pool;
    const Points from = generalPoints();
    const FeatureList l1 = pool.points(from), l2 = pool.points(mapThrough(k.H, from));
    Matrix H1(3, 3, 0.0), H2(3, 3, 0.0), H4(3, 3, 0.0);
    ASSERT_TRUE(computeHomography(l1, l2, H1));
    ASSERT_TRUE(computeHomography2(l1, l2, H2));
    EXPECT_LT(relativeError(H1, k.H), 1e-6);
    EXPECT_LT(relativeError(H2, k.H), 3e-5);
    EXPECT_EQ(H1(3, 3), 1.0);
    EXPECT_EQ(H2(3, 3), 1.0);
    const FeatureList four1(l1.begin(), l1.begin() + 4), four2(l2.begin(), l2.begin() + 4);
    ASSERT_TRUE(computeHomography2(four1, four2, H4));
    EXPECT_LT(relativeError(H4, k.H), 3e-5);
  }
}

// Half-pixel noise moves the fitted mapping by little more than the noise.
TEST(ComputeHomography, SmallNoiseSmallError) {
  const Matrix truth = knownHomographies()[2].H;
  const Points from = generalPoints();
  Points to = mapThrough(truth, from);
  for (size_t i = 0; i < to.size(); i++) {
    to[i].first += (i % 3 == 0 ? 0.5 : -0.3);
    to[i].second += (i % 2 == 0 ? -0.4 : 0.5);
  }
  RecordPool pool;
  const FeatureList l1 = pool.points(from), l2 = pool.points(to);
  Matrix H1(3, 3, 0.0), H2(3, 3, 0.0);
  ASSERT_TRUE(computeHomography(l1, l2, H1));
  ASSERT_TRUE(computeHomography2(l1, l2, H2));
  const Points exact = mapThrough(truth, from), fit1 = mapThrough(H1, from),
               fit2 = mapThrough(H2, from);
  for (size_t i = 0; i < from.size(); i++) {
    EXPECT_LT(std::hypot(fit1[i].first - exact[i].first, fit1[i].second - exact[i].second), 1.0);
    EXPECT_LT(std::hypot(fit2[i].first - exact[i].first, fit2[i].second - exact[i].second), 1.0);
  }
}

// An exact affine relation: translation in column 3, a third row of a larger
// destination left alone.
TEST(ComputeAffine, ExactAffineMap) {
  const Matrix truth = matrix3({1.2, -0.3, 15, 0.4, 0.8, -7, 0, 0, 1});
  RecordPool pool;
  const Points from = generalPoints();
  const FeatureList l1 = pool.points(from), l2 = pool.points(mapThrough(truth, from));
  Matrix A(3, 3, 42.0);
  ASSERT_TRUE(computeAffine(l1, l2, A));
  Matrix top(2, 3), want(2, 3);
  for (int r = 1; r <= 2; r++)
    for (int c = 1; c <= 3; c++) {
      top(r, c) = A(r, c);
      want(r, c) = truth(r, c);
    }
  EXPECT_LT(relativeError(top, want), 1e-6);
  for (int c = 1; c <= 3; c++) EXPECT_EQ(A(3, c), 42.0);
}

// Two pinhole cameras in general position: every second point lies on the
// epipolar line of its first point.
TEST(ComputeEpipolarMatrix, ExactViewsGiveZeroResiduals) {
  const double f = 500, cx = 320, cy = 240;
  const double a = 0.12, b = 0.05;  // rotation about y, then about x
  const double R[3][3] = {{std::cos(a), 0, std::sin(a)},
                          {std::sin(b) * std::sin(a), std::cos(b), -std::sin(b) * std::cos(a)},
                          {-std::cos(b) * std::sin(a), std::sin(b), std::cos(b) * std::cos(a)}};
  const double t[3] = {-1.0, 0.3, 0.2};
  const double X[12][3] = {{-2, -1, 8}, {1.5, -1.2, 9},  {0.3, 0.8, 7},   {-1.1, 1.4, 10},
                           {2.2, 1.0, 8.5}, {-0.4, -0.3, 6}, {0.9, -0.6, 11}, {-1.8, 0.2, 7.5},
                           {1.2, 1.6, 9.5}, {-0.7, -1.5, 8.2}, {0.1, 0.05, 12}, {1.9, -0.2, 6.5}};
  Points p1, p2;
  for (const auto &x : X) {
    p1.push_back({f * x[0] / x[2] + cx, f * x[1] / x[2] + cy});
    double y[3];
    for (int r = 0; r < 3; r++) y[r] = R[r][0] * x[0] + R[r][1] * x[1] + R[r][2] * x[2] + t[r];
    p2.push_back({f * y[0] / y[2] + cx, f * y[1] / y[2] + cy});
  }
  RecordPool pool;
  const FeatureList l1 = pool.points(p1), l2 = pool.points(p2);
  Matrix F(3, 3, 0.0);
  ASSERT_TRUE(computeEpipolarMatrix(l1, l2, F));
  EXPECT_EQ(F(3, 3), 1.0);
  for (size_t i = 0; i < l1.size(); i++) {
    float dist;
    checkEpip(l1[i], l2[i], F, 1, dist);
    EXPECT_LT(dist, 1e-3) << "pair " << i;
  }
  // The same with a tenth of a pixel of noise: residuals stay below a pixel.
  Points noisy = p2;
  for (size_t i = 0; i < noisy.size(); i++) noisy[i].first += (i % 2 ? 0.1 : -0.1);
  const FeatureList l3 = pool.points(noisy);
  ASSERT_TRUE(computeEpipolarMatrix(l1, l3, F));
  for (size_t i = 0; i < l1.size(); i++) {
    float dist;
    checkEpip(l1[i], l3[i], F, 1, dist);
    EXPECT_LT(dist, 1.0) << "pair " << i;
  }
}

using Fit = std::function<bool(const FeatureList &, const FeatureList &, Matrix &)>;

// Too few pairs, a shorter second list, a non-finite coordinate and collinear
// points are refused with a message, and the output stays as it was.
TEST(GeometricFits, DegenerateInputIsRefusedAndOutputUnchanged) {
  struct FitCase {
    const char *name;
    Fit fit;
    size_t minimum;
  } fits[] = {{"computeHomography", computeHomography, 5},
              {"computeHomography2", computeHomography2, 4},
              {"computeAffine", computeAffine, 4},
              {"computeEpipolarMatrix", computeEpipolarMatrix, 8}};
  const Matrix H = knownHomographies()[1].H;
  for (const FitCase &f : fits) {
    SCOPED_TRACE(f.name);
    RecordPool pool;
    const Points from = generalPoints();
    const FeatureList l1 = pool.points(from), l2 = pool.points(mapThrough(H, from));
    Points line;
    for (int i = 0; i < 10; i++) line.push_back({10.0 + 30 * i, 20.0 + 15 * i});
    const FeatureList c1 = pool.points(line), c2 = pool.points(mapThrough(H, line));
    FeatureList bad2 = l2;
    bad2[3] = pool.make(NAN, 4);
    struct Case {
      const char *name;
      FeatureList a, b;
    } cases[] = {
        {"too few", FeatureList(l1.begin(), l1.begin() + f.minimum - 1),
         FeatureList(l2.begin(), l2.begin() + f.minimum - 1)},
        {"empty", {}, {}},
        {"second shorter", l1, FeatureList(l2.begin(), l2.end() - 1)},
        {"not finite", l1, bad2},
        {"collinear", c1, c2},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      Matrix out(3, 3, 7.0);
      ReportCapture capture;
      EXPECT_FALSE(f.fit(c.a, c.b, out));
      EXPECT_NE(capture.text().find(f.name), std::string::npos) << capture.text();
      EXPECT_EQ(out, Matrix(3, 3, 7.0));
    }
  }
}

// The fewest pairs each fit accepts are enough for exact data.
TEST(GeometricFits, MinimumPairsSuffice) {
  const Matrix H = knownHomographies()[0].H;
  RecordPool pool;
  const Points from = generalPoints();
  const FeatureList l1 = pool.points(from), l2 = pool.points(mapThrough(H, from));
  Matrix out(3, 3, 0.0);
  EXPECT_TRUE(computeHomography(FeatureList(l1.begin(), l1.begin() + 5), l2, out));
  EXPECT_TRUE(computeAffine(FeatureList(l1.begin(), l1.begin() + 4), l2, out));
}

}  // namespace
