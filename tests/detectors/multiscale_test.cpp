// Multi-scale and pyramid detectors, Laplacian scale selection and the
// pyramid affine adaptation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ImageContent/report.h"
#include "detectors/multiScale.h"
#include "detectors/pyramidAffine.h"
#include "detectors/pyramidScan.h"
#include "detectors/responses.h"
#include "tests/support/synthetic.h"

using namespace synthetic;

namespace {

// Runs f with standard output captured; returns the output.
template <class F>
std::string quietly(F f) {
  ReportCapture capture;
  f();
  return capture.text();
}

// Strongest record within radius of (x, y), or null.
const CornerDescriptor *strongestNear(const FeatureList &list, double x, double y,
                                      double radius) {
  const CornerDescriptor *best = nullptr;
  for (const CornerDescriptor *r : list)
    if (std::hypot(r->x - x, r->y - y) <= radius && (!best || r->cornerness > best->cornerness))
      best = r;
  return best;
}

// Axis ratio (larger over smaller singular value) and the direction in
// degrees of the major axis of the ellipse that the shape matrix makes of
// the unit circle.
void shapeAxes(const Corner *r, double &ratio, double &degrees) {
  const double a = r->mi11, b = r->mi12, c = r->mi21, d = r->mi22;
  const double p = a * a + b * b, q = a * c + b * d, s = c * c + d * d;  // M M^T
  const double half = 0.5 * (p + s), disc = std::sqrt(std::max(0.0, half * half - (p * s - q * q)));
  ratio = std::sqrt((half + disc) / (half - disc));
  degrees = 0.5 * std::atan2(2 * q, p - s) * 180 / M_PI;
}

// Difference of two axis directions in degrees, modulo 180.
double axisDiff(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 180.0);
  return std::min(d, 180 - d);
}

}  // namespace

TEST(ScaleList, GeometricScalesBelowTheLimit) {
  const std::vector<float> s = scaleList(1, 30, 1.4f);
  ASSERT_EQ(s.size(), 11u);
  EXPECT_EQ(s[0], 1.0f);
  EXPECT_FLOAT_EQ(s[1], 1.4f);
  EXPECT_FLOAT_EQ(s[2], 1.96f);
  EXPECT_NEAR(s[10], std::pow(1.4, 10), 1e-3);
  EXPECT_LT(s[10] * 1.4f, 30 * 1.4f);
  EXPECT_TRUE(scaleList(1, 30, 1.0f).empty());  // a step of 1 would never end
  EXPECT_TRUE(scaleList(1, 30, NAN).empty());
  EXPECT_TRUE(scaleList(2, 2, 1.2f).empty());
}

TEST(MultiScale, HarrisAndHessianOverTheScaleList) {
  Image im = constant(120, 120, 40);
  fillRect(im.get(), 0, 0, 60, 60, 200);
  fillRect(im.get(), 60, 60, 120, 120, 200);
  addBlob(im.get(), 30, 90, 3, 3, 0, 120);
  FeatureList har, hes;
  const std::string out = quietly([&] { multi_harris(im.get(), har, 1000, 1, 4, 1.4f); });
  EXPECT_NE(out.find("\rscale 1   "), std::string::npos);
  EXPECT_NE(out.find("\rscale 1.96   "), std::string::npos);
  // One junction point per scale at the meeting of the quadrants.
  int atJunction = 0;
  for (const CornerDescriptor *r : har) {
    EXPECT_EQ(r->point_type, 1);
    if (std::hypot(r->x - 59.5, r->y - 59.5) <= 1) atJunction++;
  }
  EXPECT_EQ(atJunction, 4);  // scales 1, 1.4, 1.96, 2.744
  quietly([&] { multi_hessian(im.get(), hes, 100, 2, 5, 1.2f); });
  int atBlob = 0;
  for (const CornerDescriptor *r : hes) {
    EXPECT_EQ(r->point_type, 2);
    if (r->x == 30 && r->y == 90) atBlob++;
  }
  EXPECT_EQ(atBlob, 6);  // scales 2, 2.4, 2.88, 3.456, 4.1472, 4.97664
  clear(har);
  clear(hes);
}

