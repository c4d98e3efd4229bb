// Recursive Gaussian filters: coefficients, gains and signs of the passes,
// composition of the whole-image operations and exactness of the image passes
// against a line-by-line evaluation of the recursions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "filter_test_images.h"
#include "gauss_iir/recursive_gauss.h"

namespace {

// Selects which of the three coefficient setters `coefficients` calls.
enum class Kind { smoothing, first, second };

// Fills `c`, which must hold IIR_COEF_COUNT floats, with the set for `kind`; the three tests
// exclude each other, so exactly one setter writes it.
void coefficients(Kind kind, float sigma, float *c) {
  if (kind == Kind::smoothing) set_smooth_coefficients(sigma, c);
  if (kind == Kind::first) set_derive_coefficients(sigma, c);
  if (kind == Kind::second) set_second_derive_coefficients(sigma, c);
}

// One line filtered with the recursions written out sample by sample.
std::vector<float> filterLineReference(const std::vector<float> &x, const float *c) {
  const int n = (int)x.size();
  // The layout read here: indices 0 to 3 are the causal numerators, 4 to 7 the anticausal
  // numerators, 8 to 11 the causal denominators, 12 to 15 the anticausal denominators and 16 the
  // scale.
  const double n00p = c[0], n11p = c[1], n22p = c[2], n33p = c[3];
  const double n11m = c[4], n22m = c[5], n33m = c[6], n44m = c[7];
  const double d11p = c[8], d22p = c[9], d33p = c[10], d44p = c[11];
  const double d11m = c[12], d22m = c[13], d33m = c[14], d44m = c[15], scale = c[16];
  std::vector<float> yp(n), ym(n), out(n);
  // Each recursion is summed in double and rounded to float only when stored, so later steps read
  // the rounded outputs.
  auto X = [&](int i) { return (double)x[i]; };
  // Start value for a line held at X(0) before its first sample: the steady state y(1 + D) = X(0)
  // * (n00p + n11p + n22p + n33p). For a constant line every later step then reproduces yp[0].
  const double D = d11p + d22p + d33p + d44p;
  yp[0] = (float)(X(0) * (n00p + n11p + n22p + n33p) / (1.0 + D));
  // Inputs before index 0 are taken as X(0) and outputs before index 0 as yp[0]. So at i = 1 the
  // taps n11p, n22p and n33p all read X(0), and every denominator multiplies yp[0].
  if (n > 1) yp[1] = (float)(n00p * X(1) + (n11p + n22p + n33p) * X(0) - D * yp[0]);
  if (n > 2)
    yp[2] = (float)(n00p * X(2) + n11p * X(1) + (n22p + n33p) * X(0) - d11p * yp[1] -
                    (d22p + d33p + d44p) * yp[0]);
  if (n > 3)
    yp[3] = (float)(n00p * X(3) + n11p * X(2) + n22p * X(1) + n33p * X(0) - d11p * yp[2] -
                    d22p * yp[1] - (d33p + d44p) * yp[0]);
  // From index 4 on, all four past inputs and outputs exist and the plain recursion runs.
  for (int i = 4; i < n; i++)
    yp[i] = (float)(n00p * X(i) + n11p * X(i - 1) + n22p * X(i - 2) + n33p * X(i - 3) -
                    d11p * yp[i - 1] - d22p * yp[i - 2] - d33p * yp[i - 3] - d44p * yp[i - 4]);
  // The anticausal pass has no centre tap; its taps start at i + 1. Inputs past the end are taken
  // as the last sample L.
  const double S = n11m + n22m + n33m + n44m, E = d11m + d22m + d33m + d44m, L = X(n - 1);
  const int e = n - 1;
  // Steady state for a line held at L beyond its end: ym(1 + E) = S * L.
  ym[e] = (float)(L * S / (1.0 + E));
  // Here all four input taps read at or past the end and so equal L, and every output past the end
  // is ym[e].
  if (e >= 1) ym[e - 1] = (float)(S * L - E * ym[e]);
  if (e >= 2)
    ym[e - 2] = (float)(n11m * X(e - 1) + (n22m + n33m + n44m) * L - d11m * ym[e - 1] -
                        (d22m + d33m + d44m) * ym[e]);
  if (e >= 3)
    ym[e - 3] = (float)(n11m * X(e - 2) + n22m * X(e - 1) + (n33m + n44m) * L - d11m * ym[e - 2] -
                        d22m * ym[e - 1] - (d33m + d44m) * ym[e]);
  // Starts at n - 5 because ym[n - 4] is already set; for lines shorter than five samples the loop
  // does not run.
  for (int i = n - 5; i >= 0; i--)
    ym[i] = (float)(n11m * X(i + 1) + n22m * X(i + 2) + n33m * X(i + 3) + n44m * X(i + 4) -
                    d11m * ym[i + 1] - d22m * ym[i + 2] - d33m * ym[i + 3] - d44m * ym[i + 4]);
  // The output is the scaled sum of both passes, with the sum taken in double.
  for (int i = 0; i < n; i++) out[i] = (float)(scale * ((double)ym[i] + (double)yp[i]));
  return out;
}

// The image with every row (alongRows) or every column filtered by the
// reference line filter.
ImagePtr filterImageReference(const ImageContent &in, const float *c, bool alongRows) {
  const int w = (int)in.x(), h = (int)in.y();
  // The first constructor argument is the row count, so the output has the input's shape.
  ImagePtr out(new ImageContent(h, w));
  // A row is read contiguously from its row pointer. The pass named `vertical` is compared against
  // this branch.
  if (alongRows) {
    for (int y = 0; y < h; y++) {
      std::vector<float> line(in.fel[y], in.fel[y] + w);
      std::vector<float> result = filterLineReference(line, c);
      for (int x = 0; x < w; x++) out->fel[y][x] = result[x];
    }
  } else {
    // A column is gathered sample by sample from each row and scattered back the same way. The
    // pass named `horizontal` is compared against this branch.
    for (int x = 0; x < w; x++) {
      std::vector<float> line(h);
      for (int y = 0; y < h; y++) line[y] = in.fel[y][x];
      std::vector<float> result = filterLineReference(line, c);
      for (int y = 0; y < h; y++) out->fel[y][x] = result[y];
    }
  }
  return out;
}

// Filters a single row with `vertical` and returns it.
std::vector<float> filterRow(const std::vector<float> &line, Kind kind, float sigma) {
  float c[IIR_COEF_COUNT];
  coefficients(kind, sigma, c);
  // A one-row image holding the line, so `vertical` runs along it.
  ImagePtr in = synthetic::fromFunction(1, (int)line.size(), [&](int x, int) { return line[x]; });
  ImageContent out(1, (int)line.size());
  vertical(in.get(), &out, c);
  return std::vector<float>(out.fel[0], out.fel[0] + line.size());
}

TEST(RecursiveCoefficients, CompletionRulesOfTheThreeKernels) {
  // Only used to build the expected scales below.
  const double root = std::sqrt(6.282);
  for (float sigma : {0.7f, 1.0f, 2.0f, 4.0f, 11.5f}) {
    for (Kind kind : {Kind::smoothing, Kind::first, Kind::second}) {
      SCOPED_TRACE(testing::Message() << "sigma " << sigma << " kind " << (int)kind);
      float c[IIR_COEF_COUNT];
      coefficients(kind, sigma, c);
      // The anticausal denominators equal the causal ones for every kind and sigma.
      for (int i = 0; i < 4; i++) EXPECT_EQ(c[IIR_D11M + i], c[IIR_D11P + i]);
      // Only the first-derivative kind flips the sign of the anticausal numerators.
      const double sign = kind == Kind::first ? -1.0 : 1.0;
      const double n00p = c[IIR_N00P];
      // The anticausal numerators are derived from the causal ones: n_km = sign * (n_kp - d_kp *
      // n00p) for k = 1 to 3, and n44m = -sign * d44p * n00p. EXPECT_EQ on the float-cast value
      // requires the setters to round to exactly this float.
      EXPECT_EQ(c[IIR_N11M], (float)(sign * (c[IIR_N11P] - c[IIR_D11P] * n00p)));
      EXPECT_EQ(c[IIR_N22M], (float)(sign * (c[IIR_N22P] - c[IIR_D22P] * n00p)));
      EXPECT_EQ(c[IIR_N33M], (float)(sign * (c[IIR_N33P] - c[IIR_D33P] * n00p)));
      EXPECT_EQ(c[IIR_N44M], (float)(-sign * c[IIR_D44P] * n00p));
      const double s = sigma;
      // Scale is 1 / (sigma * root) for smoothing, -1 / (sigma^2 * root) for the first derivative
      // and 1 / (sigma^3 * root) for the second. At sigma 2 these are 1 / (2 root), -1 / (4 root)
      // and 1 / (8 root).
      const double expectedScale = kind == Kind::smoothing ? 1.0 / (s * root)
                                   : kind == Kind::first   ? -1.0 / (s * s * root)
                                                           : 1.0 / (s * s * s * root);
      EXPECT_FLOAT_EQ(c[IIR_SCALE], (float)expectedScale);
    }
  }
  float c[IIR_COEF_COUNT];
  set_smooth_coefficients(2.0f, c);
  // At sigma 2, d44p equals exp(-2 * (1.783 + 1.723) / 2), which is exp(-3.506).
  EXPECT_FLOAT_EQ(c[IIR_D44P], (float)std::exp(-2.0 * ((double)1.783f + (double)1.723f) / 2.0));
  // At sigma 2 the smoothing centre tap is the sum of these two constants.
  EXPECT_FLOAT_EQ(c[IIR_N00P], 1.68f + -0.6803f);
  set_derive_coefficients(2.0f, c);
  EXPECT_NEAR(c[IIR_N00P], 0.0022, 1e-7);  // the first-derivative centre tap is not 0
}

// Responses of one pass to constant, impulse, ramp and parabola lines.
struct PassCase {
  const char *what;
  Kind kind;
  float sigma;
  int input;  // 0 constant 1, 1 impulse at i0, 2 ramp i - i0, 3 (i - i0)^2 / 2
  double expected, tolerance;
};

TEST(RecursivePass, GainsAndSignsOnLines) {
  // The DC gains sit slightly above 1. A slope-1 ramp gives about -0.997 because the first
  // derivative is negated. A curvature-1 parabola gives about 0.96, while the second derivative of
  // a constant is a small negative value.
  const PassCase cases[] = {
      {"DC gain sigma 1", Kind::smoothing, 1.0f, 0, 1.00015, 1e-5},
      {"DC gain sigma 2", Kind::smoothing, 2.0f, 0, 1.00011, 1e-5},
      {"DC gain sigma 4", Kind::smoothing, 4.0f, 0, 1.0002, 1e-5},
      {"impulse peak sigma 2", Kind::smoothing, 2.0f, 1, 0.19943, 1e-5},
      {"derivative of ramp sigma 2", Kind::first, 2.0f, 2, -0.997, 1e-3},
      {"derivative of ramp sigma 4", Kind::first, 4.0f, 2, -0.997, 1e-3},
      {"second derivative of parabola sigma 2", Kind::second, 2.0f, 3, 0.96, 2e-3},
      {"second derivative DC gain sigma 2", Kind::second, 2.0f, 0, -0.00094, 1e-5},
  };
  // The centre i0 = 100 leaves 100 samples on each side of the probed output.
  const int n = 201, i0 = 100;
  for (const PassCase &t : cases) {
    SCOPED_TRACE(t.what);
    std::vector<float> line(n);
    for (int i = 0; i < n; i++) {
      const double d = i - i0;
      // For the impulse, the comparison i == i0 converts to 1 or 0.
      line[i] = (float)(t.input == 0 ? 1.0 : t.input == 1 ? (i == i0) : t.input == 2 ? d : d * d / 2);
    }
    std::vector<float> out = filterRow(line, t.kind, t.sigma);
    EXPECT_NEAR(out[i0], t.expected, t.tolerance);
    if (t.input == 0) {  // steady-state start values: the ends respond like the middle
      EXPECT_NEAR(out[0], t.expected, t.tolerance);
      EXPECT_NEAR(out[n - 1], t.expected, t.tolerance);
    }
  }
  // An impulse in the middle of a 41-sample line; the signs of its neighbours show the orientation
  // of each kernel.
  std::vector<float> impulse(41, 0.0f);
  impulse[20] = 1.0f;
  std::vector<float> out = filterRow(impulse, Kind::first, 2.0f);
  EXPECT_GT(out[21], 0.0f);  // negated derivative: positive just after the impulse
  EXPECT_LT(out[19], 0.0f);
  out = filterRow(impulse, Kind::second, 2.0f);
  EXPECT_LT(out[20], 0.0f);  // negative centre tap
}

// Responses of the whole-image operations at the centre of 101 x 101 images.
struct ImageCase {
  const char *what;
  void (*operation)(ImageContent *, ImageContent *, float);
  double (*image)(int x, int y);
  double expected, tolerance;
};

TEST(RecursiveImage, ResponsesAtTheCentre) {
  // All cases use sigma 2 and probe the centre (50, 50). Cross terms of ramps give 0. The saddle
  // gives the product of two negated first derivatives, about 0.997^2 = 0.994. The paraboloid
  // gives close to twice the 0.96 of one second derivative.
  const ImageCase cases[] = {
      {"dX of x ramp", dX, [](int x, int) { return x - 50.0; }, -0.997, 1e-3},
      {"dY of x ramp", dY, [](int x, int) { return x - 50.0; }, 0.0, 1e-6},
      {"dY of y ramp", dY, [](int, int y) { return y - 50.0; }, -0.997, 1e-3},
      {"dX of y ramp", dX, [](int, int y) { return y - 50.0; }, 0.0, 1e-6},
      {"dXX of x parabola", dXX, [](int x, int) { return (x - 50.0) * (x - 50.0) / 2; }, 0.96, 2e-3},
      {"dYY of y parabola", dYY, [](int, int y) { return (y - 50.0) * (y - 50.0) / 2; }, 0.96, 2e-3},
      {"dXY of x y saddle", dXY, [](int x, int y) { return (x - 50.0) * (y - 50.0); }, 0.9935, 2e-3},
      {"dXX_YY of paraboloid", dXX_YY,
       [](int x, int y) { return (x - 50.0) * (x - 50.0) / 2 + (y - 50.0) * (y - 50.0) / 2; }, 1.915, 1e-3},
      {"smooth of constant", smooth, [](int, int) { return 1.0; }, 1.00022, 1e-5},
  };
  for (const ImageCase &t : cases) {
    SCOPED_TRACE(t.what);
    ImagePtr in = synthetic::fromFunction(101, 101, t.image);
    ImageContent out(101, 101);
    t.operation(in.get(), &out, 2.0f);
    EXPECT_NEAR(out.fel[50][50], t.expected, t.tolerance);
  }
  // A constant image keeps its level up to the corners.
  ImagePtr flat = synthetic::constant(20, 30, 5.0f);
  ImageContent out(20, 30);
  smooth(flat.get(), &out, 2.0f);
  // Indexing through fel[0] up to size() walks the whole image, which relies on the pixels being
  // contiguous from the first row. Every pixel, corners included, must be 5 times the DC gain at
  // sigma 2.
  for (uint i = 0; i < out.size(); i++) ASSERT_NEAR(out.fel[0][i], 5.0 * 1.00022, 5e-5);
}

// Each operation against its passes composed by hand.
struct OrderCase {
  const char *what;
  void (*operation)(ImageContent *, ImageContent *, float);
  Kind xKind, yKind;
  // When true, `horizontal` with the y coefficients runs first and `vertical` with the x
  // coefficients second; otherwise the reverse.
  bool yFirst;
};

TEST(RecursiveImage, PassesAndTheirOrder) {
  // smooth, dX and dXX run the y pass first; dY, dXY and dYY run the x pass first. Float rounding
  // makes the order visible, so the exact comparison pins it.
  const OrderCase cases[] = {
      {"smooth", smooth, Kind::smoothing, Kind::smoothing, true},
      {"dX", dX, Kind::first, Kind::smoothing, true},
      {"dY", dY, Kind::smoothing, Kind::first, false},
      {"dXY", dXY, Kind::first, Kind::first, false},
      {"dXX", dXX, Kind::second, Kind::smoothing, true},
      {"dYY", dYY, Kind::smoothing, Kind::second, false},
  };
  ImagePtr in = makeNoiseImage(23, 31, 7);
  for (const OrderCase &t : cases) {
    SCOPED_TRACE(t.what);
    float xc[IIR_COEF_COUNT], yc[IIR_COEF_COUNT];
    coefficients(t.xKind, 1.7f, xc);
    coefficients(t.yKind, 1.7f, yc);
    ImageContent tmp(23, 31), expected(23, 31), actual(23, 31);
    if (t.yFirst) {
      horizontal(in.get(), &tmp, yc);
      vertical(&tmp, &expected, xc);
    } else {
      vertical(in.get(), &tmp, xc);
      horizontal(&tmp, &expected, yc);
    }
    t.operation(in.get(), &actual, 1.7f);
    // An empty string from firstDifference is taken as the two images agreeing.
    EXPECT_EQ(firstDifference(actual, expected), "");
  }
}

TEST(RecursiveImage, TwoScaleForms) {
  ImagePtr in = makeNoiseImage(19, 26, 3);
  ImageContent a(19, 26), b(19, 26), tmp(19, 26), expected(19, 26);
  smooth(in.get(), &a, 2.5f);
  // The two-scale form given equal scales must match the one-scale form exactly.
  smooth(in.get(), &b, 2.5f, 2.5f);
  EXPECT_EQ(firstDifference(a, b), "");

  float sx[IIR_COEF_COUNT], sy[IIR_COEF_COUNT], dx[IIR_COEF_COUNT], dy[IIR_COEF_COUNT];
  set_smooth_coefficients(1.5f, sx);
  set_smooth_coefficients(3.0f, sy);
  set_derive_coefficients(1.5f, dx);
  set_derive_coefficients(3.0f, dy);
  // The first scale goes to x and the second to y. smooth runs the y pass first, while dX and dY
  // both run the x pass (`vertical`) first.
  smooth(in.get(), &a, 1.5f, 3.0f);  // y pass first
  horizontal(in.get(), &tmp, sy);
  vertical(&tmp, &expected, sx);
  EXPECT_EQ(firstDifference(a, expected), "");
  dX(in.get(), &a, 1.5f, 3.0f);  // x pass first
  vertical(in.get(), &tmp, dx);
  horizontal(&tmp, &expected, sy);
  EXPECT_EQ(firstDifference(a, expected), "");
  dY(in.get(), &a, 1.5f, 3.0f);
  vertical(in.get(), &tmp, sx);
  horizontal(&tmp, &expected, dy);
  EXPECT_EQ(firstDifference(a, expected), "");
}

TEST(RecursiveImage, LaplacianIsTheSumOfBothSecondDerivatives) {
  ImagePtr in = makeNoiseImage(17, 22, 11);
  float second[IIR_COEF_COUNT], smoothing[IIR_COEF_COUNT];
  set_second_derive_coefficients(1.2f, second);
  set_smooth_coefficients(1.2f, smoothing);
  ImageContent a(17, 22), b(17, 22), xx(17, 22), yy(17, 22), expected(17, 22), actual(17, 22);
  // xx is the second derivative along x smoothed along y, and yy is the reverse; dXX_YY must equal
  // their pixelwise sum.
  vertical(in.get(), &a, second);
  horizontal(&a, &xx, smoothing);
  horizontal(in.get(), &b, second);
  vertical(&b, &yy, smoothing);
  for (uint i = 0; i < expected.size(); i++) expected.fel[0][i] = xx.fel[0][i] + yy.fel[0][i];
  dXX_YY(in.get(), &actual, 1.2f);
  EXPECT_EQ(firstDifference(actual, expected), "");
}

// The image passes must give exactly what the recursions give line by line,
// for every line length including those shorter than the four start samples.
TEST(RecursivePass, ImagePassesMatchLineByLineRecursions) {
  // The sizes include lines of one to four samples, where only the start-value branches of the
  // recursions run.
  const int sizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {2, 9}, {9, 2}, {3, 3}, {4, 4},
                          {5, 13}, {31, 17}, {64, 3}, {40, 100}};
  for (Kind kind : {Kind::smoothing, Kind::first, Kind::second}) {
    for (float sigma : {0.8f, 1.4f, 5.0f}) {
      float c[IIR_COEF_COUNT];
      coefficients(kind, sigma, c);
      for (const auto &s : sizes) {
        SCOPED_TRACE(testing::Message() << "kind " << (int)kind << " sigma " << sigma << " size "
                                        << s[0] << "x" << s[1]);
        // Each size gets its own noise seed.
        ImagePtr in = makeNoiseImage(s[0], s[1], (unsigned)(s[0] * 131 + s[1]));
        ImageContent out(s[0], s[1]);
        // `out` is reused by both passes, so each pass must overwrite every pixel.
        vertical(in.get(), &out, c);
        EXPECT_EQ(firstDifference(out, *filterImageReference(*in, c, true)), "");
        horizontal(in.get(), &out, c);
        EXPECT_EQ(firstDifference(out, *filterImageReference(*in, c, false)), "");
      }
    }
  }
}

