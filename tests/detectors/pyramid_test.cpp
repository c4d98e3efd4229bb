/*
 * Checks buildPyramid, harris_grad, secondMomentImages and GradOriImages2 by rebuilding their
 * outputs by hand with the same filters (smooth5, smoothSqrt, ImageContent::scale) and comparing
 * them bit for bit. Pyramid owns the levels a call fills, and ramp supplies deterministic,
 * non-constant pixels. The expected pyramid levels are rebuilt from earlier levels of the same
 * pyramid, so each comparison isolates one resampling step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ImageContent/imageContent.h"
#include "detectors/scalePyramid.h"
#include "gauss_iir/fixed_kernels.h"
#include "tests/support/synthetic.h"

namespace {

struct Pyramid {
  std::vector<ImageContent *> levels;
  std::vector<float> scales;
  // Frees the levels when the test scope ends, including after an ASSERT returns early.
  ~Pyramid() { deleteImages(levels); }
};

synthetic::Image ramp(int height, int width) {
  // Pixel (column c, row r) is (7c + 13r) mod 256; for example (2, 1) gives 27.
  return synthetic::fromFunction(height, width,
                                 [](int c, int r) { return (float)((c * 7 + r * 13) % 256); });
}

// Compares sizes first, then every float exactly. It walks fel[0] across size() pixels, so it
// relies on rows stored in one block.
bool samePixels(ImageContent *a, ImageContent *b) {
  if (a->x() != b->x() || a->y() != b->y()) return false;
  for (uint i = 0; i < a->size(); i++)
    if (a->fel[0][i] != b->fel[0][i]) return false;
  return true;
}

TEST(BuildPyramid, SidesAndScalesOf100x100) {
  auto image = ramp(100, 100);
  Pyramid p;
  buildPyramid(image.get(), p.levels, p.scales, 1.2f);
  // Level 1 is 100 / 1.2 = 83.3, truncated to 83; level 2 is 100 / 1.44 = 69.4, giving 69; level 3
  // is 83 / 1.44 = 57.6, giving 57. The pyramid stops once a side reaches 12.
  const std::vector<uint> sides = {100, 83, 69, 57, 47, 39, 32, 27, 22, 18, 15, 12};
  ASSERT_EQ(p.levels.size(), sides.size());
  ASSERT_EQ(p.scales.size(), sides.size());
  float expected = 1.0f;
  for (size_t k = 0; k < sides.size(); k++) {
    EXPECT_EQ(p.levels[k]->x(), sides[k]) << "level " << k;
    EXPECT_EQ(p.levels[k]->y(), sides[k]) << "level " << k;
    EXPECT_EQ(p.scales[k], expected) << "level " << k;  // step^k multiplied in float
    expected = 1.2f * expected;
  }
  // 1.2 raised to the 11th power is about 7.43.
  EXPECT_NEAR(p.scales.back(), 7.43f, 0.005f);
}

TEST(BuildPyramid, LevelsOf640x480DescendInTwoChains) {
  auto image = ramp(480, 640);
  Pyramid p;
  buildPyramid(image.get(), p.levels, p.scales, 1.2f);
  ASSERT_EQ(p.levels.size(), 21u);
  EXPECT_EQ(p.levels.back()->x(), 16u);
  EXPECT_EQ(p.levels.back()->y(), 12u);

  // Level 0 is the smoothed input, level 1 level 0 resampled by step, and
  // every later level (the last, odd-count one included) level k - 2
  // resampled by step^2.
  ImageContent smoothed(480, 640);
  smooth5(image.get(), &smoothed);
  EXPECT_TRUE(samePixels(p.levels[0], &smoothed));
  const float step = 1.2f, step2 = step * step;
  // Mirrors the construction rule: level 1 comes from level 0 by step, and each later level comes
  // from level k - 2 by step squared.
  for (size_t k = 1; k < p.levels.size(); k++) {
    ImageContent expected(p.levels[k]->y(), p.levels[k]->x());
    if (k == 1)
      expected.scale(p.levels[0], step, step);
    else
      expected.scale(p.levels[k - 2], step2, step2);
    EXPECT_TRUE(samePixels(p.levels[k], &expected)) << "level " << k;
  }
}

struct SmallCase {
  int height, width;
  float step;
  size_t levels;
};

class BuildPyramidSmall : public ::testing::TestWithParam<SmallCase> {};

// Inputs with a side of 12 or less keep level 0 only; a step that cannot
// shrink the image stops the levels instead of looping for ever.
TEST_P(BuildPyramidSmall, BuildsOnlyTheLevelsThatExist) {
  const SmallCase c = GetParam();
  auto image = ramp(c.height, c.width);
  Pyramid p;
  buildPyramid(image.get(), p.levels, p.scales, c.step);
  ASSERT_EQ(p.levels.size(), c.levels);
  ASSERT_EQ(p.scales.size(), c.levels);
  ImageContent smoothed(c.height, c.width);
  smooth5(image.get(), &smoothed);
  EXPECT_TRUE(samePixels(p.levels[0], &smoothed));
  EXPECT_EQ(p.scales[0], 1.0f);
  // Only a two-level case has a level 1 to rebuild, made from level 0 by the case's step.
  if (c.levels == 2) {
    ImageContent expected(p.levels[1]->y(), p.levels[1]->x());
    expected.scale(p.levels[0], c.step, c.step);
    EXPECT_TRUE(samePixels(p.levels[1], &expected));
  }
}

// 13 x 13 at step 1.2 gives a second level of side 10; steps of 1.0 and NaN never shrink the
// image; a step of 1000 leaves no pixel.
INSTANTIATE_TEST_SUITE_P(Cases, BuildPyramidSmall,
                         ::testing::Values(SmallCase{12, 40, 1.2f, 1}, SmallCase{40, 12, 1.2f, 1},
                                           SmallCase{1, 1, 1.2f, 1}, SmallCase{13, 13, 1.2f, 2},
                                           SmallCase{50, 50, 1.0f, 1}, SmallCase{50, 50, NAN, 1},
                                           SmallCase{13, 13, 1.01f, 1},
                                           SmallCase{20, 20, 1000.0f, 1}));

TEST(BuildPyramid, NullOrEmptyInputGivesNoLevel) {
  Pyramid p;
  // The same lists receive both calls, so neither a null input nor a uchar image may add a level.
  buildPyramid(nullptr, p.levels, p.scales, 1.2f);
  ImageContent bytes(20u, 20u, "uchar");
  buildPyramid(&bytes, p.levels, p.scales, 1.2f);
  EXPECT_TRUE(p.levels.empty());
  EXPECT_TRUE(p.scales.empty());
}

TEST(HarrisGrad, MomentsAreSmoothedProductsAndResponseCombinesThem) {
  auto dx =
      synthetic::fromFunction(20, 24, [](int c, int r) { return (float)((c * 3 + r) % 7) - 3; });
  auto dy =
      synthetic::fromFunction(20, 24, [](int c, int r) { return (float)((c + r * 5) % 11) - 5; });
  ImageContent response(20, 24), xx(20, 24), xy(20, 24), yy(20, 24);
  // xx, xy and yy must be the smoothSqrt of dx*dx, dx*dy and dy*dy, and the response is a*b - c*c
  // - 0.05*(a + b)^2.
  harris_grad(dx.get(), dy.get(), &response, &xx, &xy, &yy);

  ImageContent p(20, 24), expected(20, 24);
  for (uint i = 0; i < p.size(); i++) p.fel[0][i] = dx->fel[0][i] * dy->fel[0][i];
  smoothSqrt(&p, &expected);
  EXPECT_TRUE(samePixels(&xy, &expected));
  for (uint i = 0; i < p.size(); i++) p.fel[0][i] = dy->fel[0][i] * dy->fel[0][i];
  smoothSqrt(&p, &expected);
  EXPECT_TRUE(samePixels(&yy, &expected));
  for (uint i = 0; i < p.size(); i++) {
    const double a = xx.fel[0][i], b = yy.fel[0][i], c = xy.fel[0][i];
    // For example, a = 4, b = 1, c = 1 gives 4 - 1 - 0.05 * 25 = 1.75. The tolerance grows with
    // |a*b|.
    EXPECT_NEAR(response.fel[0][i], a * b - c * c - 0.05 * (a + b) * (a + b),
                1e-5 * (1 + std::fabs(a * b)));
  }

  ImageContent xx2(20, 24), xy2(20, 24), yy2(20, 24);
  // The moments-only call must produce exactly the same three images as harris_grad.
  secondMomentImages(dx.get(), dy.get(), &xx2, &xy2, &yy2);
  EXPECT_TRUE(samePixels(&xx, &xx2));
  EXPECT_TRUE(samePixels(&xy, &xy2));
  EXPECT_TRUE(samePixels(&yy, &yy2));
}

TEST(HarrisGrad, RefusesImagesOfDifferentSizes) {
  auto dx = synthetic::fromFunction(10, 10, [](int, int) { return 1.0f; });
  auto dy = synthetic::fromFunction(10, 12, [](int, int) { return 1.0f; });
  ImageContent response(10u, 10u, "float", 7.0f), xx(10u, 10u, "float", 7.0f),
      xy(10u, 10u, "float", 7.0f), yy(10u, 10u, "float", 7.0f);
  // With sizes that differ, every output keeps its fill value of 7.
  harris_grad(dx.get(), dy.get(), &response, &xx, &xy, &yy);
  EXPECT_EQ(response.fel[5][5], 7.0f);
  EXPECT_EQ(xx.fel[5][5], 7.0f);
}

TEST(GradOriImages2, DifferencesMagnitudeAndOrientation) {
  // A ramp rising along the rows: gradient straight down, atan2 = pi/2.
  auto image = synthetic::fromFunction(9, 9, [](int c, int r) { return (float)(3 * r + 0 * c); });
  ImageContent dx(9, 9), dy(9, 9), magnitude(9, 9), orientation(9, 9);
  // The differences are undivided central ones: at row 4, 3*5 - 3*3 = 6, and atan2(6, 0) = pi/2.
  GradOriImages2(image.get(), &dx, &dy, &magnitude, &orientation);
  EXPECT_EQ(dx.fel[4][4], 0.0f);
  EXPECT_EQ(dy.fel[4][4], 6.0f);
  EXPECT_EQ(magnitude.fel[4][4], 6.0f);
  EXPECT_NEAR(orientation.fel[4][4], M_PI / 2, 1e-6);
  // A falling ramp along the columns points to pi, never -pi.
  auto falling = synthetic::fromFunction(9, 9, [](int c, int) { return (float)(-2 * c); });
  // dx = -2*5 - (-2*3) = -4 and dy = 0, so atan2(0, -4) = pi.
  GradOriImages2(falling.get(), &dx, &dy, &magnitude, &orientation);
  EXPECT_EQ(magnitude.fel[4][4], 4.0f);
  EXPECT_FLOAT_EQ(orientation.fel[4][4], (float)M_PI);
}

}  // namespace
