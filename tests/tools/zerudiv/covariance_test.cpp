// Covariance of the Hessian-affine and Harris-affine regions under an exact
// 90-degree rotation of a photo: most regions found on the photo are found
// again, at the mapped place and a similar size, on the rotated photo.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ImageContent/imageContent.h"
#include "run_tool.h"

namespace {

// Writes the grey version of the photo and its quarter turn clockwise: pixel
// (x, y) of the photo is pixel (h - 1 - y, x) of the turned one.
void writeGreyAndTurned(const std::string &photo, const std::string &grey,
                        const std::string &turned) {
  ImageContent image(photo.c_str());
  image.toGRAY();
  ASSERT_EQ(image.getType(), 1);
  const uint w = image.x(), h = image.y();
  ImageContent rotated(w, h, "uchar");
  for (uint y = 0; y < h; y++)
    for (uint x = 0; x < w; x++) rotated.bel[x][h - 1 - y] = image.bel[y][x];
  image.write(grey.c_str());
  rotated.write(turned.c_str());
}

// Share of the regions of `original` that have a counterpart in `turned`
// whose centre lies within 0.2 radius of the mapped centre and whose radius
// is within a factor 1.5.
double repeatedShare(const EllipseFile &original, const EllipseFile &turned, double height) {
  int found = 0;
  for (const EllipseRegion &r : original.regions) {
    const double mx = height - 1 - r.y, my = r.x;
    for (const EllipseRegion &t : turned.regions) {
      const double ratio = t.radius() / r.radius();
      if (std::hypot(t.x - mx, t.y - my) < 0.2 * r.radius() && ratio > 1 / 1.5 && ratio < 1.5) {
        found++;
        break;
      }
    }
  }
  return (double)found / original.regions.size();
}

class QuarterTurn : public ::testing::TestWithParam<const char *> {};

TEST_P(QuarterTurn, RegionsFollowTheRotation) {
  std::string dir = scratchDir();
  writeGreyAndTurned(TEST_DATA_DIR "/HappyFish.png", dir + "/photo.pgm", dir + "/turned.pgm");
  const std::string detector = GetParam();
  ASSERT_EQ(runZerudiv(dir, {detector, "-i", "photo.pgm", "-o", "photo.regions"}).status, 0);
  ASSERT_EQ(runZerudiv(dir, {detector, "-i", "turned.pgm", "-o", "turned.regions"}).status, 0);
  EllipseFile original = readEllipseFile(dir + "/photo.regions");
  EllipseFile turned = readEllipseFile(dir + "/turned.regions");
  ASSERT_TRUE(original.ok && turned.ok);
  ASSERT_GT(original.regions.size(), 30u);
  // The regions keep their number within 20%.
  EXPECT_NEAR((double)turned.regions.size(), (double)original.regions.size(),
              0.2 * original.regions.size());
  EXPECT_GE(repeatedShare(original, turned, 194), 0.6);
}

INSTANTIATE_TEST_SUITE_P(Zerudiv, QuarterTurn, ::testing::Values("-hesaff", "-haraff"));

}  // namespace
