// arcTangents gives std::atan2 bit for bit, whichever path runs: pairs whose
// ratio sweeps the float range in all four quadrants, gradient-like integer
// differences, and the pairs the library treats apart (zeros, infinities,
// NaNs, x = 1, subnormals, ratios beyond 2^60). gradientMagnitudes gives the
// scalar square root of the sum of squares bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "ImageContent/arcTangent.h"
#include "ImageContent/vectorPaths.h"

namespace {

uint32_t bitsOf(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

float floatOf(uint32_t b) {
  float v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// Number of pairs whose arcTangents value differs in any bit from std::atan2,
// with the vector paths allowed and forbidden.
int mismatches(const std::vector<float> &y, const std::vector<float> &x) {
  int bad = 0;
  for (bool vector : {true, false}) {
    setVectorPaths(vector);
    std::vector<float> out(y.size());
    arcTangents(y.data(), x.data(), out.data(), (int)y.size());
    for (size_t i = 0; i < y.size(); i++)
      if (bitsOf(out[i]) != bitsOf(std::atan2(y[i], x[i]))) {
        if (bad < 5)
          ADD_FAILURE() << "atan2(" << y[i] << ", " << x[i] << ") vector " << vector << ": "
                        << out[i] << " vs " << std::atan2(y[i], x[i]);
        bad++;
      }
  }
  setVectorPaths(true);
  return bad;
}

TEST(ArcTangents, RatiosOverTheFloatRangeInEveryQuadrant) {
  std::vector<float> y, x;
  // y / x = t exactly for x = +-2, y = +-2t.
  for (uint32_t b = 0; b < 0x7f000000u; b += 7919) {
    const float t = floatOf(b);
    for (float sy : {1.0f, -1.0f})
      for (float sx : {2.0f, -2.0f}) {
        y.push_back(sy * 2 * t);
        x.push_back(sx);
      }
  }
  EXPECT_EQ(mismatches(y, x), 0);
}

TEST(ArcTangents, GradientDifferences) {
  std::vector<float> y, x;
  for (int dy = -255; dy <= 255; dy += 2)
    for (int dx = -255; dx <= 255; dx++) {
      y.push_back(dy * 0.73f);
      x.push_back(dx * 1.19f);
    }
  EXPECT_EQ(mismatches(y, x), 0);
}

TEST(ArcTangents, PairsTheLibraryTreatsApart) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float values[] = {0.0f,   -0.0f,     1.0f,   -1.0f, inf,     -inf,   nan,
                          1e-45f, -1e-40f,   1e-30f, 3e38f, -2e-20f, 1e20f,  0.4375f,
                          0.6875f, 1.1875f, 2.4375f, 3.3e7f, 1.9e-9f, 7.0f,  -5.5f};
  std::vector<float> y, x;
  for (float a : values)
    for (float b : values) {
      y.push_back(a);
      x.push_back(b);
    }
  EXPECT_EQ(mismatches(y, x), 0);
}

TEST(ArcTangents, OutputMayBeAnInput) {
  std::vector<float> y, x;
  for (int i = 0; i < 37; i++) {
    y.push_back(i % 5 == 0 ? 0.0f : (float)(i - 18));
    x.push_back(i % 7 == 0 ? -0.0f : (float)(11 - i) * 0.5f);
  }
  std::vector<float> expected(y.size());
  for (size_t i = 0; i < y.size(); i++) expected[i] = std::atan2(y[i], x[i]);
  std::vector<float> inY = y, inX = x;
  arcTangents(inY.data(), x.data(), inY.data(), (int)y.size());
  arcTangents(y.data(), inX.data(), inX.data(), (int)y.size());
  for (size_t i = 0; i < y.size(); i++) {
    EXPECT_EQ(bitsOf(inY[i]), bitsOf(expected[i])) << i;
    EXPECT_EQ(bitsOf(inX[i]), bitsOf(expected[i])) << i;
  }
}

TEST(GradientMagnitudes, SameBitsAsTheScalarExpression) {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> x, y;
  for (int i = -300; i <= 300; i += 7)
    for (int j = -300; j <= 300; j += 3) {
      x.push_back(i * 0.731f);
      y.push_back(j * 1.37f);
    }
  for (float v : {0.0f, -0.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1e-30f, 3e19f,
                  2e38f}) {
    x.push_back(v);
    y.push_back(1.5f);
    x.push_back(-2.0f);
    y.push_back(v);
  }
  for (bool vector : {true, false}) {
    setVectorPaths(vector);
    for (int n : {(int)x.size(), 31, 13, 8, 3}) {
      std::vector<float> out(n);
      gradientMagnitudes(x.data(), y.data(), out.data(), n);
      for (int i = 0; i < n; i++)
        ASSERT_EQ(bitsOf(out[i]), bitsOf(std::sqrt(x[i] * x[i] + y[i] * y[i])))
            << x[i] << " " << y[i] << " vector " << vector;
    }
  }
  setVectorPaths(true);
}

}  // namespace
