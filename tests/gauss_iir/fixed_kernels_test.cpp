// Fixed small-kernel filters: responses to constants, ramps and parabolas,
// folded border weights, pass composition and tiny images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "ImageContent/vectorPaths.h"
#include "filter_test_images.h"
#include "gauss_iir/fixed_kernels.h"

namespace {

using Filter = void (*)(ImageContent *, ImageContent *);

// Pairs a filter with the name that SCOPED_TRACE prints when an assertion fails.
struct NamedFilter {
  const char *name;
  Filter filter;
};

// Allocates an output with the input's height (y) and width (x) and runs the filter from in into
// it, so every test compares images of equal size.
ImagePtr apply(Filter filter, ImageContent *in) {
  ImagePtr out(new ImageContent((int)in->y(), (int)in->x()));
  filter(in, out.get());
  return out;
}

TEST(FixedKernels, SmoothingKeepsAConstantImage) {
  const NamedFilter smoothers[] = {
      {"smoothSqrt", smoothSqrt}, {"smooth5", smooth5}, {"smooth3", smooth3}, {"smooth9", smooth9},
      {"HorConvSqrt2", HorConvSqrt2}, {"VerConvSqrt2", VerConvSqrt2}, {"smoothXXH9", smoothXXH9},
      {"smoothYYV9", smoothYYV9}, {"HorConv5", HorConv5}, {"VerConv5", VerConv5},
      {"HorConv3", HorConv3}, {"VerConv3", VerConv3}};
  // Sizes are {height, width}. They include a single pixel and images narrower than the kernels,
  // where the border handling must still keep the constant.
  const int sizes[][2] = {{1, 1}, {2, 5}, {5, 2}, {3, 3}, {12, 15}};
  for (const NamedFilter &f : smoothers)
    for (const auto &s : sizes) {
      SCOPED_TRACE(testing::Message() << f.name << " " << s[0] << "x" << s[1]);
      ImagePtr in = synthetic::constant(s[0], s[1], 7.0f);
      ImagePtr out = apply(f.filter, in.get());
      // Every pixel, border pixels included, must stay 7 within 1e-5, which allows for float
      // rounding in the weighted sums.
      for (uint i = 0; i < out->size(); i++) ASSERT_NEAR(out->fel[0][i], 7.0, 1e-5);
    }
}

// Expected value of every pixel of a filtered W x H image.
struct ResponseCase {
  const char *what;
  Filter filter;
  // Input value at column x and row y.
  std::function<double(int x, int y)> image;
  // Expected output at (x, y) of a w x h image. A NAN marks a pixel that is left unchecked.
  std::function<double(int x, int y, int w, int h)> expected;
  double tolerance;
};

// True when (x, y) lies within width pixels of any edge. For example, w = 17 and width = 2 mark
// columns 0, 1, 15 and 16.
bool onBorder(int x, int y, int w, int h, int width) {
  return x < width || y < width || x >= w - width || y >= h - width;
}

TEST(FixedKernels, ResponsesToConstantsRampsAndParabolas) {
  const ResponseCase cases[] = {
      {"dX6 of x ramp", dX6, [](int x, int) { return x; },
       [](int x, int, int w, int) { return (x >= 3 && x <= w - 4) ? 0.9958 : NAN; }, 1e-5},
      {"dY6 of y ramp", dY6, [](int, int y) { return y; },
       [](int, int y, int, int h) { return (y >= 3 && y <= h - 4) ? 0.9958 : NAN; }, 1e-5},
      {"dX2 of x ramp", dX2, [](int x, int) { return x; },
       [](int x, int y, int w, int h) { return onBorder(x, y, w, h, 1) ? 0.0 : 2.0; }, 0.0},
      {"dY2 of y ramp", dY2, [](int, int y) { return y; },
       [](int x, int y, int w, int h) { return onBorder(x, y, w, h, 1) ? 0.0 : 2.0; }, 0.0},
      {"dXX_YY3 of paraboloid", dXX_YY3, [](int x, int y) { return x * x + y * y; },
       [](int x, int y, int w, int h) { return onBorder(x, y, w, h, 1) ? 0.0 : 4.0; }, 0.0},
      {"dXX5 of x parabola", dXX5, [](int x, int) { return x * x; },
       [](int x, int y, int w, int h) { return onBorder(x, y, w, h, 2) ? 0.0 : 8.0; }, 0.0},
      {"dYY5 of y parabola", dYY5, [](int, int y) { return y * y; },
       [](int x, int y, int w, int h) { return onBorder(x, y, w, h, 2) ? 0.0 : 8.0; }, 0.0},
      {"dXX9 of constant", dXX9, [](int, int) { return 100.0; },
       [](int x, int, int w, int) { return (x == 0 || x == w - 1) ? 0.0 : 0.1; }, 2e-5},
      {"dYY9 of constant", dYY9, [](int, int) { return 100.0; },
       [](int, int y, int, int h) { return (y == 0 || y == h - 1) ? 0.0 : 0.1; }, 2e-5},
      {"dX4 of x ramp", dX4, [](int x, int) { return x; },
       [](int x, int, int w, int) {
         // With w = 17, column 0 gives 0.4846, columns 1 to 14 give 0.6059, column 15 gives 0.4846
         // and column 16 gives 0.1213.
         return x == 0 ? 0.4846 : x <= w - 3 ? 0.6059 : x == w - 2 ? 0.4846 : 0.1213;
       },
       1e-5},
      {"DerHConv6 of x ramp", DerHConv6, [](int x, int) { return x; },
       [](int x, int, int w, int) { return (x >= 3 && x <= w - 4) ? 0.9958 : NAN; }, 1e-5},
      {"DerHConv9 of x ramp", DerHConv9, [](int x, int) { return x; },
       [](int x, int, int w, int) {
         // With w = 17, columns 0, 1, 15 and 16 are 0, columns 4 to 12 give 0.8376, and columns 2,
         // 3, 13 and 14 are left unchecked.
         return (x < 2 || x > w - 3) ? 0.0 : (x >= 4 && x <= w - 5) ? 0.8376 : NAN;
       },
       1e-5},
      {"DerVConv9 of y ramp", DerVConv9, [](int, int y) { return y; },
       [](int, int y, int, int h) {
         return (y < 2 || y > h - 3) ? 0.0 : (y >= 4 && y <= h - 5) ? 0.8376 : NAN;
       },
       1e-5},
  };
  // Height 14 and width 17 leave interior pixels clear of every case's border band.
  const int h = 14, w = 17;
  for (const ResponseCase &t : cases) {
    SCOPED_TRACE(t.what);
    ImagePtr in = synthetic::fromFunction(h, w, t.image);
    ImagePtr out = apply(t.filter, in.get());
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const double expected = t.expected(x, y, w, h);
        // Pixels with no fixed expected value are skipped rather than compared.
        if (std::isnan(expected)) continue;
        ASSERT_NEAR(out->fel[y][x], expected, t.tolerance) << "at (" << x << ", " << y << ")";
      }
  }
  // The 7-tap second derivative of x^2 / 2: the sum of w(k) k^2 / 2 plus the
  // kernel's small DC term times the parabola's value.
  ImagePtr parabola =
      synthetic::fromFunction(3, 30, [](int x, int) { return (x - 15.0) * (x - 15.0) / 2.0; });
  ImagePtr out = apply(DerXXH7, parabola.get());
  // Row 1, column 15 is the parabola's vertex. It lies 15 samples from the left edge and 14 from
  // the right, so all seven taps fall inside the row.
  EXPECT_NEAR(out->fel[1][15], 0.056 * 9 + 0.1051 * 4 - 0.0471, 1e-6);
}

