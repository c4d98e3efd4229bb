/*
 * Tests OpGrayImage's conversions and pixel operations on small images written as rows of digits.
 * fromRows turns each digit character into a pixel value and toRows turns values back, so expected
 * results read as pictures; a value of 10 prints as ':', the character after '9'. Operations
 * called on a const image return a new one, while the thresholds change the image they are called
 * on.
 */
#include "recognition/outside/model/opGrayImage.h"

#include <QImage>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Reads through GrayImage's const access, so results typed as GrayImage and OpGrayImage are read
// the same way.
float at(const GrayImage &im, int x, int y) { return im(x, y); }

// Width comes from the first row; every row must be at least as long.
OpGrayImage fromRows(const std::vector<std::string> &rows) {
  OpGrayImage im(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x)
      im(x, y) = static_cast<float>(rows[y][x] - '0');
  return im;
}

// Truncates each value to an int before adding it to '0', so only whole values from 0 to 9 print
// as digits.
std::vector<std::string> toRows(const GrayImage &im) {
  std::vector<std::string> rows;
  for (int y = 0; y < im.height(); ++y) {
    std::string r;
    for (int x = 0; x < im.width(); ++x)
      r += static_cast<char>('0' + static_cast<int>(at(im, x, y)));
    rows.push_back(r);
  }
  return rows;
}

TEST(OpGrayImage, QImageConversionUsesQGray) {
  QImage q(2, 1, QImage::Format_RGB32);
  q.setPixel(0, 0, qRgb(200, 100, 50));
  q.setPixel(1, 0, qRgb(0, 255, 0));
  const OpGrayImage g(q);
  EXPECT_EQ(at(g, 0, 0), qGray(200, 100, 50));
  EXPECT_EQ(at(g, 1, 0), qGray(0, 255, 0));
}

TEST(OpGrayImage, QtImageStretchesOrClamps) {
  OpGrayImage im(3, 1);
  im(0, 0) = -10;
  im(1, 0) = 5;
  im(2, 0) = 300;
  const QImage stretched = im.getQtImage(true);
  EXPECT_EQ(qGray(stretched.pixel(0, 0)), 0);
  EXPECT_EQ(qGray(stretched.pixel(1, 0)), 12); // (5 + 10) * 255 / 310 rounded
  EXPECT_EQ(qGray(stretched.pixel(2, 0)), 255);
  const QImage clamped = im.getQtImage(false);
  EXPECT_EQ(qGray(clamped.pixel(0, 0)), 0);
  EXPECT_EQ(qGray(clamped.pixel(1, 0)), 5);
  EXPECT_EQ(qGray(clamped.pixel(2, 0)), 255);
  // All pixels equal: the stretch has no range to spread over and keeps 77.
  const OpGrayImage flat(2, 2, 77.0f);
  EXPECT_EQ(qGray(flat.getQtImage(true).pixel(1, 1)), 77);
}

struct ThresholdCase {
  const char *what;
  void (*apply)(OpGrayImage &);
  std::vector<std::string> expected;
};

TEST(OpGrayImage, ThresholdsWorkInPlace) {
  // opThresholdAbove is strict, 4 becomes 0 and 5 becomes 1; opThresholdInside includes both
  // bounds, so 2 to 5 become 1.
  const ThresholdCase cases[] = {
      {"above 4", [](OpGrayImage &i) { i.opThresholdAbove(4, 0, 1); }, {"000001", "111110"}},
      {"inside 2..5", [](OpGrayImage &i) { i.opThresholdInside(2, 5, 1, 0); }, {"001111", "000011"}},
      {"outside gives the first value inside", [](OpGrayImage &i) { i.opThresholdOutside(2, 5, 1, 0); },
       {"001111", "000011"}},
  };
  for (const ThresholdCase &c : cases) {
    SCOPED_TRACE(c.what);
    OpGrayImage im = fromRows({"012345", "987654"});
    // The copy must keep the original values, so copying an image does not share its pixels.
    OpGrayImage copy = im;
    c.apply(im);
    EXPECT_EQ(toRows(im), c.expected);
    EXPECT_EQ(toRows(copy), std::vector<std::string>({"012345", "987654"}));
  }
}

