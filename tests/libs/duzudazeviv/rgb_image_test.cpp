/*
 * Tests for OpRGBImage, which converts a QImage into a grid of RGBPixel values and back. The tests
 * cover palette images, 32-bit formats with other byte orders, and alpha being dropped on the way
 * back. They also cover quarter turns, region extraction with clamped borders, copying from a
 * smaller QImage and grey conversion. Copies share one pixel block until a write through the
 * non-const operator() or copyFrom gives the writer its own block. The helpers build
 * position-coded images and compare them pixel by pixel, and the death test relies on the
 * library's assert being compiled in.
 */
#include "libs/duzudazeviv/opRGBImage.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// Reads through the const overload, so a check never causes the detach that a write access can
// cause on a shared block.
RGBPixel px(const OpRGBImage &im, int x, int y) { return im(x, y); }

// w x h image whose pixel (x, y) encodes its position.
OpRGBImage numbered(int w, int h) {
  // Pixel (x, y) becomes (x, y, x * 16 + y), so (2, 2) holds (2, 2, 34); the blue value differs
  // per pixel while y stays below 16.
  OpRGBImage im(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      im(x, y) = RGBPixel(x, y, x * 16 + y);
  return im;
}

// Sizes are asserted first so the loops never index past the smaller image; a failed ASSERT
// returns only from this helper.
void expectSamePixels(const OpRGBImage &a, const OpRGBImage &b) {
  ASSERT_EQ(a.width(), b.width());
  ASSERT_EQ(a.height(), b.height());
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      ASSERT_EQ(px(a, x, y), px(b, x, y)) << x << "," << y;
}

TEST(OpRGBImage, PaletteImageGivesThePaletteColours) {
  // Two palette entries; fill(0) sets every index to 0 and only (1, 1) gets index 1, so the
  // constructor must resolve indices to palette colours.
  QImage q(3, 2, QImage::Format_Indexed8);
  q.setColorCount(2);
  q.setColor(0, qRgb(10, 20, 30));
  q.setColor(1, qRgb(200, 100, 50));
  q.fill(0);
  q.setPixel(1, 1, 1);
  const OpRGBImage im(q);
  ASSERT_EQ(im.width(), 3);
  ASSERT_EQ(im.height(), 2);
  EXPECT_EQ(px(im, 0, 0), RGBPixel(10, 20, 30));
  EXPECT_EQ(px(im, 1, 1), RGBPixel(200, 100, 50));
}

TEST(OpRGBImage, ThirtyTwoBitFormatsOfAnotherByteOrderAreConverted) {
  // setPixel takes a QRgb and Qt stores it in each format's own layout, so the constructor has to
  // convert back; with alpha 255 premultiplying leaves the channels unchanged.
  for (QImage::Format f : {QImage::Format_RGBA8888, QImage::Format_RGBX8888,
                           QImage::Format_ARGB32_Premultiplied}) {
    SCOPED_TRACE(f);
    QImage q(2, 1, f);
    q.setPixel(0, 0, qRgb(200, 100, 50));
    q.setPixel(1, 0, qRgb(1, 2, 3));
    const OpRGBImage im(q);
    EXPECT_EQ(px(im, 0, 0), RGBPixel(200, 100, 50));
    EXPECT_EQ(px(im, 1, 0), RGBPixel(1, 2, 3));
  }
}

TEST(OpRGBImage, RoundTripKeepsColoursWithAlpha255) {
  // Alpha 100 in a non-premultiplied format: the RGB bytes must come through unscaled while the
  // returned image carries alpha 255.
  QImage q(4, 3, QImage::Format_ARGB32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      q.setPixel(x, y, qRgba(x * 60, y * 80, 7, 100));
  const OpRGBImage im(q);
  const QImage back = im.getQtImage();
  ASSERT_EQ(back.size(), q.size());
  EXPECT_EQ(back.depth(), 32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(back.pixel(x, y), qRgba(x * 60, y * 80, 7, 255));
      EXPECT_EQ(px(im, x, y), RGBPixel(x * 60, y * 80, 7));
    }
}

TEST(OpRGBImage, TurnsGiveBackTheStart) {
  OpRGBImage start = numbered(5, 3);
  // A 5x3 image turned right is 3x5, and pixel (4, 0) lands at (3 - 1 - 0, 4) = (2, 4).
  OpRGBImage right = start.rotateRight90();
  ASSERT_EQ(right.width(), 3);
  ASSERT_EQ(right.height(), 5);
  // result(h - 1 - y, x) = pixel (x, y)
  EXPECT_EQ(px(right, 3 - 1 - 0, 4), px(start, 4, 0));
  expectSamePixels(right.rotateLeft90(), start);
  OpRGBImage turned = start;
  for (int i = 0; i < 4; ++i)
    turned = turned.rotateRight90();
  expectSamePixels(turned, start);
}

TEST(OpRGBImage, ExtractRegionClampsToTheBorder) {
  OpRGBImage im = numbered(10, 10);
  // Corners are inclusive, so -2..1 gives 4 columns and 4 rows; out-of-range coordinates repeat
  // the nearest border pixel, so region (x, y) equals im(max(0, x - 2), max(0, y - 2)).
  const OpRGBImage region = im.extractRegion(-2, -2, 1, 1);
  ASSERT_EQ(region.width(), 4);
  ASSERT_EQ(region.height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const int cx = x < 2 ? 0 : x - 2, cy = y < 2 ? 0 : y - 2;
      EXPECT_EQ(px(region, x, y), px(im, cx, cy)) << x << "," << y;
    }
  // Region (3, 3) stands for (11, 12), which clamps to the last pixel (9, 9).
  const OpRGBImage far = im.extractRegion(8, 9, 11, 12);
  EXPECT_EQ(px(far, 3, 3), px(im, 9, 9));
}

TEST(OpRGBImage, CopyFromASmallerImageCopiesTheOverlapOnly) {
  OpRGBImage im(4, 4, RGBPixel(1, 1, 1));
  QImage small(2, 3, QImage::Format_RGB32);
  small.fill(qRgb(50, 60, 70));
  // Only the 2x3 overlap is written: (1, 2) lies inside it, while (2, 0) and (0, 3) keep the fill
  // value.
  im.copyFrom(small);
  EXPECT_EQ(px(im, 1, 2), RGBPixel(50, 60, 70));
  EXPECT_EQ(px(im, 2, 0), RGBPixel(1, 1, 1));
  EXPECT_EQ(px(im, 0, 3), RGBPixel(1, 1, 1));
}

TEST(OpRGBImage, AssignmentSharesUntilWritten) {
  OpRGBImage a = numbered(3, 3);
  OpRGBImage b;
  // Assignment makes b a second handle on a's block; the write on the next line gives b its own
  // block and leaves a's (0, 0) at numbered's (0, 0, 0).
  b = a;
  EXPECT_EQ(a.block(), b.block());
  b(0, 0) = RGBPixel(255, 255, 255);
  EXPECT_NE(a.block(), b.block());
  EXPECT_EQ(px(a, 0, 0), RGBPixel(0, 0, 0));
}

TEST(OpRGBImage, CopyFromIntoASharedImageLeavesTheOtherAlone) {
  OpRGBImage a = numbered(3, 3);
  OpRGBImage b = a;
  QImage q(3, 3, QImage::Format_RGB32);
  q.fill(qRgb(9, 8, 7));
  // copyFrom must detach b before writing, so a keeps (2, 2, 34) = (2, 2, 2 * 16 + 2).
  b.copyFrom(q);
  EXPECT_NE(a.block(), b.block());
  EXPECT_EQ(px(a, 2, 2), RGBPixel(2, 2, 34));
  EXPECT_EQ(px(b, 2, 2), RGBPixel(9, 8, 7));
}

// Every pixel is 0.3 R + 0.59 G + 0.11 B of its bytes in double precision,
// stored as a float; a grey colour keeps its value.
TEST(OpRGBImage, GreyImageWeighsTheThreeChannels) {
  QImage varied(61, 47, QImage::Format_RGB32);
  for (int y = 0; y < varied.height(); ++y)
    for (int x = 0; x < varied.width(); ++x)
      varied.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * 5 + y * 53 + 17) & 255,
                                 (x * y + 101) & 255));
  // Every grey level 0..255 on three rows; pixel() gives r = g = b, and since the weights sum to 1
  // each level must come back unchanged.
  QImage grey(256, 3, QImage::Format_Grayscale8);
  for (int y = 0; y < grey.height(); ++y)
    for (int x = 0; x < grey.width(); ++x)
      grey.scanLine(y)[x] = static_cast<uchar>(x);
  const struct {
    const char *name;
    QImage image;
    bool isGrey;
  } rows[] = {
      {"varied colours", varied, false},
      {"every grey level", grey, true},
      {"photo", QImage(TEST_DATA_DIR "/HappyFish.png"), false},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    // Ends the test when the photo under TEST_DATA_DIR fails to load, instead of comparing an
    // empty image.
    ASSERT_FALSE(row.image.isNull());
    const GrayImage g = OpRGBImage(row.image).getGrayImage();
    ASSERT_EQ(g.width(), row.image.width());
    ASSERT_EQ(g.height(), row.image.height());
    for (int y = 0; y < g.height(); ++y)
      for (int x = 0; x < g.width(); ++x) {
        const QRgb p = row.image.pixel(x, y);
        // Computed in double and then narrowed, so exact float equality holds only if the library
        // uses the same weights, order and precision.
        const float expected = static_cast<float>(0.3 * qRed(p) + 0.59 * qGreen(p) + 0.11 * qBlue(p));
        ASSERT_EQ(g(x, y), expected) << x << "," << y;
        if (row.isGrey) {
          ASSERT_EQ(g(x, y), static_cast<float>(qRed(p))) << x << "," << y;
        }
      }
  }
  // A default-constructed image converts to an empty grey image rather than failing.
  EXPECT_EQ(OpRGBImage().getGrayImage().width(), 0);
}

TEST(OpRGBImage, PhotoSurvivesTheRoundTripUnchanged) {
  QImage photo(TEST_DATA_DIR "/HappyFish.png");
  ASSERT_FALSE(photo.isNull());
  // Whatever format the file loads in, the expected pixels are its ARGB32 form with the alpha byte
  // forced to 0xff, because the round trip drops alpha.
  const QImage expected = photo.convertToFormat(QImage::Format_ARGB32);
  const QImage back = OpRGBImage(photo).getQtImage();
  ASSERT_EQ(back.size(), expected.size());
  for (int y = 0; y < back.height(); ++y)
    for (int x = 0; x < back.width(); ++x)
      ASSERT_EQ(back.pixel(x, y), expected.pixel(x, y) | 0xff000000u) << x << "," << y;
}

TEST(OpRGBImageDeathTest, ReversedRegionEndsWithItsAssertion) {
  OpRGBImage im = numbered(3, 3);
  // Left x 2 is greater than right x 1; the regex escapes the parentheses of the failed
  // assertion's text.
  EXPECT_DEATH(im.extractRegion(2, 0, 1, 1), "\\(x1 <= x2\\) && \\(y1 <= y2\\)");
}

} // namespace