// A unit impulse on the first or last sample of a row shows the folded border
// weights, each the decimal sum of the taps that land on the end sample.
TEST(FixedKernels, FoldedBorderWeights) {
  struct Case {
    const char *what;
    Filter filter;
    bool atStart;
    int position;
    double weight;
  } cases[] = {
      {"HorConvSqrt2 position 0", HorConvSqrt2, true, 0, 0.643},
      {"HorConvSqrt2 position 1", HorConvSqrt2, true, 1, 0.357},
      {"HorConvSqrt2 position 2", HorConvSqrt2, true, 2, 0.135},
      {"HorConvSqrt2 position 3", HorConvSqrt2, true, 3, 0.03},
      {"HorConvSqrt2 position 4", HorConvSqrt2, true, 4, 0.0},
      {"smoothXXH9 position 0", smoothXXH9, true, 0, 0.6021},
      {"smoothXXH9 position 1", smoothXXH9, true, 1, 0.3979},
      {"DerXXH7 position 2", DerXXH7, true, 2, 0.1611},
      {"DerHConv6 position 2", DerHConv6, true, 2, -0.1213},
      {"HorConv3 position 0", HorConv3, true, 0, 0.8336},
      {"DerXXH9 first sample", DerXXH9, true, 0, -0.243},
      {"DerXXH9 position 1", DerXXH9, true, 1, 0.243},
      {"DerXXH9 position 3", DerXXH9, true, 3, 0.56},
      {"DerXXH9 position 4", DerXXH9, true, 4, 0.344},
      {"DerXXH9 last sample", DerXXH9, false, 0, -0.243},
      {"DerHConv4 last sample", DerHConv4, false, 0, 0.1213},
      {"DerHConv4 one before last", DerHConv4, false, 1, 0.3633},
      {"DerHConv9 position 2", DerHConv9, true, 2, -0.1361},
      {"DerHConv9 position 3", DerHConv9, true, 3, -0.0756},
      {"DerHConv9 position N-4", DerHConv9, false, 3, 0.0756},
      {"DerHConv9 position N-3", DerHConv9, false, 2, 0.1361},
      {"DerHConv9 position 1", DerHConv9, true, 1, 0.0},
  };
  // Rows of 16 samples, with the impulse at column 0 or column 15 in both rows.
  const int n = 16;
  for (const auto &t : cases) {
    SCOPED_TRACE(t.what);
    ImagePtr in = synthetic::fromFunction(
        2, n, [&](int x, int) { return x == (t.atStart ? 0 : n - 1) ? 1.0 : 0.0; });
    ImagePtr out = apply(t.filter, in.get());
    // The position counts from the impulse's end. With atStart false, position 3 reads x = 16 - 1
    // - 3 = 12.
    const int x = t.atStart ? t.position : n - 1 - t.position;
    // Exact equality against the decimal weight cast to float. Checking both rows shows that each
    // row is filtered the same way.
    EXPECT_EQ(out->fel[0][x], (float)t.weight);
    EXPECT_EQ(out->fel[1][x], (float)t.weight);
  }
}