TEST(OpGrayImage, AreaTransformFillsAnEnclosedRing) {
  const OpGrayImage ring = fromRows({"0000000",
                                     "0111110",
                                     "0100010",
                                     "0100010",
                                     "0111110",
                                     "0000000"});
  // The six enclosed pixels become 1 and the fourteen ring pixels become 2, while the outer
  // background stays 0.
  EXPECT_EQ(toRows(ring.opAreaDistanceTransform(30000)),
            std::vector<std::string>({"0000000",
                                      "0222220",
                                      "0211120",
                                      "0211120",
                                      "0222220",
                                      "0000000"}));
  // A hole larger than the limit stays background.
  EXPECT_EQ(at(ring.opAreaDistanceTransform(5), 2, 2), 0.0f);
  // The chain of the silhouette mask: filled shape = 1.
  OpGrayImage filled = ring.opAreaDistanceTransform(30000);
  filled.opThresholdInside(1.0f, 2.0f, 1.0f, 0.0f);
  // Threshold 1 to 2 makes ring and hole 1: 14 + 6 = 20.
  EXPECT_EQ(filled.getSum(), 20.0);
}

TEST(OpGrayImage, ErodeBlockMaskShrinksTheSquare) {
  const OpGrayImage im = fromRows({"00000", "01110", "01110", "01110", "00000"});
  // Eroding the 3×3 square by one pixel each way leaves only its centre.
  EXPECT_EQ(toRows(im.opErodeBlockMask(1, 1, 0)),
            std::vector<std::string>({"00000", "00000", "00100", "00000", "00000"}));
}

TEST(OpGrayImage, RescaleKeepsAspectAndValues) {
  const OpGrayImage flat(40, 20, 9.0f);
  // 40×20 to width 20 halves the height as well, to 10.
  const OpGrayImage half = flat.opRescaleToWidth(20);
  EXPECT_EQ(half.width(), 20);
  EXPECT_EQ(half.height(), 10);
  EXPECT_FLOAT_EQ(at(half, 7, 3), 9.0f);
  OpGrayImage ramp(4, 1);
  for (int x = 0; x < 4; ++x)
    ramp(x, 0) = x * 10.0f;
  const OpGrayImage wide = ramp.opRescaleToWidth(8);
  EXPECT_EQ(wide.height(), 2);
  EXPECT_FLOAT_EQ(at(wide, 0, 0), 0.0f);
  EXPECT_FLOAT_EQ(at(wide, 7, 1), 30.0f);
  // The values fit centre-aligned sampling: (3 + 0.5)/2 - 0.5 = 1.25, a quarter from 10 to 20; x =
  // 0 and x = 7 map to -0.25 and 3.25, beyond the ramp, and give its end values 0 and 30.
  EXPECT_FLOAT_EQ(at(wide, 3, 0), 12.5f); // between 10 and 20
  EXPECT_EQ(ramp.opRescaleToWidth(0).width(), 0);
}

TEST(OpGrayImage, HistogramEqualisationSpreadsLevels) {
  const OpGrayImage im = fromRows({"1122", "1122"});
  const OpGrayImage eq = im.opHistEq();
  // Half the pixels are 1, so level 1 maps to 255·0.5 = 127.5 and level 2, reaching the whole
  // count, to 255.
  EXPECT_FLOAT_EQ(at(eq, 0, 0), 127.5f);
  EXPECT_FLOAT_EQ(at(eq, 3, 1), 255.0f);
}

TEST(GrayImage, DataRegionsProductsAndQuotients) {
  const OpGrayImage im = fromRows({"123", "456"});
  // Row-major order, the first row first.
  EXPECT_EQ(im.getData(), std::vector<float>({1, 2, 3, 4, 5, 6}));
  // Bounds are inclusive, x from -1 to 1 and y from 0 to 2, giving 3×3; pixels outside take the
  // nearest edge pixel, so column -1 repeats column 0 and row 2 repeats row 1.
  EXPECT_EQ(toRows(im.extractRegion(-1, 0, 1, 2)),
            std::vector<std::string>({"112", "445", "445"}));
  // The 1×1 image placed at (1, 1) multiplies only the pixel 5 there, and every pixel it does not
  // cover becomes 0.
  const GrayImage m = im.mul(fromRows({"2"}), 1, 1);
  EXPECT_EQ(toRows(m), std::vector<std::string>({"000", "0:0"})); // 5 * 2 = 10
  EXPECT_EQ(toRows(fromRows({"48"}).div(4)), std::vector<std::string>({"12"}));
}

} // namespace
