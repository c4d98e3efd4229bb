#include "descriptors/drawing2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "detectors/drawing.h"
#include "tests/support/synthetic.h"

namespace {

std::string tempName(const char *leaf) { return ::testing::TempDir() + "pipeline_" + leaf; }

using synthetic::region;

// Largest distance from (cx, cy) of the pixels holding value, outside the
// centre cross.
double ringRadius(ImageContent *image, int cx, int cy, float value) {
  double radius = 0;
  for (int r = 0; r < (int)image->y(); ++r)
    for (int c = 0; c < (int)image->x(); ++c)
      if (image->fel[r][c] == value && r != cy && c != cx)
        radius = std::max(radius, std::hypot(r - cy, c - cx));
  return radius;
}

TEST(Drawing2, CircleRadiusIsTheScaleNotThreeTimesIt) {
  CornerDescriptor *record = region(30, 30, 4);
  auto mine = synthetic::constant(61, 61, 100);
  auto classic = synthetic::constant(61, 61, 100);
  displayCircle2(mine.get(), record, 255);
  displayCircle(classic.get(), record, 255);
  EXPECT_NEAR(ringRadius(mine.get(), 30, 30, 255), 4.0, 0.5);
  EXPECT_NEAR(ringRadius(classic.get(), 30, 30, 255), 12.0, 0.5);
  // Ring points on the axes, the black halo just inside and outside.
  EXPECT_EQ(mine->fel[30][34], 255.0f);
  EXPECT_EQ(mine->fel[26][30], 255.0f);
  EXPECT_EQ(mine->fel[30][35], 0.0f);
  EXPECT_EQ(mine->fel[30][33], 0.0f);
  // The cross survives away from the halo, everything far off is untouched.
  EXPECT_EQ(mine->fel[30][30], 255.0f);
  EXPECT_EQ(mine->fel[5][5], 100.0f);
  delete record;
}

TEST(Drawing2, AffineDrawingIsAYellowPngWithCirclesOfRadiusScale) {
  auto image = synthetic::constant(60, 80, 90);
  CornerDescriptor *circle = region(20, 30, 5);
  CornerDescriptor *ellipse = region(55, 30, 4);
  ellipse->mi11 = 2;
  ellipse->mi22 = 0.5f;
  FeatureList list = {circle, ellipse};
  const std::string name = tempName("affine2.png");
  drawAffineCorners2(image.get(), list, name.c_str(), 255);
  ASSERT_EQ(verif_format(name.c_str()), 4);
  ImageContent drawn(name.c_str());
  ASSERT_EQ(drawn.getType(), 5);
  auto isYellow = [&](int r, int c) {
    return drawn.belr[r][c] == 255 && drawn.belg[r][c] == 255 && drawn.belb[r][c] == 0;
  };
  auto isGrey = [&](int r, int c, int v) {
    return drawn.belr[r][c] == v && drawn.belg[r][c] == v && drawn.belb[r][c] == v;
  };
  EXPECT_TRUE(isYellow(30, 25));  // circle ring at radius 5
  EXPECT_TRUE(isYellow(25, 20));
  EXPECT_TRUE(isGrey(30, 26, 0));  // halo
  EXPECT_TRUE(isYellow(30, 63));  // ellipse end of the long axis: 4 x 2
  EXPECT_TRUE(isYellow(28, 55));  // short axis: 4 x 0.5
  EXPECT_TRUE(isGrey(5, 5, 90));
  // The input image is not changed.
  EXPECT_EQ(image->fel[30][25], 90.0f);
  std::remove(name.c_str());
  deleteCorners(list);
}

TEST(Drawing2, PointRenderersWritePngFiles) {
  auto image = synthetic::constant(40, 40, 50);
  CornerDescriptor *record = region(20, 20, 3);
  record->angle = 0;
  FeatureList list = {record};
  const std::string grey = tempName("corners2.png");
  drawCorners2(image.get(), list, grey.c_str(), 200);
  ASSERT_EQ(verif_format(grey.c_str()), 4);
  ImageContent drawnGrey(grey.c_str());
  ASSERT_EQ(drawnGrey.getType(), 1);
  EXPECT_EQ(drawnGrey.bel[20][23], 200);  // circle of radius rint(scale)
  EXPECT_EQ(drawnGrey.bel[20][22], 200);  // cross arm
  EXPECT_EQ(drawnGrey.bel[5][5], 50);
  EXPECT_EQ(image->fel[20][23], 50.0f);

  auto *colour = new ImageContent(40, 40, "3float");
  for (uint i = 0; i < colour->size(); ++i)
    colour->felr[0][i] = colour->felg[0][i] = colour->felb[0][i] = 10.0f;
  const std::string name = tempName("colour2.png");
  drawColorCorners2(colour, list, name.c_str(), 200);  // takes the image over
  ASSERT_EQ(verif_format(name.c_str()), 4);
  ImageContent drawnColour(name.c_str());
  ASSERT_EQ(drawnColour.getType(), 5);
  EXPECT_EQ(drawnColour.belg[20][29], 200);  // circle of radius 3 x 3, all planes
  EXPECT_EQ(drawnColour.belr[18][20], 200);  // cross: red plane only
  EXPECT_EQ(drawnColour.belg[18][20], 10);
  EXPECT_EQ(drawnColour.belg[20][25], 200);  // orientation line along +x
  std::remove(grey.c_str());
  std::remove(name.c_str());
  deleteCorners(list);
}

}  // namespace