// Each pass along y is the pass along x of the transposed image.
TEST(FixedKernels, ColumnPassesAreTransposedRowPasses) {
  const NamedFilter pairs[][2] = {
      {{"HorConvSqrt2", HorConvSqrt2}, {"VerConvSqrt2", VerConvSqrt2}},
      {{"smoothXXH9", smoothXXH9}, {"smoothYYV9", smoothYYV9}},
      {{"DerXXH7", DerXXH7}, {"DerYYV7", DerYYV7}},
      {{"DerXXH9", DerXXH9}, {"DerYYV9", DerYYV9}},
      {{"DerHConv6", DerHConv6}, {"DerVConv6", DerVConv6}},
      {{"DerHConv4", DerHConv4}, {"DerVConv4", DerVConv4}},
      {{"HorConv5", HorConv5}, {"VerConv5", VerConv5}},
      {{"HorConv3", HorConv3}, {"VerConv3", VerConv3}},
      {{"DerHConv9", DerHConv9}, {"DerVConv9", DerVConv9}},
  };
  // {height, width} pairs, including a single pixel and single-row or single-column shapes.
  const int sizes[][2] = {{1, 1}, {2, 7}, {7, 2}, {3, 3}, {6, 5}, {9, 11}, {20, 13}};
  for (const auto &pair : pairs)
    for (const auto &s : sizes) {
      SCOPED_TRACE(testing::Message() << pair[1].name << " " << s[0] << "x" << s[1]);
      // Seeded noise makes pixels differ from one another, so a pass along the wrong axis shows up
      // in the comparison.
      ImagePtr in = makeNoiseImage(s[0], s[1], 17);
      ImagePtr alongColumns = apply(pair[1].filter, in.get());
      ImagePtr t = transposed(*in);
      ImagePtr alongRows = apply(pair[0].filter, t.get());
      // The row pass of the transposed image, transposed back, must match the column pass bit for
      // bit.
      EXPECT_EQ(firstDifference(*alongColumns, *transposed(*alongRows)), "");
      // Every output pixel must be a finite number, even for the one-pixel and one-row sizes.
      EXPECT_TRUE(allFinite(*alongColumns));
    }
}

