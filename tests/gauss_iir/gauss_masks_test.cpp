// Sampled Gaussian masks, their cache and the point filters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ImageContent/report.h"
#include "ImageContent/vectorPaths.h"
#include "filter_test_images.h"
#include "gauss_iir/gauss_masks.h"
#include "gauss_iir/recursive_gauss.h"

namespace {

using namespace gauss_masks;

// initGauss sets size to 3 sigma rounded half to even. For example, 1.5 gives 4.5, rounded to 4;
// 2.5 gives 7.5, rounded to 8; 0.5 gives 2; and 0.1 gives 0.3, rounded to 0.
TEST(GaussMasks, SizeIsThreeSigmaRoundedHalfToEven) {
  const struct {
    float scale;
    int size;
  } cases[] = {{1.5f, 4}, {2.5f, 8}, {2.0f, 6}, {1.0f, 3}, {0.5f, 2}, {0.1f, 0}};
  for (const auto &t : cases) {
    initGauss(t.scale);
    EXPECT_EQ(size, t.size) << "scale " << t.scale;
    // Every case, size 0 included, must leave a table in place.
    ASSERT_NE(table_exp, nullptr);
  }
}

TEST(GaussMasks, ProfileTotalAndFirstDerivativeNormalisation) {
  // Scale 2 gives size 6, so table_exp runs from index 0 to 12 with its centre at [6][6].
  initGauss(2.0f);
  ASSERT_EQ(size, 6);
  // Samples of exp(-k^2 / 8), the unnormalised Gaussian for sigma 2. For example, k = 2 gives
  // exp(-0.5) = 0.60653.
  const double profile[] = {1, 0.8825, 0.60653, 0.32469, 0.13567, 0.04612, 0.01111};
  for (int k = 0; k <= 6; k++) {
    EXPECT_NEAR(table_exp[6][6 + k], profile[k], 6e-5) << "offset " << k;
    EXPECT_EQ(table_exp[6][6 - k], table_exp[6][6 + k]);
    // The mask is symmetric about its centre and is the same along its middle row and middle
    // column.
    EXPECT_EQ(table_exp[6 + k][6], table_exp[6][6 + k]);
  }
  EXPECT_EQ(table_exp[2][9], table_exp[6][2] * table_exp[6][9]);  // G(r, c) = g(|r|) g(|c|)
  // The total is close to 2 pi sigma^2 = 25.13 for sigma 2.
  EXPECT_NEAR(total, 25.13, 0.01);

  const struct {
    float scale;
    double sumX;
  } sums[] = {{1.0f, 0.911}, {2.0f, 0.977}, {3.0f, 0.989}};
  for (const auto &t : sums) {
    // sum_x rises towards 1 as the scale grows: 0.911 at scale 1, 0.977 at 2 and 0.989 at 3.
    initGaussX(t.scale);
    EXPECT_NEAR(sum_x, t.sumX, 1e-3) << "scale " << t.scale;
  }
}

TEST(GaussMasks, DerivativeMasksFollowTheirFactors) {
  const float s = 1.5f;
  initGaussX(s);
  initGaussXX(s);
  initGaussXY(s);
  initGaussLap(s);
  initGaussXXXY(s);
  // Scale 1.5 gives size 4, so offsets run from -4 to 4 and s2 = 2.25.
  const int n = size;
  const double s2 = (double)s * s;
  for (int r = -n; r <= n; r++)
    for (int c = -n; c <= n; c++) {
      const double g = table_exp[n + r][n + c];
      // c is the column (x) offset and r is the row (y) offset. Each mask is a polynomial factor
      // times the Gaussian sample g.
      ASSERT_NEAR(table_exp_x[n + r][n + c], -c / s2 * g, 1e-7);
      ASSERT_NEAR(table_exp_xx[n + r][n + c], (c * c / s2 - 1) / s2 * g, 1e-7);
      ASSERT_NEAR(table_exp_xy[n + r][n + c], r * c / (s2 * s2) * g, 1e-7);
      // The Laplacian mask is exactly the xx mask plus its transpose.
      ASSERT_EQ(table_exp_lap[n + r][n + c], table_exp_xx[n + r][n + c] + table_exp_xx[n + c][n + r]);
      ASSERT_NEAR(table_exp_xxxy[n + r][n + c], (c * c * c * r / (s2 * s2 * s2 * s2) - 3.0 * c * r / (s2 * s2 * s2)) * g, 1e-7);
    }
}

// Point responses at the centre of 61 x 61 images of polynomials around it.
struct PointCase {
  const char *what;
  float (*response)(int, int, ImageContent *, float);
  double (*image)(double x, double y);
  double expected, tolerance;
};

// The masks stop at 3 sigma with the tail folded inside, so the third and
// fourth orders come out well below the ideal 1 (values checked against a
// direct evaluation of the mask formulas).
TEST(PointFilters, ResponsesToPolynomialsAtScale2) {
  const PointCase cases[] = {
      {"smoothf of constant", smoothf, [](double, double) { return 3.0; }, 3.0, 1e-5},
      {"dXf of x ramp (negated)", dXf, [](double x, double) { return x; }, -1.016, 1e-3},
      {"dYf of y ramp (negated)", dYf, [](double, double y) { return y; }, -1.016, 1e-3},
      {"dXXf of x parabola", dXXf, [](double x, double) { return x * x / 2; }, 0.935, 1e-3},
      {"dYYf of y parabola", dYYf, [](double, double y) { return y * y / 2; }, 0.935, 1e-3},
      {"dXYf of saddle", dXYf, [](double x, double y) { return x * y; }, 0.9, 0.15},
      {"dXX_YYf of paraboloid", dXX_YYf, [](double x, double y) { return (x * x + y * y) / 2; }, 1.86, 5e-3},
      {"dXXXf of x cubic (negated)", dXXXf, [](double x, double) { return x * x * x / 6; }, -0.71994, 1e-4},
      {"dYYYf of y cubic (negated)", dYYYf, [](double, double y) { return y * y * y / 6; }, -0.71994, 1e-4},
      {"dXXYf (negated)", dXXYf, [](double x, double y) { return x * x * y / 2; }, -1.0, 0.2},
      {"dXYYf (negated)", dXYYf, [](double x, double y) { return x * y * y / 2; }, -1.0, 0.2},
      {"dXXXXf of x quartic", dXXXXf, [](double x, double) { return x * x * x * x / 24; }, 0.23765, 1e-4},
      {"dYYYYf of y quartic", dYYYYf, [](double, double y) { return y * y * y * y / 24; }, 0.23765, 1e-4},
      {"dXXXYf", dXXXYf, [](double x, double y) { return x * x * x * y / 6; }, 0.71478, 1e-4},
      {"dXYYYf", dXYYYf, [](double x, double y) { return x * y * y * y / 6; }, 0.71478, 1e-4},
      {"dXXYYf", dXXYYf, [](double x, double y) { return x * x * y * y / 4; }, 1.0, 0.2},
      {"dXf of y ramp", dXf, [](double, double y) { return y; }, 0.0, 1e-6},
      {"dXXXf of y cubic", dXXXf, [](double, double y) { return y * y * y; }, 0.0, 1e-4},
  };
  for (const PointCase &t : cases) {
    SCOPED_TRACE(t.what);
    // Coordinates are shifted so that each polynomial's origin is the centre pixel (30, 30). At
    // scale 2 the window reaches 6 pixels either side.
    ImagePtr in =
        synthetic::fromFunction(61, 61, [&](int x, int y) { return t.image(x - 30, y - 30); });
    EXPECT_NEAR(t.response(30, 30, in.get(), 2.0f), t.expected, t.tolerance);
  }
}

TEST(PointFilters, YFiltersAreTheXFiltersOfTheTransposedImage) {
  ImagePtr in = makeNoiseImage(40, 37, 21);
  ImagePtr t = transposed(*in);
  const struct {
    float (*y)(int, int, ImageContent *, float);
    float (*x)(int, int, ImageContent *, float);
  } pairs[] = {{dYf, dXf}, {dYYf, dXXf}, {dYYYf, dXXXf}, {dXYYf, dXXYf}, {dYYYYf, dXXXXf}, {dXYYYf, dXXXYf}};
  for (const auto &p : pairs)
    for (float scale : {1.0f, 1.7f, 3.0f}) {
      // Pixel (15, 19) of the image is pixel (19, 15) of its transpose, and the two results must
      // be exactly equal.
      EXPECT_EQ(p.y(15, 19, in.get(), scale), p.x(19, 15, t.get(), scale));
    }
  // dYf of I = y equals dXf of I = x.
  ImagePtr rampY = synthetic::fromFunction(30, 30, [](int, int y) { return y; });
  ImagePtr rampX = synthetic::fromFunction(30, 30, [](int x, int) { return x; });
  EXPECT_EQ(dYf(14, 14, rampY.get(), 2.0f), dXf(14, 14, rampX.get(), 2.0f));
}

TEST(PointFilters, WindowMustLieInsideTheImage) {
  ImagePtr in = synthetic::constant(20, 25, 4.0f);
  const float scale = 2.0f;  // n = 6
  // With n = 6 the window fits when x - 6 >= 0, x + 6 <= 24, y - 6 >= 0 and y + 6 <= 19, so (18,
  // 13) is the last fitting corner.
  EXPECT_NEAR(smoothf(6, 6, in.get(), scale), 4.0f, 1e-5);
  EXPECT_NEAR(smoothf(18, 13, in.get(), scale), 4.0f, 1e-5);
  // Each of these four calls breaks one bound by a single pixel: x = 5, y = 5, x + 6 = 25 and y +
  // 6 = 20.
  EXPECT_EQ(smoothf(5, 10, in.get(), scale), 0.0f);
  EXPECT_EQ(smoothf(10, 5, in.get(), scale), 0.0f);
  EXPECT_EQ(smoothf(19, 10, in.get(), scale), 0.0f);
  EXPECT_EQ(smoothf(10, 14, in.get(), scale), 0.0f);
  EXPECT_EQ(dXX_YYf(-3, -3, in.get(), scale), 0.0f);
  EXPECT_EQ(dXf(10, 10, in.get(), 10.0f), 0.0f);  // mask bigger than the image
  ImageContent tiny(1, 1);
  tiny.fel[0][0] = 2.0f;
  EXPECT_NEAR(smoothf(0, 0, &tiny, 0.1f), 2.0f, 1e-6);  // n = 0: a single tap
  // Scale 1 gives n = 3, whose 7 x 7 window cannot fit a 1 x 1 image.
  EXPECT_EQ(smoothf(0, 0, &tiny, 1.0f), 0.0f);
  EXPECT_EQ(dXf(0, 0, nullptr, 1.0f), 0.0f);
  // Zero, negative, NaN, infinite and huge scales must give 0 from the point filters and leave no
  // mask.
  for (float bad : {0.0f, -2.0f, NAN, INFINITY, 1e7f}) {
    EXPECT_EQ(dXXf(10, 10, in.get(), bad), 0.0f) << bad;
    initGauss(bad);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(table_exp, nullptr);
    EXPECT_EQ(convolution(10, 10, in.get(), table_exp), 0.0f);
  }
}

TEST(PointFilters, MasksAreCachedPerScale) {
  ImagePtr in = makeNoiseImage(50, 50, 8);
  const float a = 2.125f, b = 3.125f;  // scales no other test uses
  // Counters of mask builds, read before and after so that only this test's builds are counted.
  const unsigned long gaussBefore = gaussBuildCount(), derivativesBefore = derivativeBuildCount();
  const float first = dXXf(25, 25, in.get(), a);
  EXPECT_EQ(dXXf(25, 25, in.get(), a), first);
  // Two calls at one scale must build the Gaussian masks and the derivative masks once each.
  EXPECT_EQ(gaussBuildCount() - gaussBefore, 1u);
  EXPECT_EQ(derivativeBuildCount() - derivativesBefore, 1u);
  // b = 3.125 gives 9.375, rounded to size 9, while a = 2.125 gives size 6.
  const float other = dXXf(25, 25, in.get(), b);
  EXPECT_EQ(dXXf(25, 25, in.get(), a), first);  // back to the first scale: from the cache
  EXPECT_EQ(dXXf(25, 25, in.get(), b), other);
  // Switching to b and back to a costs only two builds in total, so the return to a came from the
  // cache.
  EXPECT_EQ(gaussBuildCount() - gaussBefore, 2u);
  EXPECT_EQ(derivativeBuildCount() - derivativesBefore, 2u);
  EXPECT_EQ(size, 9);  // the state follows the scale just requested

  // A fourth-order y response after an x response at another scale uses a
  // mask of its own scale.
  ImagePtr t = transposed(*in);
  const float expected = dXXXXf(25, 25, t.get(), a);
  dXXXXf(25, 25, in.get(), b);
  // The y response at scale a must use a's masks even though the last request was for b, and it
  // must match the x response of the transpose.
  EXPECT_EQ(dYYYYf(25, 25, in.get(), a), expected);

  // Sweeping through many scales gives the same values as fresh masks.
  for (int i = 0; i < 20; i++) dXf(25, 25, in.get(), 1.0f + 0.05f * i);
  // After twenty more scales, from 1.0 to 1.95, the response at a is still exact.
  EXPECT_EQ(dXXf(25, 25, in.get(), a), first);
}

// The interleaved form gives smoothf3's values bit for bit, scalar and
// vector, and declines where smoothf3's window does not fit.
TEST(PointFilters, SmoothingOfInterleavedImagesIsSmoothf3) {
  const int h = 21, w = 25;
  ImagePtr a = makeNoiseImage(h, w, 3), b = makeNoiseImage(h, w, 4), c = makeNoiseImage(h, w, 5);
  std::vector<float> quads((size_t)h * w * 4);
  for (int i = 0; i < h * w; i++) {
    // Channels a, b and c are interleaved with a fourth slot set to 0. Shifting a down by 100 and
    // scaling c by 1e-3 gives mixed signs and small magnitudes.
    quads[4 * i] = a->fel[0][i] - 100;
    quads[4 * i + 1] = b->fel[0][i];
    quads[4 * i + 2] = c->fel[0][i] * 1e-3f;
    quads[4 * i + 3] = 0;
    // Writing the shifted and scaled values back makes the planar images hold exactly the floats
    // in the quads.
    a->fel[0][i] = quads[4 * i];
    c->fel[0][i] = quads[4 * i + 2];
  }
  struct Case {
    int x, y;
    float scale;
    bool fits;
  } cases[] = {{12, 10, 3, true}, {9, 9, 3, true}, {15, 11, 3, true}, {8, 10, 3, false},
               {12, 12, 3, false}, {4, 4, 1.2f, true}, {20, 16, 1.5f, true}, {12, 10, 4, false}};
  for (bool vector : {false, true}) {
    setVectorPaths(vector);
    for (const Case &t : cases) {
      SCOPED_TRACE(testing::Message() << (vector ? "vector " : "scalar ") << t.x << "," << t.y
                                      << " scale " << t.scale);
      // Different starting values, so a result that is left unwritten fails the comparison.
      float ra = 0, rb = 0, rc = 0, qa = -1, qb = -1, qc = -1;
      smoothf3(t.x, t.y, a.get(), b.get(), c.get(), t.scale, ra, rb, rc);
      ASSERT_EQ(smoothf3Quads(t.x, t.y, quads.data(), w, h, t.scale, qa, qb, qc), t.fits);
      if (!t.fits) continue;
      EXPECT_EQ(std::memcmp(&ra, &qa, sizeof ra), 0) << ra << " " << qa;
      EXPECT_EQ(std::memcmp(&rb, &qb, sizeof rb), 0) << rb << " " << qb;
      EXPECT_EQ(std::memcmp(&rc, &qc, sizeof rc), 0) << rc << " " << qc;
      EXPECT_NE(ra, 0.0f);
    }
  }
  setVectorPaths(true);
}

TEST(PointFilters, LocalJetIsTheSingleResponses) {
  using PointFilter = float (*)(int, int, ImageContent *, float);
  const PointFilter single[kLocalJetValues] = {
      smoothf, dXf, dYf, dXXf, dXYf, dYYf, dXXXf, dXXYf, dXYYf, dYYYf,
      dXXXXf, dXXXYf, dXXYYf, dXYYYf, dYYYYf};
  ImagePtr in = makeNoiseImage(45, 52, 17);
  struct Point {
    int x, y;
    float scale;
  };
  // Inside, on the last fitting position, leaving the image, and a mask
  // wider than the image.
  const Point points[] = {{26, 22, 6.7f}, {20, 20, 6.7f}, {31, 24, 6.7f}, {3, 40, 1.3f},
                          {25, 22, 2.0f}, {25, 22, 40.0f}};
  // Scale 6.7 gives n = 20 on the 52 x 45 image. (20, 20) touches the top-left limit, and (31, 24)
  // touches the bottom-right one, since 31 + 20 = 51 and 24 + 20 = 44.
  for (const Point &p : points)
    for (int count : {1, 3, 6, 10, 15}) {
      float jet[kLocalJetValues];
      // Prefilled with -7 so that values past count can be checked as unchanged.
      for (float &v : jet) v = -7.0f;
      localJetAt(p.x, p.y, in.get(), p.scale, count, jet);
      for (int k = 0; k < kLocalJetValues; ++k) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y << " scale " << p.scale
                                        << " count " << count << " value " << k);
        if (k >= count) {
          EXPECT_EQ(jet[k], -7.0f);  // untouched
          continue;
        }
        const float expected = single[k](p.x, p.y, in.get(), p.scale);
        // Each value must match the separate point filter bit for bit, including at points whose
        // window does not fit.
        EXPECT_EQ(std::memcmp(&jet[k], &expected, sizeof expected), 0)
            << jet[k] << " " << expected;
      }
    }
}

