#include "descriptors/pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "ImageContent/report.h"
#include "features/orientation.h"
#include "features/patchMask.h"
#include "features/photometric.h"
#include "gauss_iir/recursive_gauss.h"
#include "tests/support/synthetic.h"

namespace {

const double kDegree = M_PI / 180.0;

// Difference of two angles brought into (-pi, pi].
double angleDiff(double a, double b) {
  double d = std::fmod(a - b, 2 * M_PI);
  if (d <= -M_PI) d += 2 * M_PI;
  if (d > M_PI) d -= 2 * M_PI;
  return d;
}

// Test routine: one value, the patch centre; remembers the last patch.
std::vector<float> lastPatch;
int calls = 0;
int centreRoutine(ImageContent *patch, CornerDescriptor *record) {
  ++calls;
  lastPatch.assign(patch->fel[0], patch->fel[0] + patch->size());
  record->allocVec(1);
  record->vec[0] = patch->fel[patch->y() / 2][patch->x() / 2];
  return 0;
}

int gradCalls = 0;
void gradRoutine(ImageContent *, ImageContent *, CornerDescriptor *record) {
  ++gradCalls;
  record->allocVec(2);
}

// An image with one clear dominant gradient direction around (cx, cy),
// rotated by phi: a smooth step across the direction phi (the intensity
// rises along (cos phi, sin phi)) plus a weak off-centre blob that breaks
// any symmetry.
std::unique_ptr<ImageContent> orientedScene(int size, double cx, double cy, double phi) {
  return synthetic::fromFunction(size, size, [=](int c, int r) {
    const double dx = c - cx, dy = r - cy;
    const double u = dx * std::cos(phi) + dy * std::sin(phi);
    const double v = -dx * std::sin(phi) + dy * std::cos(phi);
    const double step = 100.0 / (1.0 + std::exp(-u / 2.0));
    const double blob = 20.0 * std::exp(-((u + 4) * (u + 4) + (v - 6) * (v - 6)) / 18.0);
    return (float)(50.0 + step + blob);
  });
}

using synthetic::region;

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initPatchMask(kFeatcraftPatchSize);
    calls = 0;
    gradCalls = 0;
  }
};

TEST_F(PipelineTest, WindowHalfWidthFollowsTheScale) {
  EXPECT_EQ(affineWindowHalfWidth(1.0f), 4);
  EXPECT_EQ(affineWindowHalfWidth(10.0f), 42);
  EXPECT_EQ(affineWindowHalfWidth(0.0f), 0);
  EXPECT_EQ(affineWindowHalfWidth(-1.0f), -1);
  EXPECT_EQ(affineWindowHalfWidth(NAN), -1);
  EXPECT_EQ(affineWindowHalfWidth(INFINITY), -1);
  EXPECT_EQ(affineWindowHalfWidth(1e6f), -1);
}

TEST_F(PipelineTest, ScaleOneSamplesANineByNineWindowWithoutSmoothing) {
  auto image =
      synthetic::fromFunction(40, 40, [](int c, int r) { return (float)((r * 7 + c * 13) % 17); });
  ImageContent patch(31, 31);
  float ratio = 0;
  ImageContent *window =
      normalizeAffinePatch(image.get(), 20, 18, 1.0f, 1000, 1, 0, 0, 1, ratio, &patch);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->x(), 9u);
  EXPECT_EQ(window->y(), 9u);
  EXPECT_FLOAT_EQ(ratio, 7.0f / 31.0f);
  // Identity shape, integer centre, no rotation: an exact copy of the image.
  for (int i = -4; i <= 4; ++i)
    for (int j = -4; j <= 4; ++j)
      EXPECT_EQ(window->fel[4 + i][4 + j], image->fel[18 + i][20 + j]);
  // The patch centre samples the window centre.
  EXPECT_EQ(patch.fel[15][15], image->fel[18][20]);
  delete window;
}