// Each two-pass filter must equal its first pass followed by its second pass, bit for bit, on one
// 15 x 21 noise image.
TEST(FixedKernels, TwoPassFiltersComposeTheirPasses) {
  struct Case {
    const char *what;
    Filter filter, first, second;
  } cases[] = {
      {"smoothSqrt", smoothSqrt, HorConvSqrt2, VerConvSqrt2}, {"smooth5", smooth5, HorConv5, VerConv5},
      {"smooth3", smooth3, HorConv3, VerConv3},           {"smooth9", smooth9, smoothXXH9, smoothYYV9},
      {"dX6", dX6, DerHConv6, VerConv5},                   {"dY6", dY6, DerVConv6, HorConv5},
      {"dX4", dX4, DerHConv4, VerConv3},                   {"dY4", dY4, DerVConv4, HorConv3},
      {"dXX7", dXX7, DerXXH7, VerConv5},                   {"dYY7", dYY7, DerYYV7, HorConv5},
      {"dXY7", dXY7, DerVConv6, DerHConv6},                {"dXX9", dXX9, DerXXH9, smoothYYV9},
      {"dYY9", dYY9, DerYYV9, smoothXXH9},                 {"dXY9", dXY9, DerVConv6, DerHConv6},
      {"dXY9_2", dXY9_2, DerVConv9, DerHConv9},
  };
  ImagePtr in = makeNoiseImage(15, 21, 4);
  for (const auto &t : cases) {
    SCOPED_TRACE(t.what);
    ImagePtr tmp = apply(t.first, in.get());
    EXPECT_EQ(firstDifference(*apply(t.filter, in.get()), *apply(t.second, tmp.get())), "");
  }
  // dXX_YY3 must equal the float sum of the dXX3 and dYY3 images, pixel by pixel and bit for bit.
  ImagePtr xx = apply(dXX3, in.get()), yy = apply(dYY3, in.get());
  for (uint i = 0; i < xx->size(); i++) xx->fel[0][i] = xx->fel[0][i] + yy->fel[0][i];
  EXPECT_EQ(firstDifference(*apply(dXX_YY3, in.get()), *xx), "");
}