TEST(PointFilters, ConvolutionAndItsTranspose) {
  initGaussX(1.0f);  // n = 3
  ImagePtr in = makeNoiseImage(9, 9, 2);
  double expected = 0, expectedT = 0;
  for (int r = -3; r <= 3; r++)
    for (int c = -3; c <= 3; c++) {
      expected += (double)table_exp_x[3 + r][3 + c] * in->fel[4 + r][4 + c];
      // The transposed sum reads the mask with its row and column swapped.
      expectedT += (double)table_exp_x[3 + c][3 + r] * in->fel[4 + r][4 + c];
    }
  EXPECT_EQ(convolution(4, 4, in.get(), table_exp_x), (float)expected);
  EXPECT_EQ(inv_convolution(4, 4, in.get(), table_exp_x), (float)expectedT);
  // (2, 4) needs columns -1 to 5, so the window leaves the image and the result is 0.
  EXPECT_EQ(convolution(2, 4, in.get(), table_exp_x), 0.0f);
  EXPECT_EQ(convolution(4, 4, in.get(), nullptr), 0.0f);
}

TEST(PointFilters, RecursiveFiltersAtAPoint) {
  ImagePtr in = makeNoiseImage(30, 40, 6);
  // Point versions and image versions of the recursive filters, listed in matching order.
  float (*points[])(int, int, ImageContent *, float) = {smooth, dX, dY, dXY, dXX, dYY};
  void (*images[])(ImageContent *, ImageContent *, float) = {smooth, dX, dY, dXY, dXX, dYY};
  initGauss(1.0f);  // window 7 x 7
  for (int i = 0; i < 6; i++) {
    // A 7 x 7 copy of rows 9 to 15 and columns 17 to 23, centred on (20, 12).
    ImagePtr window = synthetic::fromFunction(
        7, 7, [&](int x, int y) { return in->fel[12 - 3 + y][20 - 3 + x]; });
    ImageContent filtered(7, 7);
    images[i](window.get(), &filtered, 1.3f);
    // The point filter at (20, 12) with scale 1.3 must exactly equal the centre of the filtered
    // window.
    EXPECT_EQ(points[i](20, 12, in.get(), 1.3f), filtered.fel[3][3]) << "filter " << i;
    // At x = 2 the 7 x 7 window leaves the image, which gives 0.
    EXPECT_EQ(points[i](2, 12, in.get(), 1.3f), 0.0f);
  }
}

