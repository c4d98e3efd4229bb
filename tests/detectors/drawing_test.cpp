/*
 * Tests for the drawing routines, which mark CornerDescriptor records as circles, ellipses,
 * crosses and orientation lines in ImageContent images. Some calls draw into the image in place;
 * others write a PNG, PGM or PPM file that the test reads back and removes at the end. The
 * expected pixels come from ringPixels, which rebuilds a ring by eight-fold symmetry, plus the
 * cross arms around the centre. Colour files read back as type 5 and are checked through belr,
 * belg and belb; the grey PGM reads back as type 1 and is checked through bel.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "ImageContent/imageContent.h"
#include "detectors/drawing.h"
#include "matrix/matrix.h"

namespace {

// Pairs hold the column first, so lookups are written {col, row}, while the image arrays are
// indexed [row][col].
typedef std::set<std::pair<int, int>> PixelSet;  // (column, row)

std::string tempPath(const std::string &name) { return ::testing::TempDir() + "drawing_" + name; }

// The pixels of a ring of integer radius r drawn by eight-fold symmetry.
PixelSet ringPixels(int cx, int cy, int r) {
  PixelSet s;
  // For each i from 0 to r the other coordinate is h = rint(sqrt(r² - i²)). For r = 3: i = 0 gives
  // h = 3, i = 1 gives rint(2.83) = 3, i = 2 gives rint(2.24) = 2, i = 3 gives 0. The set drops
  // the points that the mirrors produce twice.
  for (int i = 0; i <= r; i++) {
    int h = (int)std::rint(std::sqrt((double)(r * r - i * i)));
    for (int sx : {-1, 1})
      for (int sy : {-1, 1}) {
        s.insert({cx + sx * i, cy + sy * h});
        s.insert({cx + sx * h, cy + sy * i});
      }
  }
  return s;
}

TEST(DrawAffineCorners, CircleRingIsYellowAndTheRestGrey) {
  const int size = 21, cx = 10, cy = 10;
  ImageContent image(size, size, "float", 100.0f);
  FeatureList list;
  // The expected pixels are centred on (10, 10), so the fractional position 10.4, 10.9 must land
  // on that pixel and not be rounded to row 11.
  CornerDescriptor record(10.4f, 10.9f, 1.0f, 1.0f);  // radius 3 x scale = 3
  list.push_back(&record);
  std::string path = tempPath("circle.png");
  drawAffineCorners(&image, list, path.c_str(), 17.0f);
  EXPECT_EQ(image.fel[cy][cx], 100.0f);  // the input is not changed

  ImageContent png(path.c_str());
  ASSERT_EQ(png.getType(), 5);
  ASSERT_EQ((int)png.x(), size);
  ASSERT_EQ((int)png.y(), size);
  // Yellow: the ring of radius 3 and the inner cross (the halo blacks out
  // the cross's arm ends at distance 2).
  PixelSet yellow = ringPixels(cx, cy, 3);
  for (int j = -1; j <= 1; j++) {
    yellow.insert({cx + j, cy});
    yellow.insert({cx, cy + j});
  }
  int black = 0;
  for (int row = 0; row < size; row++)
    for (int col = 0; col < size; col++) {
      int r = png.belr[row][col], g = png.belg[row][col], b = png.belb[row][col];
      if (yellow.count({col, row})) {
        EXPECT_EQ(r, 255) << col << "," << row;
        EXPECT_EQ(g, 255);
        EXPECT_EQ(b, 0);
        continue;
      }
      EXPECT_TRUE(r == g && g == b) << col << "," << row;
      double dist = std::hypot(col - cx, row - cy);
      // Every pixel farther than 4.75 from the centre must keep the background value 100.
      if (dist > 4.75) {
        EXPECT_EQ(r, 100) << col << "," << row;  // beyond the halo
      }
      if (r == 0) black++;
    }
  // Only grey pixels are counted here, so the black ones can only come from the halo around the
  // yellow ring.
  EXPECT_GT(black, 20);  // the halo band around the ring
  std::remove(path.c_str());
}

TEST(DrawAffineCorners, EllipseHasNoHalo) {
  const int size = 21, cx = 10, cy = 10;
  ImageContent image(size, size, "float", 50.0f);
  FeatureList list;
  CornerDescriptor record(10, 10, 1.0f, 2.0f);
  record.mi11 = 2;  // semi-axes 4 along the columns, 1 along the rows
  record.mi22 = 0.5f;
  list.push_back(&record);
  std::string path = tempPath("ellipse.png");
  drawAffineCorners(&image, list, path.c_str(), 0);
  ImageContent png(path.c_str());
  ASSERT_EQ(png.getType(), 5);
  // Expected points: the first half at u = 0..3 (w fractional), the second
  // at w = 0 (u = 4), the cross in 5 + 5 pixels.
  PixelSet yellow;
  for (int u = 0; u < 4; u++) {
    // With semi-axes 4 and 1, u = 0, 1, 2 and 3 give w = 1, 0.97, 0.87 and 0.66, which all round
    // to 1. The first half therefore lies on rows cy ± 1 only, and u = 4 adds (cx ± 4, cy).
    float w = std::sqrt(1.0f - (1.0f / 16.0f) * u * u);
    int h = (int)std::rint(w);
    for (int su : {-1, 1})
      for (int sw : {-1, 1}) yellow.insert({cx + su * u, cy + sw * h});
  }
  yellow.insert({cx + 4, cy});
  yellow.insert({cx - 4, cy});
  for (int j = -2; j <= 2; j++) {
    yellow.insert({cx + j, cy});
    yellow.insert({cx, cy + j});
  }
  for (int row = 0; row < size; row++)
    for (int col = 0; col < size; col++) {
      bool isYellow = png.belr[row][col] == 255 && png.belg[row][col] == 255 && png.belb[row][col] == 0;
      // The check runs both ways: every predicted pixel is yellow and no other pixel is, and each
      // non-yellow pixel still holds 50.
      EXPECT_EQ(isYellow, yellow.count({col, row}) == 1) << col << "," << row;
      if (!isYellow) {
        EXPECT_EQ(png.belr[row][col], 50);
      }
    }
  std::remove(path.c_str());
}

// A scale of 0 must leave the centre and the cross ends at distance 2 at 200, while the arm pixels
// at distance 1 are set to 0.
TEST(DisplayCircle, ScaleZeroLeavesCentreAndArmEnds) {
  ImageContent image(9, 9, "float", 7.0f);
  CornerDescriptor record(4, 4, 1.0f, 0.0f);
  displayCircle(&image, &record, 200.0f);
  EXPECT_EQ(image.fel[4][4], 200.0f);
  EXPECT_EQ(image.fel[4][5], 0.0f);
  EXPECT_EQ(image.fel[3][4], 0.0f);
  EXPECT_EQ(image.fel[4][6], 200.0f);
  EXPECT_EQ(image.fel[2][4], 200.0f);
}

// A centre at y 0.5 lies in row 0. The ellipse points must still be drawn there, but the centre
// pixel (4, 0) keeps its value 7.
TEST(DisplayEllipse, NoCrossForACentreInRowZero) {
  ImageContent image(9, 9, "float", 7.0f);
  CornerDescriptor record(4, 0.5f, 1.0f, 1.0f);  // unit circle drawn as an ellipse
  displayEllipse(&image, &record, 200.0f);
  int marked = 0;
  for (uint i = 0; i < image.size(); i++) marked += image.fel[0][i] == 200.0f;
  // The ellipse points (3,0), (5,0) and (4,1); no cross at the centre (4,0).
  EXPECT_EQ(marked, 3);
  EXPECT_EQ(image.fel[0][3], 200.0f);
  EXPECT_EQ(image.fel[0][5], 200.0f);
  EXPECT_EQ(image.fel[1][4], 200.0f);
  EXPECT_EQ(image.fel[0][4], 7.0f);
}

// The huge scale, the far-off position and the NaN scale must all return. The only marks allowed
// are the crosses at (8, 8): 5 + 5 arm pixels sharing the centre, so 9 pixels in all.
TEST(Drawing, AbsurdRegionsEndAndDrawNothingOutside) {
  ImageContent image(16, 16, "float", 1.0f);
  CornerDescriptor huge(8, 8, 1.0f, 1e30f), far(1e20f, -1e20f, 1.0f, 5.0f);
  CornerDescriptor notANumber(8, 8, 1.0f, std::nanf(""));
  for (CornerDescriptor *r : {&huge, &far, &notANumber}) {
    displayCircle(&image, r, 9.0f);
    displayEllipse(&image, r, 9.0f);
  }
  displayCircle(&image, 8, 8, 1e30f);
  // Only the crosses at the centre were drawn.
  int marked = 0;
  for (uint i = 0; i < image.size(); i++) marked += image.fel[0][i] != 1.0f;
  EXPECT_EQ(marked, 9);
}

// The record at x 3.9 with scale 2 draws nothing, not even its cross. The inside record draws a
// ring of radius 2 and cross arms of ±2 in 255.
TEST(DrawCorners, RecordsNearTheBorderDrawNothing) {
  ImageContent image(20, 20, "float", 10.0f);
  FeatureList list;
  CornerDescriptor inside(10, 10, 1.0f, 2.0f), nearBorder(3.9f, 10, 1.0f, 2.0f);
  list.push_back(&inside);
  list.push_back(&nearBorder);
  std::string path = tempPath("corners.pgm");
  drawCorners(&image, list, path.c_str(), 255.0f);
  ImageContent out(path.c_str());
  ASSERT_EQ(out.getType(), 1);
  PixelSet expected = ringPixels(10, 10, 2);
  for (int j = -2; j <= 2; j++) {
    expected.insert({10 + j, 10});
    expected.insert({10, 10 + j});
  }
  for (int row = 0; row < 20; row++)
    for (int col = 0; col < 20; col++)
      EXPECT_EQ(out.bel[row][col], expected.count({col, row}) ? 255 : 10) << col << "," << row;
  std::remove(path.c_str());
}


TEST(DrawAffineCorners, OffDiagonalShapeWithUnitDiagonalIsACircle) {
  const int size = 21;
  ImageContent image(size, size, "float", 100.0f);
  CornerDescriptor circle(10, 10, 1.0f, 1.0f);
  // The circle test passes with mi12 set, so this off-diagonal entry must not change the drawn
  // shape.
  circle.mi12 = 0.5f;  // only mi11 and mi22 decide the form
  FeatureList list{&circle};
  std::string path = tempPath("skew_circle.png");
  drawAffineCorners(&image, list, path.c_str(), 0);
  ImageContent png(path.c_str());
  ASSERT_EQ(png.getType(), 5);
  for (const auto &p : ringPixels(10, 10, 3)) {
    EXPECT_EQ(png.belr[p.second][p.first], 255);
    EXPECT_EQ(png.belb[p.second][p.first], 0);
  }
  std::remove(path.c_str());
}

// Every pixel changed by a drawing into a constant image.
PixelSet changedPixels(const ImageContent &image, float background) {
  PixelSet s;
  for (int row = 0; row < (int)image.y(); row++)
    for (int col = 0; col < (int)image.x(); col++)
      if (image.fel[row][col] != background) s.insert({col, row});
  return s;
}

// The position form with radius 3.2 and the matrix form with the identity and scale 1 must both
// give the radius-3 ring and ±2 cross. Row 5 of column 8 is the top of that ring.
TEST(DisplayCircle, PositionAndMatrixFormsDrawTheRingIn255) {
  PixelSet expected = ringPixels(8, 8, 3);
  for (int j = -2; j <= 2; j++) {
    expected.insert({8 + j, 8});
    expected.insert({8, 8 + j});
  }
  ImageContent byPosition(17, 17, "float", 0.0f);
  displayCircle(&byPosition, 8, 8, 3.2f);
  EXPECT_EQ(changedPixels(byPosition, 0.0f), expected);
  EXPECT_EQ(byPosition.fel[5][8], 255.0f);

  ImageContent byMatrix(17, 17, "float", 0.0f);
  Matrix identity(2, 2, 0.0);
  // Matrix is indexed from 1, so (1, 1) and (2, 2) are the two diagonal entries of the 2 x 2
  // matrix.
  identity(1, 1) = identity(2, 2) = 1;
  displayEllipse(&byMatrix, &identity, 8, 8, 1.0f);  // radius 3 rint(1)
  EXPECT_EQ(changedPixels(byMatrix, 0.0f), expected);
}

TEST(DrawColorCorners, RedCrossRingAndOrientationLine) {
  // The image is allocated with new and never deleted here, because drawColorCorners takes it
  // over.
  ImageContent *colour = new ImageContent(15, 15, "3float");
  for (uint i = 0; i < colour->size(); i++)
    colour->felr[0][i] = colour->felg[0][i] = colour->felb[0][i] = 10.0f;
  CornerDescriptor record(7, 7, 1.0f, 1.0f, 0.0f);  // angle 0: line to the right
  FeatureList list{&record};
  std::string path = tempPath("colour.ppm");
  drawColorCorners(colour, list, path.c_str(), 200.0f);  // takes the image over
  ImageContent out(path.c_str());
  ASSERT_EQ(out.getType(), 5);
  PixelSet ring = ringPixels(7, 7, 3);
  for (int k = 0; k <= 3; k++) ring.insert({7 + k, 7});  // orientation line
  for (int row = 0; row < 15; row++)
    for (int col = 0; col < 15; col++) {
      bool inRing = ring.count({col, row}) == 1;
      bool inCross = (row == 7 && std::abs(col - 7) <= 2) || (col == 7 && std::abs(row - 7) <= 2);
      // Red covers the ring, the orientation line and the cross; green and blue change only on the
      // ring and the line. The cross therefore appears in red alone.
      EXPECT_EQ(out.belr[row][col], inRing || inCross ? 200 : 10) << col << "," << row;
      EXPECT_EQ(out.belg[row][col], inRing ? 200 : 10) << col << "," << row;
      EXPECT_EQ(out.belb[row][col], inRing ? 200 : 10) << col << "," << row;
    }
  std::remove(path.c_str());
}

}  // namespace