TEST_F(PipelineTest, ScaleTenSmoothsAnEightyFiveWideWindow) {
  auto image = synthetic::fromFunction(
      120, 120, [](int c, int r) { return (float)(((r / 3) + (c / 3)) % 2 * 100); });
  ImageContent patch(31, 31);
  float ratio = 0;
  ImageContent *window =
      normalizeAffinePatch(image.get(), 60, 60, 10.0f, 1000, 1, 0, 0, 1, ratio, &patch);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->x(), 85u);
  EXPECT_FLOAT_EQ(ratio, 61.0f / 31.0f);
  // The window is the raw warp smoothed at sigma = ratio.
  ImageContent raw(85, 85), expected(85, 85);
  raw.interpolate(image.get(), 60, 60, 1, 0, 0, 1);
  smooth(&raw, &expected, ratio);
  for (uint k = 0; k < expected.size(); ++k) ASSERT_EQ(window->fel[0][k], expected.fel[0][k]);
  delete window;
}

TEST_F(PipelineTest, PatchSizeIsTakenFromThePatch) {
  auto image = synthetic::constant(60, 60, 10);
  for (int side : {21, 31, 41}) {
    ImageContent patch(side, side);
    float ratio = 0;
    ImageContent *window =
        normalizeAffinePatch(image.get(), 30, 30, 2.0f, 1000, 1, 0, 0, 1, ratio, &patch);
    ASSERT_NE(window, nullptr);
    EXPECT_FLOAT_EQ(ratio, 13.0f / side);
    EXPECT_EQ(patch.fel[side / 2][side / 2], 10.0f);
    delete window;
  }
}

TEST_F(PipelineTest, AngleRotatesTheWindowAndAngleOfPiDoesNot) {
  // A ramp along x; rotating the sampling by angle a makes the window ramp
  // along the direction a: window row offsets pick up x changes.
  auto image = synthetic::fromFunction(60, 60, [](int c, int) { return (float)c; });
  ImageContent patch(31, 31);
  float ratio = 0;
  ImageContent *w = normalizeAffinePatch(image.get(), 30, 30, 2.0f, (float)(M_PI / 2), 1, 0, 0, 1,
                                         ratio, &patch);
  ASSERT_NE(w, nullptr);
  const int h = (int)w->x() / 2;
  // With -angle = -90 degrees, a step down the window moves along +x or -x.
  EXPECT_NEAR(std::fabs(w->fel[h + 1][h] - w->fel[h][h]), 1.0f, 1e-4);
  EXPECT_NEAR(w->fel[h][h + 1] - w->fel[h][h], 0.0f, 1e-4);
  delete w;
  for (float notSet : {(float)M_PI, (float)-M_PI, 1000.0f}) {
    w = normalizeAffinePatch(image.get(), 30, 30, 2.0f, notSet, 1, 0, 0, 1, ratio, &patch);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->fel[h][h + 1] - w->fel[h][h], 1.0f) << notSet;
    delete w;
  }
}

TEST_F(PipelineTest, UnsoundScaleGivesNoWindowAndAClearedPatch) {
  auto image = synthetic::constant(30, 30, 10);
  ImageContent patch(31, 31);
  for (float scale : {-1.0f, (float)NAN, (float)INFINITY, 1e7f}) {
    patch.set(5.0f);
    float ratio = 0;
    EXPECT_EQ(normalizeAffinePatch(image.get(), 15, 15, scale, 1000, 1, 0, 0, 1, ratio, &patch),
              nullptr);
    EXPECT_EQ(patch.fel[15][15], 0.0f);
    EXPECT_EQ(ratio, 0.0f);
  }
  float ratio = 0;
  EXPECT_EQ(normalizeAffinePatch(image.get(), NAN, 15, 2, 1000, 1, 0, 0, 1, ratio, &patch), nullptr);
  EXPECT_EQ(normalizeAffinePatch(image.get(), 15, 15, 2, 1000, 1, INFINITY, 0, 1, ratio, &patch),
            nullptr);
}