TEST(PointFilters, AnisotropicSmoothing) {
  ImagePtr flat = synthetic::constant(30, 40, 5.0f);
  EXPECT_NEAR(smooth(20, 15, flat.get(), 1.0f, 3.0f), 5.0f, 1e-5);
  EXPECT_EQ(smooth(2, 15, flat.get(), 1.0f, 1.0f), 0.0f);  // window leaves the image
  // Equal scales: the unfolded Gaussian of n = 3 at the centre of an impulse.
  ImagePtr impulse =
      synthetic::fromFunction(21, 21, [](int x, int y) { return x == 10 && y == 10 ? 1.0 : 0.0; });
  double totals = 0;
  for (int r = -3; r <= 3; r++)
    for (int c = -3; c <= 3; c++) totals += (float)std::exp(-(c * c) / 2.0 - (r * r) / 2.0);
  EXPECT_NEAR(smooth(10, 10, impulse.get(), 1.0f, 1.0f), 1.0 / totals, 1e-6);
  // Sizes are limited by the image: on a 3 x 3 image any scale uses its 3 x 3 window.
  ImagePtr small = synthetic::constant(3, 3, 2.0f);
  // A scale of 10 on a 3 x 3 constant image still returns the constant 2.
  EXPECT_NEAR(smooth(1, 1, small.get(), 10.0f, 10.0f), 2.0f, 1e-6);
  EXPECT_NEAR(smooth(0, 0, small.get(), 0.0f, 0.0f), 2.0f, 1e-6);
  // A NaN scale and a negative scale must still give a finite result.
  EXPECT_TRUE(std::isfinite(smooth(1, 1, small.get(), NAN, -1.0f)));
}