// Smoothing a few rows runs the pass along x on those rows alone, side by
// side in fewer lanes than among all rows: each must come out bit for bit as
// the whole smoothing gives it (in place too), whatever the count of rows
// (remainders of the lane groups) and the sizes; the other rows stay.
TEST(RecursiveImage, SmoothingChosenRowsGivesThoseOfTheWholeSmoothing) {
  const struct {
    int height, width;
    std::vector<int> rows;
  } cases[] = {
      {61, 47, {0, 1, 30, 31, 60}},
      {61, 47, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 40, 41}},
      {130, 9, {7, 8, 21, 22, 35, 36, 49, 50, 63, 64, 77, 78, 91, 92, 105, 106, 119, 120}},
      {5, 200, {1, 2, 3, -1, 5, 99}},  // rows outside the image are left out
      {33, 33, {}},
  };
  for (const auto &c : cases) {
    for (float sigma : {1.3f, 4.0f}) {
      SCOPED_TRACE(testing::Message() << c.height << "x" << c.width << " sigma " << sigma);
      ImagePtr in = makeNoiseImage(c.height, c.width, (unsigned)(c.height * 7 + c.width));
      ImageContent whole(c.height, c.width), some(c.height, c.width);
      smooth(in.get(), &whole, sigma);
      // Filled with -1 so that any row written without being chosen shows up.
      some.set(-1.0f);
      smoothRows(in.get(), &some, sigma, c.rows);
      // A copy of the input for the in-place run.
      ImagePtr inPlace = synthetic::fromFunction(c.height, c.width,
                                                 [&](int x, int y) { return in->fel[y][x]; });
      smoothRows(inPlace.get(), inPlace.get(), sigma, c.rows);
      std::vector<bool> chosen(c.height, false);
      for (int r : c.rows)
        if (r >= 0 && r < c.height) chosen[r] = true;
      for (int y = 0; y < c.height; y++)
        for (int x = 0; x < c.width; x++) {
          const float expected = chosen[y] ? whole.fel[y][x] : -1.0f;
          // memcmp compares bit patterns, so even a differently signed zero counts as a
          // difference.
          ASSERT_EQ(std::memcmp(&some.fel[y][x], &expected, sizeof expected), 0) << x << "," << y;
          // In place, the rows not chosen keep their input values.
          const float kept = chosen[y] ? whole.fel[y][x] : in->fel[y][x];
          ASSERT_EQ(std::memcmp(&inPlace->fel[y][x], &kept, sizeof kept), 0) << x << "," << y;
        }
    }
  }
}