TEST_F(PipelineTest, KnownGradientDirectionGivesThatOrientation) {
  // A linear ramp along direction theta: every pixel has gradient direction
  // theta and magnitude 10 (central differences of slope 5). The bin of an
  // orientation is placed at its lower edge while peaks are read at bin
  // centres, so the estimate lies half a bin (5 degrees) past theta.
  for (double theta : {-150.0, -90.0, -20.0, 0.0, 33.0, 90.0, 171.0}) {
    const double t = theta * kDegree;
    auto patch = synthetic::fromFunction(31, 31, [t](int c, int r) {
      return (float)(200 + 5 * (c * std::cos(t) + r * std::sin(t)));
    });
    ImageContent mag(31, 31), ori(31, 31);
    GradOriImages(patch.get(), &mag, &ori);
    std::vector<float> angles;
    computeHistAngles(&mag, &ori, angles);
    ASSERT_EQ(angles.size(), 1u) << theta;
    EXPECT_NEAR(angleDiff(angles[0], t + 5 * kDegree), 0, 0.5 * kDegree) << theta;
  }
}

TEST_F(PipelineTest, WeakOrMaskedGradientsGiveNoOrientation) {
  auto flat = synthetic::fromFunction(
      31, 31, [](int c, int) { return (float)(0.4 * c); });  // magnitude 0.8
  ImageContent mag(31, 31), ori(31, 31);
  GradOriImages(flat.get(), &mag, &ori);
  std::vector<float> angles;
  computeHistAngles(&mag, &ori, angles);
  EXPECT_TRUE(angles.empty());
  computeHistAngles(nullptr, &ori, angles);
  EXPECT_TRUE(angles.empty());
}

TEST_F(PipelineTest, TwoEqualDirectionsGiveTwoPeaksInBinOrder) {
  // Upper half one direction, lower half another, equal magnitudes; the
  // middle row has magnitude 1, which does not count, so the mask gives both
  // halves the same weight.
  auto mag = synthetic::constant(31, 31, 10);
  auto ori = synthetic::fromFunction(31, 31, [](int, int r) { return r < 15 ? 0.3f : 2.0f; });
  for (int c = 0; c < 31; ++c) mag->fel[15][c] = 1;
  std::vector<float> angles;
  computeHistAngles(mag.get(), ori.get(), angles);
  ASSERT_EQ(angles.size(), 2u);
  EXPECT_LT(angles[0], angles[1]);
  EXPECT_NEAR(angleDiff(angles[0], 0.3 + 5 * kDegree), 0, 1 * kDegree);
  EXPECT_NEAR(angleDiff(angles[1], 2.0 + 5 * kDegree), 0, 1 * kDegree);
}

// Dominant orientations of the region at (cx, cy) in image, through the
// file loop of the pipeline.
std::vector<float> orientationsOf(ImageContent *image, float cx, float cy, float scale) {
  FeatureList list = {region(cx, cy, scale)};
  CornerDescriptor *input = list[0];
  computeDescriptors(image, list, centreRoutine);
  std::vector<float> angles;
  for (CornerDescriptor *r : list) angles.push_back(r->angle);
  deleteCorners(list);
  delete input;
  return angles;
}

TEST_F(PipelineTest, ExactQuarterTurnOfTheImageTurnsTheOrientation) {
  const int n = 61;
  auto image = orientedScene(n, 30, 30, 0.7);
  // Rotated copy: new(r, c) = old(c, n-1-r) turns the picture by -90 degrees
  // in image coordinates (x right, y down), i.e. directions turn by -pi/2.
  auto turned =
      synthetic::fromFunction(n, n, [&](int c, int r) { return image->fel[c][n - 1 - r]; });
  std::vector<float> a = orientationsOf(image.get(), 30, 30, 3.0f);
  std::vector<float> b = orientationsOf(turned.get(), 30, 30, 3.0f);
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  for (size_t k = 0; k < a.size(); ++k) {
    // Peaks are listed in bin order, so match each to its nearest.
    double best = 10;
    for (float bb : b) best = std::min(best, std::fabs(angleDiff(bb, a[k] - M_PI / 2)));
    EXPECT_LT(best, 1e-3) << "peak " << a[k];
  }
}

