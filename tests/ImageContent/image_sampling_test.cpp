// Sampling of the grey float plane: getValue, both interpolate forms and scale
// with their border rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "ImageContent/imageContent.h"
#include "test_files.h"
#include "tests/support/scalarAndVector.h"

namespace {
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A float image whose value is a linear function of the position, so that
// bilinear samples are known exactly: value = 10 * row + column.
std::unique_ptr<ImageContent> linearImage(uint height, uint width) {
  std::unique_ptr<ImageContent> img(new ImageContent(height, width));
  for (uint r = 0; r < height; r++)
    for (uint c = 0; c < width; c++) img->fel[r][c] = (float)(10 * r + c);
  return img;
}
}  // namespace

TEST(GetValue, BorderRules) {
  auto img = linearImage(3, 4);  // W = 4, H = 3
  struct Case {
    float x, y, value;
  } cases[] = {
      {1.5f, 0.5f, 6.5f},   // interior: bilinear
      {0, 0, 0},            // first pixel
      {3, 2, 23},           // last pixel
      {3, 0.5f, 8},         // last column: interpolated down the column
      {1.25f, 2, 21.25f},   // last row: interpolated along the row
      {3.5f, 2.5f, 23},     // floor on the last pixel: that pixel
      {3.5f, 1, 13},        // floor on the last column: no step to the right
      {-0.5f, 3, 0},        // outside
      {4, 0, 0},
      {0, 3, 0},
      {-0.0001f, 1, 0},
      {kNaN, 1, 0},
      {1, kInf, 0},
      {-kInf, 1, 0},
      {1e30f, 1e30f, 0},
  };
  for (const Case &c : cases) EXPECT_FLOAT_EQ(img->getValue(c.x, c.y), c.value) << c.x << "," << c.y;
}

TEST(Interpolate, IdentityCopiesWindowExactly) {
  std::unique_ptr<ImageContent> src(new ImageContent(20u, 20u));
  for (uint i = 0; i < src->size(); i++) src->fel[0][i] = (float)((i * 37) % 101);
  ImageContent patch(5u, 5u);
  patch.interpolate(src.get(), 10, 10, 1, 0, 0, 1);
  for (int r = 0; r < 5; r++)
    for (int c = 0; c < 5; c++) EXPECT_EQ(patch.fel[r][c], src->fel[8 + r][8 + c]);
}

TEST(Interpolate, SubpixelShiftAndAffineMapOnLinearImage) {
  auto src = linearImage(30, 30);
  ImageContent patch(7u, 9u);
  float a = 0.5f, b = -0.25f, c = 0.75f, d = 1.5f;
  patch.interpolate(src.get(), 12.3f, 14.6f, a, b, c, d);
  for (int i = -3; i <= 3; i++)
    for (int j = -4; j <= 4; j++) {
      double X = 12.3f + (double)a * j + (double)b * i;
      double Y = 14.6f + (double)c * j + (double)d * i;
      EXPECT_NEAR(patch.fel[3 + i][4 + j], 10 * Y + X, 1e-4) << i << "," << j;
    }
}

TEST(Interpolate, OutsideAndLastColumnOrRowGiveZero) {
  auto src = linearImage(10, 10);
  ImageContent patch(5u, 5u);
  patch.interpolate(src.get(), 8, 8, 1, 0, 0, 1);  // covers source 6..10
  for (int r = 0; r < 5; r++)
    for (int c = 0; c < 5; c++) {
      bool inside = 6 + r < 9 && 6 + c < 9;  // floor on the last row or column gives 0
      EXPECT_EQ(patch.fel[r][c], inside ? (float)(10 * (6 + r) + 6 + c) : 0.0f) << r << "," << c;
    }
  for (float bad : {kNaN, kInf, -kInf}) {
    patch.interpolate(src.get(), bad, 5, 1, 0, 0, 1);
    for (uint i = 0; i < patch.size(); i++) ASSERT_EQ(patch.fel[0][i], 0.0f);
    patch.interpolate(src.get(), 5, 5, bad, 0, 0, 1);
    EXPECT_EQ(patch.fel[2][2], 0.0f);  // j = 0 gives 0 * bad = NaN
  }
}

TEST(Interpolate, EvenSizedPatchStaysInsideItsPlane) {
  auto src = linearImage(20, 20);
  ImageContent patch(4u, 6u);
  patch.interpolate(src.get(), 10, 10, 1, 0, 0, 1);
  // Centre pixel (3, 2) holds the source centre; the loops cover the patch only.
  EXPECT_EQ(patch.fel[2][3], 110.0f);
  EXPECT_EQ(patch.fel[0][0], (float)(10 * 8 + 7));
  EXPECT_EQ(patch.fel[3][5], (float)(10 * 11 + 12));
}

