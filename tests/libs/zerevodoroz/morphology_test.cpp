/*
 * Tests for grey-level erosion and dilation, both with an arbitrary odd-sized mask and with a
 * square box given by its radius and two values. The tests check how opening and closing are built
 * from those steps, what the circle and cross masks contain, and how borders and too-small images
 * are treated. Every filter is also run in place and with the mask as the result. ramp and binary
 * build the inputs, and deepCopy gives a separate block so that changes to the input cannot hide
 * behind sharing.
 */
#include "libs/zerevodoroz/morphology.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// Const access, so reading never detaches a shared image.
float at(const GrayImage &im, int x, int y) { return im(x, y); }

// A deterministic grey image with distinct values.
GrayImage ramp(int w, int h) {
  GrayImage im(w, h, 0.0f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      im(x, y) = static_cast<float>((x * 7 + y * 13) % 23);
  return im;
}

// A 0/1 image from rows of '#' (1) and '.' (0).
GrayImage binary(const std::vector<std::string> &rows) {
  // The width comes from the first row, so the list must not be empty and every row must be at
  // least that long.
  GrayImage im(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), 0.0f);
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x)
      im(x, y) = rows[y][x] == '#' ? 1.0f : 0.0f;
  return im;
}

void expectEqual(const GrayImage &a, const GrayImage &b) {
  ASSERT_EQ(a.width(), b.width());
  ASSERT_EQ(a.height(), b.height());
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      ASSERT_EQ(at(a, x, y), at(b, x, y)) << "at " << x << "," << y;
}

// Unlike copy construction, this copies pixels into a new block, so a later write to the source
// cannot change the copy.
GrayImage deepCopy(const GrayImage &im) {
  GrayImage c(im.width(), im.height(), 0.0f);
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x)
      c(x, y) = at(im, x, y);
  return c;
}

TEST(Morphology, OnePixelMasksCopyOrScale) {
  const GrayImage im = ramp(6, 5);
  GrayImage one(1, 1, 1.0f), two(1, 1, 2.0f), result;
  // With a 1x1 mask each result pixel is the input pixel times the mask value: 1 copies the image
  // and 2 doubles it.
  erode(im, one, result);
  expectEqual(result, im);
  erode(im, two, result);
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x)
      EXPECT_EQ(at(result, x, y), 2 * at(im, x, y));
}

TEST(Morphology, CrossDilationIsTheMaximumOfFivePixels) {
  const GrayImage im = ramp(7, 6);
  GrayImage cross, result;
  // Radius 1 gives the centre and its four neighbours; pixels within 1 of the border keep their
  // input value.
  createCrossMask(1, 1.0f, cross);
  dilate(im, cross, result);
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x) {
      float expected = at(im, x, y);
      if (x > 0 && y > 0 && x < im.width() - 1 && y < im.height() - 1)
        expected = std::max({at(im, x, y), at(im, x - 1, y), at(im, x + 1, y),
                             at(im, x, y - 1), at(im, x, y + 1)});
      EXPECT_EQ(at(result, x, y), expected) << x << "," << y;
    }
}

TEST(Morphology, MaskWithoutPositiveValuesGivesTheExtremes) {
  const GrayImage im = ramp(3, 3);
  GrayImage zero(3, 3, 0.0f), result;
  // No mask entry above 0 takes part, so inside the border erosion keeps its start value 1e13 and
  // dilation keeps -1e13; the border pixel (0, 0) keeps the input.
  erode(im, zero, result);
  EXPECT_EQ(at(result, 1, 1), 1e13f);
  dilate(im, zero, result);
  EXPECT_EQ(at(result, 1, 1), -1e13f);
  EXPECT_EQ(at(result, 0, 0), at(im, 0, 0));
}

TEST(Morphology, BoxErosionAndDilationOfATwoValuedImage) {
  const GrayImage im = binary({"......",
                               ".####.",
                               ".####.",
                               ".###..",
                               "......"});
  GrayImage eroded, dilated;
  // Radius 1 is a 3x3 box: (2, 2) sees rows 1..3 and columns 1..3, all '#', while (3, 2) sees the
  // '.' at (4, 3) and becomes 0.
  erodeBlockMask(im, 1, eroded, 1.0f, 0.0f);
  dilateBlockMask(im, 1, dilated, 1.0f, 0.0f);
  // Borders keep the input; inside, 1 only where the whole 3x3 box is 1 ...
  expectEqual(eroded, binary({"......",
                              "......",
                              "..#...",
                              "......",
                              "......"}));
  // ... and 1 wherever the box holds a 1.
  expectEqual(dilated, binary({"......",
                               ".####.",
                               ".####.",
                               ".####.",
                               "......"}));
}