// For both directions, a pass writing into its own input must give the same result as writing into
// a separate image.
TEST(RecursivePass, OutputMayBeTheInput) {
  ImagePtr in = makeNoiseImage(12, 15, 5);
  float c[IIR_COEF_COUNT];
  set_derive_coefficients(1.3f, c);
  for (bool alongRows : {true, false}) {
    ImageContent expected(12, 15);
    ImagePtr same = synthetic::fromFunction(12, 15, [&](int x, int y) { return in->fel[y][x]; });
    if (alongRows) {
      vertical(in.get(), &expected, c);
      vertical(same.get(), same.get(), c);
    } else {
      horizontal(in.get(), &expected, c);
      horizontal(same.get(), same.get(), c);
    }
    EXPECT_EQ(firstDifference(*same, expected), "");
  }
}

TEST(RecursiveImage, TinyImagesGiveFiniteResults) {
  // All seven whole-image operations share this signature.
  void (*operations[])(ImageContent *, ImageContent *, float) = {smooth, dX, dY, dXY, dXX, dYY, dXX_YY};
  const int sizes[][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 5}, {5, 2}, {3, 3}};
  for (const auto &s : sizes) {
    ImagePtr flat = synthetic::constant(s[0], s[1], 10.0f);
    ImagePtr noise = makeNoiseImage(s[0], s[1], 1);
    for (auto operation : operations) {
      // Sigma 40 is far larger than any of these images.
      for (float sigma : {0.5f, 1.0f, 3.0f, 40.0f}) {
        ImageContent out(s[0], s[1]);
        operation(noise.get(), &out, sigma);
        EXPECT_TRUE(allFinite(out));
      }
    }
    ImageContent out(s[0], s[1]);
    smooth(flat.get(), &out, 1.0f);
    // On a tiny flat image, smoothing at sigma 1 keeps the level within 1e-3 of 10 times a gain
    // near the DC values above.
    for (uint i = 0; i < out.size(); i++) EXPECT_NEAR(out.fel[0][i], 10.0 * 1.0003, 1e-3);
    dX(flat.get(), &out, 2.0f, 3.0f);
    EXPECT_TRUE(allFinite(out));
  }
}