TEST(Interpolate, RotationFormAtNinetyDegrees) {
  auto src = linearImage(30, 30);
  ImageContent patch(5u, 5u);
  patch.interpolate(src.get(), 15, 15, 1.0f, 1.0f, 90.0f);
  // Patch column offset j reads source row offset -j; row offset i reads column offset +i.
  for (int i = -2; i <= 2; i++)
    for (int j = -2; j <= 2; j++)
      EXPECT_NEAR(patch.fel[2 + i][2 + j], 10 * (15 - j) + (15 + i), 1e-3) << i << "," << j;

  ImageContent scaled(5u, 5u);
  scaled.interpolate(src.get(), 15, 15, 2.0f, 4.0f, 0.0f);
  // One source pixel spans sx patch columns and sy patch rows.
  EXPECT_FLOAT_EQ(scaled.fel[2][4], 10 * 15 + 16);
  EXPECT_FLOAT_EQ(scaled.fel[4][2], 10 * 15.5f + 15);
}

TEST(Scale, UnitFactorCopiesSource) {
  std::unique_ptr<ImageContent> src(new ImageContent(9u, 13u));
  for (uint i = 0; i < src->size(); i++) src->fel[0][i] = (float)((i * 53) % 97) / 3;
  ImageContent dst(9u, 13u);
  dst.scale(src.get(), 1, 1);
  EXPECT_EQ(floatsOf(dst.fel, dst), floatsOf(src->fel, *src));
}

TEST(Scale, HalvingAndBorderRules) {
  auto src = linearImage(5, 6);  // W = 6, H = 5
  ImageContent dst(4u, 5u);      // larger than half the source
  dst.scale(src.get(), 2, 2);
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 5; c++) {
      int sc = std::min(2 * c, 5), sr = std::min(2 * r, 4);  // beyond the edge: last column/row
      EXPECT_EQ(dst.fel[r][c], (float)(10 * sr + sc)) << r << "," << c;
    }
  ImageContent fine(7u, 9u);
  fine.scale(src.get(), 0.75f, 0.75f);
  for (int r = 0; r < 7; r++)
    for (int c = 0; c < 9; c++) {
      double X = c * 0.75, Y = r * 0.75;
      // Beyond the last column the row floor is taken without interpolation.
      double Yc = std::min(Y, 4.0);
      double expected = X >= 6 ? 10 * std::floor(Yc) + 5 : 10 * Yc + std::min(X, 5.0);
      EXPECT_NEAR(fine.fel[r][c], expected, 1e-5) << r << "," << c;
    }
  // Border rows and columns beyond the edge are copies, not interpolations.
  ImageContent far(3u, 3u);
  far.scale(src.get(), 2.7f, 2.7f);
  EXPECT_EQ(far.fel[0][2], 5.0f);  // X = 5.4: last column, row 0
  EXPECT_EQ(far.fel[2][0], 40.0f); // Y = 5.4: last row, column 0
  EXPECT_EQ(far.fel[2][2], 45.0f);
  EXPECT_NEAR(far.fel[1][1], 10 * 2.7 + 2.7, 1e-5);
}

TEST(Scale, FactorsOutsideTheContractStayInsideTheSource) {
  auto src = linearImage(4, 4);
  ImageContent dst(3u, 3u, "float", -1.0f);
  dst.scale(src.get(), -1.0f, kNaN);
  for (uint i = 0; i < dst.size(); i++) EXPECT_EQ(dst.fel[0][i], 0.0f);
  dst.scale(src.get(), kInf, 0);
  EXPECT_EQ(dst.fel[2][2], 3.0f);
}

TEST(Sampling, NonFloatImagesAreLeftAlone) {
  ImageContent bytes(4u, 4u, "uchar", 9.0f);
  ImageContent dst(3u, 3u, "float", -1.0f);
  dst.scale(&bytes, 1, 1);
  dst.interpolate(&bytes, 1, 1, 1, 0, 0, 1);
  EXPECT_EQ(dst.fel[1][1], -1.0f);
  EXPECT_EQ(bytes.getValue(1, 1), 0.0f);
}

// The vector rows must give the scalar loop's bytes for windows wholly inside
// the plane (where the range tests are skipped), across its edges and
// outside it: random sizes, centres near and beyond the edges, and affine
// maps from tiny to large, rotated and reflected.
TEST(Interpolate, VectorRowsMatchTheScalarLoopOnRandomWindows) {
  std::mt19937 random(31);
  ImageContent plane(57u, 83u);
  std::uniform_real_distribution<float> pixel(-50.0f, 300.0f);
  for (uint i = 0; i < plane.size(); i++) plane.fel[0][i] = pixel(random);
  std::uniform_int_distribution<int> side(1, 70);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), shape(-2.5f, 2.5f);
  auto windows = [&random, &plane, &side, &unit, &shape]() {
    std::mt19937 again = random;  // the same windows in both runs
    scalar_and_vector::Bytes run;
    for (int n = 0; n < 400; n++) {
      ImageContent window((uint)side(again), (uint)side(again));
      const float x = -10.0f + 103.0f * unit(again), y = -10.0f + 77.0f * unit(again);
      float m[4];
      for (float &e : m) e = shape(again);
      if (n % 4 == 0) m[1] = m[2] = 0.0f;  // axis-aligned rows and columns
      if (n % 8 == 1) {                      // small steps: mostly inside
        for (float &e : m) e *= 0.1f;
      }
      window.interpolate(&plane, x, y, m[0], m[1], m[2], m[3]);
      scalar_and_vector::appendImage(run, window);
    }
    return run;
  };
  scalar_and_vector::expectSameBytes(windows);
}