// The small-image path runs the passes along x on transposed, padded planes
// (and its own vector loop); above 32 pixels a side it uses dX6 and dY6.
TEST(FixedKernels, GradientProductsAreTheProductsOfdX6AnddY6) {
  const int sizes[][2] = {{1, 1}, {2, 7}, {7, 2}, {3, 3}, {5, 6}, {19, 19},
                          {20, 13}, {13, 20}, {32, 32}, {33, 9}, {9, 40}};
  // The scalar path and the vector path are both checked against the same expectations.
  for (bool vector : {false, true}) {
    setVectorPaths(vector);
    for (const auto &s : sizes)
      for (int kind = 0; kind < 3; kind++) {
        SCOPED_TRACE(testing::Message() << (vector ? "vector " : "scalar ") << s[0] << "x" << s[1]
                                        << " kind " << kind);
        // Noise, values of both signs beside -0, and zeros whose border sums
        // are -0 when not started from 0 (+0 in the first row and column).
        ImagePtr in = kind == 0 ? makeNoiseImage(s[0], s[1], 23)
                      : kind == 1 ? synthetic::fromFunction(s[0], s[1], [](int x, int y) {
                                      return (x + y) % 3 == 0 ? -0.0 : (x % 2 ? 1.5 : -2.25);
                                    })
                                  : synthetic::fromFunction(s[0], s[1], [](int x, int y) {
                                      return x == 0 || y == 0 ? 0.0 : -0.0;
                                    });
        // The expectations are built from separate dX6 and dY6 images.
        ImagePtr dx = apply(dX6, in.get()), dy = apply(dY6, in.get());
        // The outputs start as zero images of the input's size before gradientProducts6 writes
        // into them.
        ImagePtr xx = synthetic::constant(s[0], s[1], 0), xy = synthetic::constant(s[0], s[1], 0),
                 yy = synthetic::constant(s[0], s[1], 0);
        gradientProducts6(in.get(), xx.get(), xy.get(), yy.get());
        ImagePtr ex = synthetic::constant(s[0], s[1], 0), exy = synthetic::constant(s[0], s[1], 0),
                 ey = synthetic::constant(s[0], s[1], 0);
        // The products are formed in float, so each expected value is one float multiply of the
        // separate derivatives.
        for (uint i = 0; i < in->size(); i++) {
          ex->fel[0][i] = dx->fel[0][i] * dx->fel[0][i];
          exy->fel[0][i] = dx->fel[0][i] * dy->fel[0][i];
          ey->fel[0][i] = dy->fel[0][i] * dy->fel[0][i];
        }
        EXPECT_EQ(firstDifference(*xx, *ex), "");
        EXPECT_EQ(firstDifference(*xy, *exy), "");
        EXPECT_EQ(firstDifference(*yy, *ey), "");
        // The interleaved form, for sides up to 32.
        std::vector<float> quads(in->size() * 4, 7.0f);
        const bool small = s[0] <= 32 && s[1] <= 32;
        // Must return true exactly when both sides are at most 32. The 33 x 9 and 9 x 40 cases
        // must return false.
        ASSERT_EQ(gradientProductQuads6(in.get(), quads.data()), small);
        if (!small) continue;
        for (uint i = 0; i < in->size(); i++) {
          // Each pixel's four floats are dx*dx, dx*dy, dy*dy and then 0. They are compared
          // bitwise, so -0 and +0 differ.
          const float expected[4] = {ex->fel[0][i], exy->fel[0][i], ey->fel[0][i], 0.0f};
          ASSERT_EQ(memcmp(&quads[4 * i], expected, sizeof expected), 0) << "pixel " << i;
        }
      }
  }
  // Leaves the vector paths switched on for the tests that follow.
  setVectorPaths(true);
}

TEST(FixedKernels, TinyImagesAndInPlaceUse) {
  const NamedFilter all[] = {
      {"smoothSqrt", smoothSqrt}, {"smooth5", smooth5}, {"smooth3", smooth3}, {"smooth9", smooth9},
      {"dX6", dX6},   {"dY6", dY6},   {"dX4", dX4},   {"dY4", dY4},   {"dXX7", dXX7},
      {"dYY7", dYY7}, {"dXY7", dXY7}, {"dXX9", dXX9}, {"dYY9", dYY9}, {"dXY9", dXY9},
      {"dXY9_2", dXY9_2}, {"dX2", dX2}, {"dY2", dY2}, {"dXX3", dXX3}, {"dYY3", dYY3},
      {"dXX5", dXX5}, {"dYY5", dYY5}, {"dXX_YY3", dXX_YY3}};
  // Sizes go down to a single pixel and to single rows and single columns.
  const int sizes[][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 6}, {6, 2}, {3, 3}, {11, 10}};
  for (const NamedFilter &f : all)
    for (const auto &s : sizes) {
      SCOPED_TRACE(testing::Message() << f.name << " " << s[0] << "x" << s[1]);
      ImagePtr in = makeNoiseImage(s[0], s[1], 9);
      ImagePtr out = apply(f.filter, in.get());
      EXPECT_TRUE(allFinite(*out));
      f.filter(in.get(), in.get());  // output may be the input
      // The in-place result must match the separate output bit for bit, because in still held the
      // original noise when out was made.
      EXPECT_EQ(firstDifference(*in, *out), "");
    }
}