TEST(PointFiltersDeathTest, AnisotropicSmoothingOfAnEmptyImageEndsTheProgram) {
  ImageContent empty(0, 0);
  // Smoothing an empty image must end the program with exit status 1.
  EXPECT_EXIT(smooth(0, 0, &empty, 1.0f, 1.0f), testing::ExitedWithCode(1), "");
}

TEST(MaskUtilities, WriteAndDraw) {
  initGaussXX(1.0f);
  const std::string path = testing::TempDir() + "gauss_masks_xx.txt";
  // Writes the 7 x 7 xx mask for scale 1 as text, one mask row per line.
  write(table_exp_xx, path.c_str());
  std::ifstream in(path);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    std::istringstream values(line);
    float value;
    int count = 0;
    while (values >> value) {
      EXPECT_NEAR(value, table_exp_xx[lines][count], 1e-5);
      count++;
    }
    EXPECT_EQ(count, 7);
    // Each line ends with a space after its last value.
    EXPECT_EQ(line.back(), ' ');
    lines++;
  }
  EXPECT_EQ(lines, 7);
  std::remove(path.c_str());

  ReportCapture capture;
  // A path inside a directory that does not exist makes write report failure through the report
  // output.
  write(table_exp_xx, "/nonexistent-directory/mask.txt");
  EXPECT_EQ(capture.text(), "not OK\n");

  ImagePtr image = synthetic::constant(15, 15, 0.0f);
  drawGauss(image.get(), 7, 7, 1.0f);
  // The Laplacian's centre is its most negative value: mapped to 128 - 127.
  EXPECT_NEAR(image->fel[7][7], 1.0f, 1e-4);
  EXPECT_EQ(image->fel[0][0], 0.0f);  // outside the 7 x 7 window
  EXPECT_GT(image->fel[4][7], 128.0f);
  ImagePtr untouched = synthetic::constant(15, 15, 0.0f);
  // At (2, 7) the 7 x 7 window leaves the image, so nothing is drawn.
  drawGauss(untouched.get(), 2, 7, 1.0f);
  EXPECT_EQ(firstDifference(*untouched, *synthetic::constant(15, 15, 0.0f)), "");
}