TEST_F(PipelineTest, RotatedSceneGivesTheRotatedOrientation) {
  const int n = 81;
  std::vector<float> base = orientationsOf(orientedScene(n, 40, 40, 0.0).get(), 40, 40, 3.0f);
  ASSERT_EQ(base.size(), 1u);
  for (double phi : {30.0, 75.0, -120.0}) {
    std::vector<float> turned =
        orientationsOf(orientedScene(n, 40, 40, phi * kDegree).get(), 40, 40, 3.0f);
    ASSERT_EQ(turned.size(), 1u) << phi;
    EXPECT_NEAR(angleDiff(turned[0], base[0] + phi * kDegree), 0, 3 * kDegree) << phi;
  }
}

TEST_F(PipelineTest, RegionWithAngleIsDescribedOnceOnAnUnrotatedPatch) {
  auto image = orientedScene(61, 30, 30, 0.7);
  CornerDescriptor *input = region(30, 30, 3.0f, 0.0f);
  input->laplacian = 5;
  FeatureList list = {input};
  computeDescriptors(image.get(), list, centreRoutine);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->angle, 0.0f);
  EXPECT_EQ(list[0]->laplacian, 0.0f);
  EXPECT_NE(list[0], input);
  ASSERT_EQ(list[0]->size, 1);
  // The patch the routine saw is the normalised unrotated warp.
  ImageContent patch(31, 31);
  float ratio;
  ImageContent *w = normalizeAffinePatch(image.get(), 30, 30, 3.0f, 0.0f, 1, 0, 0, 1, ratio, &patch);
  normalize(&patch, 15, 15, 15);
  for (uint k = 0; k < patch.size(); ++k) ASSERT_EQ(lastPatch[k], patch.fel[0][k]);
  delete w;
  deleteCorners(list);
  delete input;
}

TEST_F(PipelineTest, RegionWithoutAngleGivesOneRecordPerPeakWithItsAngle) {
  auto image = orientedScene(61, 30, 30, 0.7);
  for (float unset : {1000.0f, (float)M_PI, (float)-M_PI}) {
    CornerDescriptor *input = region(30, 30, 3.0f, unset);
    FeatureList list = {input};
    computeDescriptors(image.get(), list, centreRoutine);
    ASSERT_GE(list.size(), 1u) << unset;
    for (CornerDescriptor *r : list) {
      EXPECT_GT(r->angle, -M_PI - 1e-3);
      EXPECT_LE(r->angle, M_PI + 1e-3);
      EXPECT_EQ(r->size, 1);
      EXPECT_EQ(r->cornerScale, 3.0f);
    }
    deleteCorners(list);
    delete input;
  }
}

TEST_F(PipelineTest, FlatRegionYieldsNoRecord) {
  auto image = synthetic::constant(61, 61, 90);
  CornerDescriptor *input = region(30, 30, 3.0f);
  FeatureList list = {input};
  computeDescriptors(image.get(), list, centreRoutine);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(calls, 0);
  delete input;
}

TEST_F(PipelineTest, InvalidLoadedRegionsAreSkipped) {
  auto image = orientedScene(61, 30, 30, 0.7);
  std::vector<CornerDescriptor *> inputs = {
      region(30, 30, 3.0f, 0.0f),       // valid
      region(30, 30, 0.0f, 0.0f),       // scale 0
      region(30, 30, NAN, 0.0f),        // scale not a number
      region(30, 30, INFINITY, 0.0f),   // infinite scale
      region(30, 30, 1e6f, 0.0f),       // absurd window
      region(30, 30, -2.0f, 0.0f),      // negative scale
      region(NAN, 30, 3.0f, 0.0f),      // centre not a number
      region(30, 30, 3.0f, 0.0f),       // singular shape
      region(30, 30, 3.0f, 0.0f),       // shape not finite
      region(31, 29, 2.0f, 0.0f),       // valid
  };
  inputs[7]->mi11 = 1;
  inputs[7]->mi12 = 2;
  inputs[7]->mi21 = 2;
  inputs[7]->mi22 = 4;
  inputs[8]->mi21 = INFINITY;
  FeatureList list = inputs;
  ReportCapture capture(true);
  computeDescriptors(image.get(), list, centreRoutine);
  const std::string warnings = capture.text();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->x, 30.0f);
  EXPECT_EQ(list[1]->x, 31.0f);
  size_t count = 0;
  for (size_t at = warnings.find("warning:"); at != std::string::npos;
       at = warnings.find("warning:", at + 1))
    ++count;
  EXPECT_EQ(count, 8u) << warnings;
  deleteCorners(list);
  for (CornerDescriptor *r : inputs) delete r;
}