TEST(RecursiveImage, BadArgumentsLeaveAZeroOutput) {
  ImagePtr in = makeNoiseImage(8, 9, 2);
  ImagePtr small = makeNoiseImage(8, 8, 2);
  ImageContent empty(0, 0);
  ImageContent bytes(8, 9, "uchar");
  // Zero, negative, NaN and infinite scales must each zero the whole output, both for dX and for
  // dXX_YY.
  const float badScales[] = {0.0f, -1.0f, NAN, INFINITY};
  for (float scale : badScales) {
    ImagePtr out = synthetic::constant(8, 9, 3.0f);
    dX(in.get(), out.get(), scale);
    EXPECT_EQ(firstDifference(*out, *synthetic::constant(8, 9, 0.0f)), "") << "scale " << scale;
    out = synthetic::constant(8, 9, 3.0f);
    dXX_YY(in.get(), out.get(), scale);
    EXPECT_EQ(firstDifference(*out, *synthetic::constant(8, 9, 0.0f)), "") << "scale " << scale;
  }
  ImagePtr out = synthetic::constant(8, 9, 3.0f);
  // An 8 x 8 input against an 8 x 9 output is a size mismatch, which zeroes the output.
  smooth(small.get(), out.get(), 1.0f);  // sizes differ
  EXPECT_EQ(firstDifference(*out, *synthetic::constant(8, 9, 0.0f)), "");
  out = synthetic::constant(8, 9, 3.0f);
  smooth(nullptr, out.get(), 1.0f);
  EXPECT_EQ(firstDifference(*out, *synthetic::constant(8, 9, 0.0f)), "");
  out = synthetic::constant(8, 9, 3.0f);
  // An image of "uchar" samples as input also zeroes the output.
  smooth(&bytes, out.get(), 1.0f);
  EXPECT_EQ(firstDifference(*out, *synthetic::constant(8, 9, 0.0f)), "");
  // An empty or null output must be handled without writing anything; the empty image keeps width
  // 0.
  smooth(in.get(), &empty, 1.0f);  // nothing to write, nothing to crash
  smooth(in.get(), nullptr, 1.0f);
  EXPECT_EQ(empty.x(), 0u);
}

}  // namespace