TEST(MultiScale, MaskRestrictsHarrisPoints) {
  Image im = constant(100, 100, 40);
  fillRect(im.get(), 0, 0, 50, 50, 200);
  fillRect(im.get(), 50, 50, 100, 100, 200);
  Image wrong = constant(100, 99, 1);
  FeatureList list;
  EXPECT_EQ(quietly([&] { multi_harris_mask(im.get(), wrong.get(), list, 1000, 1, 3, 1.4f); }),
            "mask and image size are different in multi_harris_mask\n");
  EXPECT_TRUE(list.empty());
  Image mask = constant(100, 100, 0);
  fillRect(mask.get(), 45, 45, 55, 55, 1);
  quietly([&] { multi_harris_mask(im.get(), mask.get(), list, 1000, 1, 3, 1.4f); });
  ASSERT_FALSE(list.empty());
  for (const CornerDescriptor *r : list) {
    EXPECT_GT(mask->fel[(int)r->y][(int)r->x], 0.0f);
    EXPECT_LE(std::hypot(r->x - 49.5, r->y - 49.5), 1.0);
  }
  clear(list);
}

// Laplacian "levels": constant images with the given values, factors 1.2^k.
struct LapStack {
  std::vector<Image> owned;
  std::vector<ImageContent *> images;
  std::vector<float> factors;
  explicit LapStack(const std::vector<float> &values, int side = 40) {
    float f = 1;
    for (float v : values) {
      owned.push_back(constant(side, side, v));
      images.push_back(owned.back().get());
      factors.push_back(f);
      f *= 1.2f;
    }
  }
};

TEST(LaplacianScale, ExtremumAcrossLevels) {
  struct Case {
    std::vector<float> values;
    unsigned level;
    int expected;
  } cases[] = {
      {{0, 5, 10, 20, 30, 20, 10, 5, 0}, 4, 4},        // maximum at level 4
      {{0, 5, 10, 20, 30, 20, 10, 5, 0}, 2, 4},        // found looking ahead
      {{0, 5, 10, 20, 30, 20, 10, 5, 0}, 6, -1},       // starts after the peak
      {{0, -5, -10, -20, -30, -20, -10, -5, 0}, 4, 4},  // minimum
      {{0, 2, 4, 6, 10, 6, 4, 2, 0}, 4, -1},           // peak of 10 is too weak
      {{0, -2, -4, -6, -10, -6, -4, -2, 0}, 4, -1},    // trough of -10 too
      {{0, 10, 20, 30, 40, 50, 60, 70, 80}, 4, -1},    // monotonic: no extremum
      {{0, 20, 30, 20, 10, 5, 0, 0, 0}, 1, 2},         // level - back below 2 starts at 2
  };
  for (const Case &c : cases) {
    LapStack lap(c.values);
    float scale = -7;
    const int k = getLapMax(lap.images, lap.factors, c.level, 1, 7, 16, 16, scale);
    EXPECT_EQ(k, c.expected) << "level " << c.level << " values from " << c.values[1];
    if (k < 0) EXPECT_EQ(scale, -7.0f);
    else EXPECT_FLOAT_EQ(scale, lap.factors[k]);  // symmetric peak: no offset
  }
}

TEST(LaplacianScale, InterpolatesTheScaleFactor) {
  LapStack lap({0, 5, 10, 20, 30, 24, 10, 5, 0});
  float scale = 0;
  ASSERT_EQ(getLapMax(lap.images, lap.factors, 4, 1, 7, 16, 16, scale), 4);
  // d = 0.5 (20 - 24) / (20 + 24 - 60) = 0.125 toward level 5.
  EXPECT_NEAR(scale, lap.factors[4] + 0.125 * (lap.factors[5] - lap.factors[4]), 1e-5);
}

TEST(LaplacianScale, LevelsWhereThePointIsNearTheBorderAreSkipped) {
  // At x = y = 8 the point is more than 5 level pixels inside levels 0 to 2
  // only (8 / 1.728 < 5): the peak at level 4 is never seen.
  LapStack lap({0, 5, 10, 20, 30, 20, 10, 5, 0});
  float scale = 0;
  EXPECT_EQ(getLapMax(lap.images, lap.factors, 4, 1, 7, 8, 8, scale), -1);
  EXPECT_EQ(getLapMax(lap.images, lap.factors, 4, 1, 7, 30, 30, scale), 4);
}