// The passes run in place over the output (a ring of copied rows along y)
// give the bytes of passes from plane to plane, in either path and with the
// output being the input; the single rows of dYY7, dYY9 and dXY7 are the
// rows of their planes.
TEST(FixedKernels, InPlacePassesAndSingleRows) {
  // twoPass[f] and passes[f] describe the same filter, so the two arrays must stay in the same
  // order.
  const NamedFilter twoPass[] = {
      {"smoothSqrt", smoothSqrt}, {"smooth5", smooth5}, {"smooth3", smooth3}, {"smooth9", smooth9},
      {"dX6", dX6},   {"dY6", dY6},   {"dX4", dX4},   {"dY4", dY4},   {"dXX7", dXX7},
      {"dYY7", dYY7}, {"dXY7", dXY7}, {"dXX9", dXX9}, {"dYY9", dYY9}, {"dXY9", dXY9},
      {"dXY9_2", dXY9_2}};
  const struct {
    Filter first, second;
  } passes[] = {{HorConvSqrt2, VerConvSqrt2}, {HorConv5, VerConv5}, {HorConv3, VerConv3},
                {smoothXXH9, smoothYYV9},     {DerHConv6, VerConv5}, {DerVConv6, HorConv5},
                {DerHConv4, VerConv3},        {DerVConv4, HorConv3}, {DerXXH7, VerConv5},
                {DerYYV7, HorConv5},          {DerVConv6, DerHConv6}, {DerXXH9, smoothYYV9},
                {DerYYV9, smoothXXH9},        {DerVConv6, DerHConv6}, {DerVConv9, DerHConv9}};
  const int sizes[][2] = {{1, 1}, {2, 9}, {9, 2}, {4, 4}, {17, 23}, {40, 13}};
  for (bool vector : {false, true}) {
    setVectorPaths(vector);
    for (const auto &s : sizes) {
      ImagePtr in = makeNoiseImage(s[0], s[1], 31);
      for (size_t f = 0; f < sizeof twoPass / sizeof twoPass[0]; f++) {
        SCOPED_TRACE(testing::Message() << (vector ? "vector " : "scalar ") << twoPass[f].name
                                        << " " << s[0] << "x" << s[1]);
        ImagePtr tmp = apply(passes[f].first, in.get());
        ImagePtr expected = apply(passes[f].second, tmp.get());
        EXPECT_EQ(firstDifference(*apply(twoPass[f].filter, in.get()), *expected), "");
        // A copy of the input, so in stays unchanged for the next filter.
        ImagePtr inPlace(new ImageContent(in.get()));
        // Runs with the output being the input. The result must still equal the plane-to-plane
        // result.
        twoPass[f].filter(inPlace.get(), inPlace.get());
        EXPECT_EQ(firstDifference(*inPlace, *expected), "");
      }
      const struct {
        const char *what;
        Filter plane;
        void (*row)(ImageContent *, int, float *);
      } rowFilters[] = {{"dYY7", dYY7, dYY7Row}, {"dYY9", dYY9, dYY9Row}, {"dXY7", dXY7, dXY7Row}};
      for (const auto &f : rowFilters) {
        SCOPED_TRACE(testing::Message() << (vector ? "vector " : "scalar ") << f.what << "Row "
                                        << s[0] << "x" << s[1]);
        // Prefilled with 6 so that a row function which skips pixels leaves a visible difference.
        ImagePtr rows = synthetic::constant(s[0], s[1], 6.0f);
        // Each call writes row y of the filtered image into that row's storage.
        for (int y = 0; y < s[0]; y++) f.row(in.get(), y, rows->fel[y]);
        EXPECT_EQ(firstDifference(*rows, *apply(f.plane, in.get())), "");
      }
    }
  }
  setVectorPaths(true);
}

TEST(FixedKernels, BadArgumentsLeaveAZeroOutput) {
  ImagePtr in = makeNoiseImage(6, 7, 1);
  ImagePtr other = makeNoiseImage(7, 6, 1);
  ImagePtr out = synthetic::constant(6, 7, 2.0f);
  // A 7 x 6 input with a 6 x 7 output is a size mismatch, after which the output must be all
  // zeros.
  dX6(other.get(), out.get());
  EXPECT_EQ(firstDifference(*out, *synthetic::constant(6, 7, 0.0f)), "");
  out = synthetic::constant(6, 7, 2.0f);
  // A null input must also leave the output all zeros.
  dX2(nullptr, out.get());
  EXPECT_EQ(firstDifference(*out, *synthetic::constant(6, 7, 0.0f)), "");
  // An empty output and a null output must both return without effect, and empty keeps size 0.
  ImageContent empty(0, 0);
  smooth3(in.get(), &empty);
  smooth3(in.get(), nullptr);
  EXPECT_EQ(empty.size(), 0u);
}

}  // namespace