// The one-pass smoothing of three images equals three smoothf calls, inside,
// at the border (0) and for a mask larger than the image.
TEST(GaussMasks, ThreeImagesInOnePassEqualThreeSmoothings) {
  auto a = makeNoiseImage(19, 19, 1), b = makeNoiseImage(19, 19, 2), c = makeNoiseImage(19, 19, 3);
  const struct {
    int x, y;
    float scale;
  } cases[] = {{9, 9, 3.0f}, {6, 8, 1.5f}, {2, 9, 3.0f}, {9, 9, 4.0f}};
  // {9, 9, 3} fits exactly on 19 x 19, {2, 9, 3} leaves the image, and {9, 9, 4} needs n = 12,
  // which is wider than the image allows.
  for (const auto &t : cases) {
    float ra = -1, rb = -1, rc = -1;
    smoothf3(t.x, t.y, a.get(), b.get(), c.get(), t.scale, ra, rb, rc);
    EXPECT_EQ(ra, smoothf(t.x, t.y, a.get(), t.scale)) << t.x << " " << t.y << " " << t.scale;
    EXPECT_EQ(rb, smoothf(t.x, t.y, b.get(), t.scale));
    EXPECT_EQ(rc, smoothf(t.x, t.y, c.get(), t.scale));
  }
}

}  // namespace