TEST(InvSqrRoot, NormalisedInverseSquareRoot) {
  float a = 2, b = 0, c = 2, e1 = -1, e2 = -1;
  ASSERT_TRUE(invSqrRoot(a, b, c, e1, e2));  // isotropic: the identity
  EXPECT_EQ(a, 1.0f);
  EXPECT_EQ(b, 0.0f);
  EXPECT_EQ(c, 1.0f);
  EXPECT_EQ(e1, 1.0f);
  EXPECT_EQ(e2, 1.0f);

  a = 4, b = 0, c = 1;
  ASSERT_TRUE(invSqrRoot(a, b, c, e1, e2));
  EXPECT_NEAR(a, std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(c, std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(b, 0, 1e-7);
  EXPECT_NEAR(e1 * e2, 1, 1e-6);
  EXPECT_LT(e1, e2);

  // A rotated matrix: the result N is symmetric, det 1, and N A N is isotropic.
  const double A[3] = {5, 2, 3};
  a = (float)A[0], b = (float)A[1], c = (float)A[2];
  ASSERT_TRUE(invSqrRoot(a, b, c, e1, e2));
  EXPECT_NEAR(a * c - b * b, 1, 1e-5);
  const double n11 = a, n12 = b, n22 = c;
  const double t11 = A[0] * n11 + A[1] * n12, t12 = A[0] * n12 + A[1] * n22;
  const double t21 = A[1] * n11 + A[2] * n12, t22 = A[1] * n12 + A[2] * n22;
  const double r11 = n11 * t11 + n12 * t21, r12 = n11 * t12 + n12 * t22,
               r22 = n12 * t12 + n22 * t22;
  EXPECT_NEAR(r12, 0, 1e-5);
  EXPECT_NEAR(r11, r22, 1e-5);
}

TEST(InvSqrRoot, RejectsMatricesWithoutAnInverseRoot) {
  struct Case {
    float a, b, c;
    const char *printed;
  } cases[] = {
      {1, 0, -1, "errors\n"},  // negative eigenvalue
      {1, 2, 1, "errors\n"},   // eigenvalues 3 and -1
      {1, 0, 0, ""},           // singular
      {0, 0, 0, ""},           // flat region
      {-2, 0, -2, ""},         // isotropic but negative
      {NAN, 0, 1, ""},
      {1, INFINITY, 1, ""},
  };
  for (const Case &c : cases) {
    float a = c.a, b = c.b, cc = c.c, e1 = 7, e2 = 7;
    bool ok = true;
    EXPECT_EQ(quietly([&] { ok = invSqrRoot(a, b, cc, e1, e2); }), c.printed) << c.a << " " << c.b;
    EXPECT_FALSE(ok);
    EXPECT_TRUE((std::isnan(c.a) && std::isnan(a)) || a == c.a);
    EXPECT_EQ(cc, c.c);
    EXPECT_EQ(e1, 7.0f);
  }
}

TEST(Eigen, RealAndComplexEigenvalues) {
  float l1, l2;
  getEigen(3, 1, 1, 3, l1, l2);
  EXPECT_FLOAT_EQ(l1, 4);
  EXPECT_FLOAT_EQ(l2, 2);
  getEigen(0, -1, 1, 0, l1, l2);  // a rotation: complex eigenvalues
  EXPECT_EQ(l1, 1.0f);
  EXPECT_EQ(l2, 100.0f);
}

TEST(SecondMoments, PatchWithHorizontalGradient) {
  Image p = constant(19, 19, 0);
  for (int r = 0; r < 19; r++)
    for (int c = 0; c < 19; c++) p->fel[r][c] = 3.0f * c;
  float xx = 0, xy = 0, yy = 0;
  getMi(p.get(), xx, xy, yy, 9, 9);
  EXPECT_GT(xx, 5.0f);  // central columns: (3 x 0.9958)^2 = 8.9, less near the border
  EXPECT_LT(xx, 9.0f);
  EXPECT_NEAR(xy, 0, 1e-4);
  EXPECT_NEAR(yy, 0, 1e-4);
}

TEST(Pyramid, TinyImagesFindNothing) {
  for (int side : {4, 12, 14}) {
    Image im = constant(side, side, 10);
    addBlob(im.get(), side / 2.0f, side / 2.0f, 1.5f, 1.5f, 0, 100);
    FeatureList list;
    const std::string out = quietly([&] {
      multi_scale_hes(im.get(), list, 1, 1.2f, 16);
      multi_scale_har(im.get(), list, 1, 1.1f, 16);
    });
    EXPECT_TRUE(list.empty()) << side;
    clear(list);
  }
  Image im = constant(12, 12, 10);
  FeatureList list;
  EXPECT_EQ(quietly([&] { multi_scale_hes(im.get(), list, 1, 1.2f, 0); }),
            "cgood 0 cbad 0 all 0\ncor nb 0\n");
  // A step that never shrinks the image is refused.
  EXPECT_EQ(quietly([&] { multi_scale_hes(im.get(), list, 1, 1.0f, 0); }), "");
}

TEST(Pyramid, DuplicatesAcrossLevelsKeepTheStronger) {
  // Candidates at level 2 (12, 12) and level 3 (10, 10) map to the same image
  // point 17.28 and get the same Laplacian level 4.
  const std::vector<float> lapValues = {0, 5, 10, 20, 30, 20, 10, 5, 0};
  struct Case {
    float first, second;
    int survivorLevel;
  } cases[] = {{9, 8, 2}, {8, 9, 3}, {8, 8, 3}};  // equal: the first examined goes
  for (const Case &c : cases) {
    LapStack lap(lapValues);
    std::vector<Image> owned;
    std::vector<ImageContent *> responses;
    for (size_t k = 0; k < lapValues.size(); k++) {
      owned.push_back(constant(40, 40, 0));
      responses.push_back(owned.back().get());
    }
    fillRect(responses[2], 11, 11, 14, 14, 1);
    responses[2]->fel[12][12] = c.first;
    fillRect(responses[3], 9, 9, 12, 12, 1);
    responses[3]->fel[10][10] = c.second;
    FeatureList list;
    const std::string out = quietly([&] {
      harris_lap(responses, responses, responses, responses, lap.images, lap.factors, list, 1, 2);
    });
    EXPECT_EQ(out, "cgood 2 cbad 0 all 2\n");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->pyrLevel, c.survivorLevel);
    EXPECT_EQ(list[0]->lapLevel, 4);
    EXPECT_FLOAT_EQ(list[0]->cornerScale, 3 * lap.factors[4]);
    EXPECT_FLOAT_EQ(list[0]->doubleScale, 2 * lap.factors[4]);
    EXPECT_EQ(list[0]->point_type, 2);
    EXPECT_EQ(list[0]->mi12, 0.0f);
    clear(list);
  }
}

// The scan takes each level's Laplacian samples whenever they come: three
// levels late (as the pyramid detectors make them) or all at the end in
// reverse order, every candidate gets what getLapMax finds on the whole
// stack, also where the smaller levels leave a point out near their border.
TEST(Pyramid, LateLaplacianSamplesGiveTheWholeStacksPeaks) {
  const size_t n = 12;
  std::vector<Image> owned;
  std::vector<ImageContent *> laps, responses;
  std::vector<float> factors;
  std::vector<LevelSize> sizes;
  float f = 1;
  for (size_t k = 0; k < n; k++) {
    const int side = (int)std::lround(90 / f);
    // Profiles across levels that peak at different levels in different
    // places, with both signs.
    owned.push_back(fromFunction(side, side, [k, f](int x, int y) {
      return 60 * std::sin(0.7 * k + 0.05 * x * f) + 0.3 * y * f - 12;
    }));
    laps.push_back(owned.back().get());
    sizes.push_back({(uint)side, (uint)side, true});
    // Isolated response peaks every 4 pixels on a background of 1.
    owned.push_back(constant(side, side, 1));
    responses.push_back(owned.back().get());
    for (int r = 5; r + 5 < side; r += 4)
      for (int c = 5; c + 5 < side; c += 4) responses.back()->fel[r][c] = (float)(10 + r + 2 * c);
    factors.push_back(f);
    f *= 1.2f;
  }
  // What the whole stack gives, candidate by candidate in scan order.
  long good = 0, bad = 0;
  for (size_t p = 2; p + 2 <= n; p++)
    for (int r = 5; r + 5 < (int)responses[p]->y(); r += 4)
      for (int c = 5; c + 5 < (int)responses[p]->x(); c += 4) {
        float s = 0;
        const int k = getLapMax(laps, factors, (unsigned)p, 1, 7, c * factors[p], r * factors[p], s);
        (k >= 1 && k + 1 < (int)n ? good : bad)++;
      }
  ASSERT_GT(good, 20);
  ASSERT_GT(bad, 20);
  const std::string counts = "cgood " + std::to_string(good) + " cbad " + std::to_string(bad) +
                             " all " + std::to_string(good + bad) + "\n";
  for (bool late : {true, false}) {
    SCOPED_TRACE(late ? "sampled three levels late" : "sampled at the end, last level first");
    PyramidScan scan(sizes, factors, n, 1, 2);
    FeatureList list;
    const std::string out = quietly([&] {
      for (size_t k = 0; k < n; k++) {
        if (scan.scans(k)) scan.collect(k, responses[k], nullptr, nullptr, nullptr);
        if (late && k >= kLaplacianLag) scan.sample(k - kLaplacianLag, laps[k - kLaplacianLag]);
      }
      for (size_t j = n; j-- > (late ? n - kLaplacianLag : 0);) scan.sample(j, laps[j]);
      scan.finish(list);
    });
    EXPECT_EQ(out, counts);
    ASSERT_FALSE(list.empty());
    for (const CornerDescriptor *r : list) {
      float s = 0;
      const int k = getLapMax(laps, factors, (unsigned)r->pyrLevel, 1, 7, r->x, r->y, s);
      ASSERT_EQ(r->lapLevel, k) << r->x << " " << r->y << " level " << r->pyrLevel;
      ASSERT_EQ(r->cornerScale, 3 * s);
      ASSERT_EQ(r->point_type, 2);
    }
    clear(list);
  }
}

// The Harris response made a row at a time from the smoothed moments gives
// the candidates, values and shapes of the response plane.
TEST(Pyramid, HarrisResponseRowsGiveTheResponsePlanesCandidates) {
  Image im = constant(120, 150, 40);
  addBlob(im.get(), 40.3f, 50.6f, 6, 3, 0.5f, 150);
  addBlob(im.get(), 100, 70, 4, 4, 0, -90);
  fillRect(im.get(), 60, 10, 90, 30, 200);
  const uint h = im->y(), w = im->x();
  Image response = constant(h, w, 0), xx = constant(h, w, 0), xy = constant(h, w, 0),
        yy = constant(h, w, 0);
  harris(im.get(), response.get(), xx.get(), xy.get(), yy.get());
  const std::vector<float> factors = {1, 1.1f, 1.21f, 1.331f, 1.4641f, 1.61051f};
  std::vector<LevelSize> sizes(factors.size(), LevelSize{w, h, true});
  Image lap = fromFunction(h, w, [](int x, int y) { return 30 * std::sin(0.1 * x) * std::cos(0.07 * y); });
  std::string printed[2];
  std::vector<float> records[2];
  for (int rows = 0; rows < 2; rows++) {
    PyramidScan scan(sizes, factors, factors.size(), 10, 1);
    FeatureList list;
    printed[rows] = quietly([&] {
      if (rows) scan.collectHarris(2, xx.get(), xy.get(), yy.get());
      else scan.collect(2, response.get(), xx.get(), xy.get(), yy.get());
      for (size_t j = 0; j < factors.size(); j++) scan.sample(j, lap.get());
      scan.finish(list);
    });
    for (const CornerDescriptor *r : list)
      records[rows].insert(records[rows].end(), {r->x, r->y, r->cornerness, r->cornerScale,
                                                 r->mi11, r->mi12, r->mi22});
    clear(list);
  }
  EXPECT_NE(printed[0], "cgood 0 cbad 0 all 0\n");
  EXPECT_EQ(printed[1], printed[0]);
  EXPECT_FALSE(records[0].empty());
  EXPECT_EQ(records[1], records[0]);
}

TEST(HessianLaplace, BlobsFoundAtScalesProportionalToTheirSize) {
  const float cx = 100.3f, cy = 99.6f;
  struct Pair {
    float sigma;
    double positionTolerance;
  } pairs[][2] = {{{3, 1}, {6, 1}}, {{4, 1}, {8, 1}}, {{6, 1}, {12, 2.5}}};
  for (const auto &pair : pairs) {
    float scales[2];
    for (int k = 0; k < 2; k++) {
      Image im = constant(200, 200, 50);
      addBlob(im.get(), cx, cy, pair[k].sigma, pair[k].sigma, 0, 150);
      FeatureList list;
      quietly([&] { multi_scale_hes(im.get(), list, 100, 1.2f, 0); });
      const CornerDescriptor *best = strongestNear(list, cx, cy, 5);
      ASSERT_NE(best, nullptr) << pair[k].sigma;
      // The nearest region lies on the blob within the tolerance.
      double nearest = 1e9;
      for (const CornerDescriptor *r : list) nearest = std::min(nearest, (double)std::hypot(r->x - cx, r->y - cy));
      EXPECT_LE(nearest, pair[k].positionTolerance) << pair[k].sigma;
      EXPECT_EQ(best->point_type, 2);
      EXPECT_EQ(best->mi11, 1.0f);
      scales[k] = best->cornerScale;
      clear(list);
    }
    // Doubling the blob doubles the selected scale within one scale step.
    EXPECT_GT(scales[1] / scales[0], 2 / 1.2) << pair[0].sigma;
    EXPECT_LT(scales[1] / scales[0], 2 * 1.2) << pair[0].sigma;
  }
}

TEST(HessianAffine, EllipticalBlobsGiveTheirShape) {
  const float cx = 100.3f, cy = 99.6f;
  for (double theta : {0.0, 30.0, 75.0, 120.0, 160.0}) {
    Image im = constant(200, 200, 50);
    addBlob(im.get(), cx, cy, 8, 4, (float)(theta * M_PI / 180), 150);
    FeatureList list;
    quietly([&] { multi_scale_hes(im.get(), list, 100, 1.2f, 16); });
    int central = 0;
    for (const CornerDescriptor *r : list) {
      if (std::hypot(r->x - cx, r->y - cy) > 2) continue;
      central++;
      double ratio, axis;
      shapeAxes(r, ratio, axis);
      EXPECT_NEAR(ratio, 2.0, 0.2) << theta;
      EXPECT_LE(axisDiff(axis, theta), 5.0) << theta;
      EXPECT_NEAR(r->mi11 * r->mi22 - r->mi12 * r->mi21, 1.0, 0.02);
      EXPECT_GE(r->featureA, r->featureB);
      EXPECT_NEAR(r->featureA / r->featureB, ratio, 0.05 * ratio);
    }
    EXPECT_GE(central, 1) << theta;
    clear(list);
  }
}

TEST(HarrisAffine, ElongatedBlobShapesFollowItsAxis) {
  const float cx = 100.3f, cy = 99.6f;
  for (double theta : {0.0, 30.0, 120.0}) {
    Image im = constant(200, 200, 50);
    addBlob(im.get(), cx, cy, 8, 4, (float)(theta * M_PI / 180), 150);
    FeatureList list, lap;
    quietly([&] {
      multi_scale_har(im.get(), list, 100, 1.1f, 16);
      multi_scale_har(im.get(), lap, 100, 1.1f, 0);
    });
    ASSERT_FALSE(list.empty()) << theta;
    for (const CornerDescriptor *r : list) {
      double ratio, axis;
      shapeAxes(r, ratio, axis);
      EXPECT_GT(ratio, 1.4) << theta;
      EXPECT_LE(axisDiff(axis, theta), 5.0) << theta;
      EXPECT_EQ(r->point_type, 1);
      EXPECT_LE(std::hypot(r->x - cx, r->y - cy), 12.0);
    }
    // Harris-Laplace: the same points, circular, point type 0.
    ASSERT_FALSE(lap.empty());
    for (const CornerDescriptor *r : lap) {
      EXPECT_EQ(r->point_type, 0);
      EXPECT_EQ(r->mi11, 1.0f);
      EXPECT_EQ(r->mi12, 0.0f);
    }
    clear(list);
    clear(lap);
  }
}

TEST(PyramidAffine, RegionOutsideItsLevelFails) {
  Image level = constant(40, 40, 0);
  std::vector<ImageContent *> levels = {level.get()};
  CornerDescriptor rec(20.0f, 20.0f, 1.0f, 3.0f);
  rec.initd();
  rec.pyrLevel = 0;
  // A flat level has no second-moment matrix: the adaptation fails.
  EXPECT_EQ(fastfindAffineRegion(levels, levels, {1.0f}, &rec, 16), 0);
  EXPECT_EQ(rec.mi11, 1.0f);
  rec.pyrLevel = 3;  // no such level
  EXPECT_EQ(fastfindAffineRegion(levels, levels, {1.0f}, &rec, 16), 0);
  FeatureList list = {new CornerDescriptor(20.0f, 20.0f, 1.0f, 3.0f)};
  list[0]->initd();
  findAffineRegion(levels, levels, {1.0f}, list, 16);
  EXPECT_TRUE(list.empty());
}