TEST_F(PipelineTest, ProgressIsPrintedEveryHundredRegionsAndTheCountAtTheEnd) {
  auto image = orientedScene(61, 30, 30, 0.7);
  std::vector<CornerDescriptor *> inputs;
  for (int k = 0; k < 150; ++k) inputs.push_back(region(30, 30, 2.0f, 0.0f));
  FeatureList list = inputs;
  ReportCapture capture;
  computeDescriptors(image.get(), list, centreRoutine);
  const std::string text = capture.text();
  EXPECT_EQ(text, "\rdescriptor 0 of 150    \rdescriptor 100 of 150    150\n");
  EXPECT_EQ(list.size(), 150u);
  deleteCorners(list);
  for (CornerDescriptor *r : inputs) delete r;
}

TEST_F(PipelineTest, OtherPatchSizesAndAMissingRoutine) {
  auto image = orientedScene(61, 30, 30, 0.7);
  for (int side : {21, 41}) {
    CornerDescriptor *input = region(30, 30, 3.0f);
    FeatureList list = {input};
    computeDescriptors(image.get(), list, centreRoutine, side);
    ASSERT_FALSE(list.empty()) << side;
    EXPECT_EQ(lastPatch.size(), (size_t)(side * side));
    deleteCorners(list);
    delete input;
  }
  // Without a routine the records carry no descriptor.
  CornerDescriptor *input = region(30, 30, 3.0f, 0.0f);
  FeatureList list = {input};
  computeDescriptors(image.get(), list, nullptr);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->size, 0);
  deleteCorners(list);
  delete input;
}

TEST_F(PipelineTest, UnusablePatchSideLeavesTheListAlone) {
  auto image = orientedScene(61, 30, 30, 0.7);
  CornerDescriptor *input = region(30, 30, 3.0f, 0.0f);
  for (int side : {0, 1, 2, 30, -31}) {
    FeatureList list = {input};
    ReportCapture capture(true);
    computeDescriptors(image.get(), list, centreRoutine, side);
    EXPECT_NE(capture.text().find("patch side"), std::string::npos);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], input);
  }
  EXPECT_EQ(calls, 0);
  delete input;
}

TEST_F(PipelineTest, GradientFormEstimatesOrientationsWhateverTheAngle) {
  const double t = 40 * kDegree;
  auto patch = synthetic::fromFunction(
      31, 31, [t](int c, int r) { return (float)(5 * (c * std::cos(t) + r * std::sin(t))); });
  ImageContent mag(31, 31), ori(31, 31);
  GradOriImages(patch.get(), &mag, &ori);
  CornerDescriptor *record = region(10, 10, 2.0f, 0.0f);
  FeatureList out;
  assignOrientationsGrad(&mag, &ori, gradRoutine, record, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(angleDiff(out[0]->angle, t + 5 * kDegree), 0, 0.5 * kDegree);
  EXPECT_EQ(out[0]->size, 2);
  EXPECT_EQ(gradCalls, 1);
  deleteCorners(out);
  delete record;
}

TEST_F(PipelineTest, FeatcraftMaskIsThirtyOneWide) {
  createPatchMask2();
  ASSERT_NE(patch_mask, nullptr);
  EXPECT_EQ(patch_mask->x(), 31u);
  EXPECT_EQ(patch_mask->y(), 31u);
  EXPECT_EQ(patch_mask->fel[15][15], 0.0f);
  initPatchMask(31);
  EXPECT_EQ(patch_mask->fel[15][15], 1.0f);
  EXPECT_EQ(patch_mask->fel[15][0], 0.0f);
}

}  // namespace
