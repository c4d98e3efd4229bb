// The detectors on a photo turned by exactly 90 degrees, and transposed.
#include <gtest/gtest.h>

#include <cmath>

#include "ImageContent/report.h"
#include "detectors/multiScale.h"
#include "detectors/responses.h"
#include "tests/support/synthetic.h"

using namespace synthetic;

namespace {

struct Tolerance {
  bool levelPixels;  // position tolerance in level pixels (else image pixels)
  double position;
  double scaleRatio;  // allowed |scale' / scale - 1|
};

// Fraction of the regions of `a` (found on an image of height H) that have a
// counterpart in `b` (found on the image turned clockwise by 90 degrees).
double matchedAfterRotation(const FeatureList &a, const FeatureList &b, int H, Tolerance t) {
  if (a.empty()) return 0;
  int matched = 0;
  for (const CornerDescriptor *r : a) {
    const double xr = H - 1 - r->y, yr = r->x;
    const double tol = t.levelPixels ? t.position * r->levelFactor : t.position;
    for (const CornerDescriptor *q : b)
      if (std::fabs(q->x - xr) <= tol && std::fabs(q->y - yr) <= tol &&
          std::fabs(q->cornerScale / r->cornerScale - 1) <= t.scaleRatio) {
        matched++;
        break;
      }
  }
  return double(matched) / a.size();
}

class PhotoRotation : public testing::Test {
 protected:
  void SetUp() override {
    photo = loadGrey("HappyFish.png");
    turned = rotate90(photo.get());
  }
  void TearDown() override {
    clear(a);
    clear(b);
  }
  ReportSilence quiet;  // the detectors' progress lines, for the whole test
  Image photo, turned;
  FeatureList a, b;
};

}  // namespace

TEST_F(PhotoRotation, SingleScalePointsTurnWithTheImage) {
  const int H = (int)photo->y();
  hessian(photo.get(), a, 100, 2);
  hessian(turned.get(), b, 100, 2);
  ASSERT_GT(a.size(), 50u);
  EXPECT_EQ(a.size(), b.size());
  EXPECT_GE(matchedAfterRotation(a, b, H, {false, 0.01, 1e-6}), 0.95);
  clear(a);
  clear(b);
  harris(photo.get(), a, 1000, 2, 2.8f, 0.06f);
  harris(turned.get(), b, 1000, 2, 2.8f, 0.06f);
  ASSERT_GT(a.size(), 20u);
  EXPECT_GE(matchedAfterRotation(a, b, H, {false, 0.01, 1e-6}), 0.95);
}

// The pyramid levels sample the image from its top left corner, so after a
// turn the level grids no longer coincide: regions agree within one level
// pixel and one scale step.
TEST_F(PhotoRotation, PyramidRegionsTurnWithTheImage) {
  const int H = (int)photo->y();
  const Tolerance t = {true, 1.0, 0.21};
  multi_scale_hes(photo.get(), a, 100, 1.2f, 0);
  multi_scale_hes(turned.get(), b, 100, 1.2f, 0);
  ASSERT_GT(a.size(), 100u);
  EXPECT_GE(matchedAfterRotation(a, b, H, t), 0.8);
  clear(a);
  clear(b);
  multi_scale_hes(photo.get(), a, 100, 1.2f, 16);
  multi_scale_hes(turned.get(), b, 100, 1.2f, 16);
  ASSERT_GT(a.size(), 50u);
  EXPECT_GE(matchedAfterRotation(a, b, H, t), 0.8);
}

// Transposition maps every level grid onto itself: the regions are the same
// up to rounding, with the shape transposed.
TEST_F(PhotoRotation, PyramidRegionsOfTheTransposedImage) {
  Image transposed(new ImageContent(photo->x(), photo->y()));
  for (uint y = 0; y < photo->y(); y++)
    for (uint x = 0; x < photo->x(); x++) transposed->fel[x][y] = photo->fel[y][x];
  for (int iterations : {0, 16}) {
    multi_scale_hes(photo.get(), a, 100, 1.2f, iterations);
    multi_scale_hes(transposed.get(), b, 100, 1.2f, iterations);
    ASSERT_GT(a.size(), 50u);
    size_t same = 0;
    for (const CornerDescriptor *r : a)
      for (const CornerDescriptor *q : b)
        if (std::fabs(q->x - r->y) < 1e-3 && std::fabs(q->y - r->x) < 1e-3 &&
            std::fabs(q->cornerScale - r->cornerScale) < 1e-3 &&
            std::fabs(q->mi11 - r->mi22) < 1e-3 && std::fabs(q->mi12 - r->mi21) < 1e-3) {
          same++;
          break;
        }
    EXPECT_GE(same, a.size() * 98 / 100) << iterations;
    clear(a);
    clear(b);
  }
}