TEST(Morphology, BoxOpeningAndClosingComposeTheirSteps) {
  const GrayImage im = binary({".......",
                               ".#####.",
                               ".#####.",
                               ".##.##.",
                               ".#####.",
                               ".......",
                               "......."});
  GrayImage step, expected, result;
  // Opening is compared exactly with erosion followed by dilation, and closing with dilation
  // followed by erosion.
  erodeBlockMask(im, 1, step, 1.0f, 0.0f);
  dilateBlockMask(step, 1, expected, 1.0f, 0.0f);
  openingBlockMask(im, 1, result, 1.0f, 0.0f);
  expectEqual(result, expected);
  dilateBlockMask(im, 1, step, 1.0f, 0.0f);
  erodeBlockMask(step, 1, expected, 1.0f, 0.0f);
  closingBlockMask(im, 1, result, 1.0f, 0.0f);
  expectEqual(result, expected);
  EXPECT_EQ(at(result, 3, 3), 1.0f); // the hole is closed
}

TEST(Morphology, CircleMaskOfRadiusTwoHasThirteenPixels) {
  GrayImage mask;
  // Radius 2 gives a 5x5 mask whose set pixels satisfy dx^2 + dy^2 <= 4: 5 in the middle row, 3 in
  // each row beside it and 1 at each end, 13 in all; corner offset (-2, -2) gives 8 and stays 0.
  createCircleMask(2, 1.0f, mask);
  ASSERT_EQ(mask.width(), 5);
  ASSERT_EQ(mask.height(), 5);
  int set = 0;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      set += at(mask, x, y) == 1.0f;
  EXPECT_EQ(set, 13);
  EXPECT_EQ(at(mask, 0, 0), 0.0f);
  EXPECT_EQ(at(mask, 0, 2), 1.0f);
}

TEST(Morphology, ImageTooNarrowForTheBoxIsLeftAsItIs) {
  // Tall enough for the box but too narrow: nothing may be computed.
  const GrayImage im = binary({"#.", "##", "#.", "##", ".#"});
  GrayImage result;
  for (int r : {1, 2}) {
    erodeBlockMask(im, r, result, 1.0f, 0.0f);
    expectEqual(result, im);
    dilateBlockMask(im, r, result, 1.0f, 0.0f);
    expectEqual(result, im);
  }
}

using Filter = std::function<void(const GrayImage &, GrayImage &)>;

struct NamedFilter {
  const char *name;
  Filter run;
};

std::vector<NamedFilter> allFilters() {
  // Static storage lets the capture-free lambdas use disc; each call rebuilds it as a radius-1
  // circle.
  static GrayImage disc;
  createCircleMask(1, 1.0f, disc);
  return {
      {"erode", [](const GrayImage &i, GrayImage &r) { erode(i, disc, r); }},
      {"dilate", [](const GrayImage &i, GrayImage &r) { dilate(i, disc, r); }},
      {"opening", [](const GrayImage &i, GrayImage &r) { opening(i, disc, r); }},
      {"closing", [](const GrayImage &i, GrayImage &r) { closing(i, disc, r); }},
      {"erodeBlockMask", [](const GrayImage &i, GrayImage &r) { erodeBlockMask(i, 1, r, 1, 0); }},
      {"dilateBlockMask", [](const GrayImage &i, GrayImage &r) { dilateBlockMask(i, 1, r, 1, 0); }},
      {"openingBlockMask", [](const GrayImage &i, GrayImage &r) { openingBlockMask(i, 1, r, 1, 0); }},
      {"closingBlockMask", [](const GrayImage &i, GrayImage &r) { closingBlockMask(i, 1, r, 1, 0); }},
  };
}

TEST(Morphology, InputIsUnchangedAndInPlaceCallsGiveTheSameResult) {
  const GrayImage im = binary({"#..#.##",
                               ".####..",
                               "##.####",
                               ".#####.",
                               "###..##",
                               ".#.#.#."});
  const GrayImage original = deepCopy(im);
  for (const NamedFilter &f : allFilters()) {
    SCOPED_TRACE(f.name);
    GrayImage result;
    // The first check is against a deep copy, so any write into the input block would show; the
    // in-place run passes one image as both input and result.
    f.run(im, result);
    expectEqual(im, original);
    GrayImage inPlace = deepCopy(im);
    f.run(inPlace, inPlace);
    expectEqual(inPlace, result);
  }
}

TEST(Morphology, ResultMayBeTheMask) {
  const GrayImage im = ramp(6, 6);
  GrayImage cross, expected;
  createCrossMask(1, 1.0f, cross);
  dilate(im, cross, expected);
  // The mask is also the result, and the output must still match the run with a separate result.
  dilate(im, cross, cross);
  expectEqual(cross, expected);
}

TEST(MorphologyDeathTest, EvenMaskEndsWithItsAssertion) {
  const GrayImage im = ramp(5, 5);
  GrayImage wide(2, 3, 1.0f), tall(3, 4, 1.0f), result;
  // A 2-wide mask fails the width check and a 4-high mask fails the height check; the regexes
  // escape the asserted expressions.
  EXPECT_DEATH(erode(im, wide, result), "\\(mask\\.width\\(\\) % 2\\) == 1");
  EXPECT_DEATH(dilate(im, tall, result), "\\(mask\\.height\\(\\) % 2\\) == 1");
}

} // namespace
