// The synthetic training views: their affine maps and the warped photo and
// mask, with the object centre where the map puts it.
#include <gtest/gtest.h>

#include <cmath>

#include "recognition/make-detector/trainingViews.h"

namespace {

// Where the brightest pixel of a plane lies.
void brightest(const FloatPlane &p, int &bx, int &by) {
  bx = by = 0;
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++)
      if (p.at(x, y) > p.at(bx, by)) bx = x, by = y;
}

TEST(TrainingViews, MapsScaleTurnAndSlant) {
  struct Case {
    SyntheticView view;
    float objectScale;  // square root of the determinant
    float ux, uy;       // where the photo's unit x step goes
  };
  SyntheticView turned;
  turned.rotationDegrees = 90;
  SyntheticView half;
  half.scale = 0.5f;
  SyntheticView slanted;  // shrunk across the x axis: y steps shrink
  slanted.tilt = 0.64f;
  SyntheticView slantedAcrossY = slanted;
  slantedAcrossY.axisDegrees = 90;
  const Case cases[] = {
      {SyntheticView(), 1.0f, 1.0f, 0.0f},
      {turned, 1.0f, 0.0f, 1.0f},
      {half, 0.5f, 0.5f, 0.0f},
      {slanted, 0.8f, 1.0f, 0.0f},
      {slantedAcrossY, 0.8f, 0.64f, 0.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.objectScale);
    const ViewMap m = viewMap(c.view);
    EXPECT_NEAR(m.objectScale, c.objectScale, 1e-5f);
    EXPECT_NEAR(m.a11 * m.a22 - m.a12 * m.a21, c.objectScale * c.objectScale, 1e-5f);
    EXPECT_NEAR(m.a11, c.ux, 1e-5f);
    EXPECT_NEAR(m.a21, c.uy, 1e-5f);
  }
}

// A dot 20 pixels right of the object centre lands where the view's map
// takes it; the mask is 0 beyond the photo and the photo's border is
// continued there.
TEST(TrainingViews, WarpPutsTheObjectWhereTheMapTakesIt) {
  FloatPlane photo(81, 61, 50.0f), mask(81, 61, 1.0f);
  const float cx = 40, cy = 30;
  for (int y = 29; y <= 31; y++)
    for (int x = 59; x <= 61; x++) photo.at(x, y) = 250.0f;
  SyntheticView turned;
  turned.rotationDegrees = 90;
  SyntheticView half;
  half.scale = 0.5f;
  struct Case {
    SyntheticView view;
    float dx, dy;  // the dot's offset from the centre in the view
  };
  for (const Case &c : {Case{SyntheticView(), 20, 0}, Case{turned, 0, 20}, Case{half, 10, 0}}) {
    const WarpedView v = warpView(photo, mask, cx, cy, viewMap(c.view));
    ASSERT_FALSE(v.image.empty());
    int bx, by;
    brightest(v.image, bx, by);
    EXPECT_NEAR(bx - v.centreX, c.dx, 1.0f);
    EXPECT_NEAR(by - v.centreY, c.dy, 1.0f);
  }
  SyntheticView turned30;
  turned30.rotationDegrees = 30;
  const WarpedView v = warpView(photo, mask, cx, cy, viewMap(turned30));
  // A turned rectangle leaves the canvas corners off the photo.
  EXPECT_EQ(v.mask.at(0, 0), 0.0f);
  EXPECT_NEAR(v.image.at(0, 0), 50.0f, 1e-3f);
  EXPECT_NEAR(v.mask.at((int)v.centreX, (int)v.centreY), 1.0f, 1e-5f);
}

}  // namespace
