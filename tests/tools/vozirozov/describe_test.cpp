// vozirozov's descriptor pipeline on 21 x 21 patches: windows, orientations,
// the log-polar shape context and the two detector loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "descriptors/descriptors.h"
#include "features/patchMask.h"
#include "gauss_iir/fixed_kernels.h"
#include "gauss_iir/recursive_gauss.h"
#include "tests/support/synthetic.h"
#include "tools/vozirozov/descriptorDispatch.h"
#include "tools/vozirozov/descriptorLoops.h"
#include "tools/vozirozov/imageAdditions.h"
#include "tools/vozirozov/logPolarHistogram.h"

namespace {

using synthetic::Image;

// A textured image: a few blobs of different sizes on a slope.
Image texture(int h, int w) {
  // The slope gives every pixel a gradient and the three blobs add distinct directions, so windows
  // and orientation histograms are not flat.
  Image im = synthetic::fromFunction(h, w, [](int x, int y) { return 0.3f * x + 0.1f * y; });
  synthetic::addBlob(im.get(), w * 0.4f, h * 0.5f, 6, 3, 0.5f, 120);
  synthetic::addBlob(im.get(), w * 0.6f, h * 0.4f, 3, 3, 0, -90);
  synthetic::addBlob(im.get(), w * 0.5f, h * 0.7f, 4, 2, 1.2f, 70);
  return im;
}

class VoziPipeline : public ::testing::Test {
 protected:
  // Each test starts with the patch mask built and sized for kVoziPatchSize, since the histogram
  // and descriptor code reads patch_mask.
  void SetUp() override {
    createPatchMask3();
    initPatchMask(kVoziPatchSize);
  }
};

TEST_F(VoziPipeline, WindowSizeRatioAndSmoothingFollowScaleAndFactor) {
  Image image = texture(200, 240);
  ImageContent patch(21, 21);
  struct Case {
    float scale, factor;
    int side;
    float ratio;
  } cases[] = {{1, 3, 9, 7.0f / 21},
               {10, 3, 85, 61.0f / 21},
               {4.58f, 2, 25, 0.92f},
               {0.5f, 2, 3, 3.0f / 21}};
  // Only the scale-10 case has a ratio above 1 (61 / 21), so it alone checks the smoothing step;
  // the other three compare the plain warp.
  for (const Case &c : cases) {
    float ratio = 0;
    ImageContent *window = normalizeAffinePatch2(image.get(), 120, 100, c.scale, 1000, 1, 0, 0, 1,
                                                 ratio, &patch, c.factor);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ((int)window->x(), c.side);
    EXPECT_EQ((int)window->y(), c.side);
    EXPECT_NEAR(ratio, c.ratio, 1e-6);
    // The window is the clamped warp, smoothed at ratio / 1.3 when ratio > 1.
    ImageContent expected(c.side, c.side);
    // The expected window samples the image around (120, 100) with the identity matrix 1, 0, 0, 1,
    // the same shape that is passed to normalizeAffinePatch2.
    interpolateClamped(&expected, image.get(), 120, 100, 1, 0, 0, 1);
    if (ratio > 1) {
      ImageContent smoothed(c.side, c.side);
      smooth(&expected, &smoothed, ratio / 1.3f);
      expected.set(&smoothed);
    }
    // The values are compared exactly, so the window must come from the same calls in the same
    // order.
    for (uint i = 0; i < window->size(); i++)
      ASSERT_EQ(window->fel[0][i], expected.fel[0][i]) << c.scale << " pixel " << i;
    delete window;
  }
  float ratio = 1;
  // A NaN scale gives no window and sets ratio to 0, although it was 1 before the call.
  EXPECT_EQ(normalizeAffinePatch2(image.get(), 120, 100, NAN, 0, 1, 0, 0, 1, ratio, &patch, 3),
            nullptr);
  EXPECT_EQ(ratio, 0);
}

TEST_F(VoziPipeline, PresetAnglesAreKeptAndMissingOnesEstimated) {
  Image image = texture(200, 240);
  ImageContent patch(21, 21);
  // Builds one window around (110, 95) at scale 5 and lets assignOrientations2 add records to out;
  // 0.5 is used as given, while 1000 asks for estimation.
  auto describeWith = [&](float angle, VoziList &out) {
    VoziRecord r(110, 95, 5, 1);
    r.angle = angle;
    r.extraType = 16;
    float ratio;
    ImageContent *window = normalizeAffinePatch2(image.get(), r.x, r.y, r.cornerScale, r.angle, 1,
                                                 0, 0, 1, ratio, &patch, 3);
    assignOrientations2(window, &patch, ratio, kSiftCode, &r, out);
    delete window;
  };
  VoziList kept, estimated, atPi;
  describeWith(0.5f, kept);
  ASSERT_EQ(kept.size(), 1u);
  // The preset angle passes through unchanged, extraType 16 is copied to the new record, and SIFT
  // gives 128 values.
  EXPECT_EQ(kept[0]->angle, 0.5f);
  EXPECT_EQ(kept[0]->extraType, 16);
  EXPECT_EQ(kept[0]->size, 128);

  describeWith(1000, estimated);
  ASSERT_GE(estimated.size(), 1u);
  for (VoziRecord *r : estimated) {
    // Estimated angles stay within [-pi, pi], with 0.1 allowed for rounding.
    EXPECT_GT(r->angle, -M_PI - 0.1);
    EXPECT_LT(r->angle, M_PI + 0.1);
    EXPECT_EQ(r->size, 128);
  }
  // The same peaks as the histogram of the unrotated patch: one record each.
  {
    float ratio;
    ImageContent *window =
        normalizeAffinePatch2(image.get(), 110, 95, 5, 1000, 1, 0, 0, 1, ratio, &patch, 3);
    ImageContent magnitude(21, 21), orientation(21, 21);
    GradOriImages3(&patch, &magnitude, &orientation);
    std::vector<float> angles;
    // computeHistAngles2 on the gradients of the unrotated patch must give the same angles, in the
    // same order, as the estimated records.
    computeHistAngles2(&magnitude, &orientation, angles);
    ASSERT_EQ(angles.size(), estimated.size());
    for (size_t k = 0; k < angles.size(); k++) EXPECT_EQ(estimated[k]->angle, angles[k]);
    delete window;
  }
  // pi is not a preset angle: the patch is not rotated and the angle estimated.
  describeWith((float)M_PI, atPi);
  ASSERT_EQ(atPi.size(), estimated.size());
  for (size_t k = 0; k < atPi.size(); k++) EXPECT_EQ(atPi[k]->angle, estimated[k]->angle);
  deleteCorners2(kept);
  deleteCorners2(estimated);
  deleteCorners2(atPi);
}

TEST_F(VoziPipeline, AnglePeaksAboveFourFifthsOfTheTopBin) {
  // Two gradient directions with strengths 1 and 0.85: both peaks count.
  ImageContent magnitude(21, 21), orientation(21, 21);
  // The left ten columns point at 0.3 with magnitude 10 and the right eleven at -2.0 with 8.5; per
  // pixel 8.5 is above four fifths of 10.
  for (int r = 0; r < 21; r++)
    for (int c = 0; c < 21; c++) {
      const bool left = c < 10;
      magnitude.fel[r][c] = left ? 10.0f : 8.5f;
      orientation.fel[r][c] = left ? 0.3f : -2.0f;
    }
  std::vector<float> angles;
  computeHistAngles2(&magnitude, &orientation, angles);
  ASSERT_EQ(angles.size(), 2u);
  EXPECT_NEAR(angles[0], -2.0f, 0.1);
  EXPECT_NEAR(angles[1], 0.3f, 0.1);
  for (int r = 0; r < 21; r++)
    for (int c = 10; c < 21; c++) magnitude.fel[r][c] = 7.0f;
  angles.clear();
  computeHistAngles2(&magnitude, &orientation, angles);
  ASSERT_EQ(angles.size(), 1u);
}

TEST_F(VoziPipeline, DerivativeImagesOfKnownDirectionGiveThatAngle) {
  // A direction's vote is shared between the bins below and above it, and a
  // peak bin k stands for the angle of k + 0.5: the estimate lies half a bin
  // (pi / 36) above the direction, the same for every direction, so the
  // descriptors of turned images still agree.
  const float halfBin = (float)(M_PI / 36);
  // A constant derivative field of length 20 along theta, so every pixel votes for the same
  // direction.
  for (float theta : {0.4f, -1.9f, 2.8f}) {
    Image dx = synthetic::constant(21, 21, 20 * std::cos(theta));
    Image dy = synthetic::constant(21, 21, 20 * std::sin(theta));
    VoziRecord r(50, 50, 2, 1);  // angle 1000: estimated
    VoziList out;
    assignOrientationsGrad2(dx.get(), dy.get(), kSiftCode, &r, out);
    ASSERT_EQ(out.size(), 1u) << theta;
    // The 0.02 tolerance allows for the interpolation of the histogram around theta + pi/36.
    EXPECT_NEAR(out[0]->angle, theta + halfBin, 0.02) << theta;
    EXPECT_EQ(out[0]->size, 128);
    deleteCorners2(out);
  }
}

TEST_F(VoziPipeline, NoAngleGivesOneRecordOnBothPaths) {
  Image image = texture(200, 240);
  ImageContent patch(21, 21);
  // Angle 0 means no estimation, so each path gives exactly one record at angle 0.
  VoziRecord r(120, 100, 4, 1);
  r.angle = 0;
  VoziList onPatch, onGradients;
  float ratio;
  ImageContent *window =
      normalizeAffinePatch2(image.get(), r.x, r.y, 4, 0, 1, 0, 0, 1, ratio, &patch, 3);
  assignOrientations2(window, &patch, ratio, kSpinCode, &r, onPatch);
  delete window;
  // Only dx is filled from the patch; dy stays zero.
  Image dx = synthetic::constant(21, 21, 0), dy = synthetic::constant(21, 21, 0);
  dX2(&patch, dx.get());
  assignOrientationsGrad2(dx.get(), dy.get(), kShapeContextCode, &r, onGradients);
  ASSERT_EQ(onPatch.size(), 1u);
  ASSERT_EQ(onGradients.size(), 1u);
  EXPECT_EQ(onPatch[0]->angle, 0);
  EXPECT_EQ(onGradients[0]->angle, 0);
  // The spin descriptor gives 50 values on the patch path, and the shape context on the gradient
  // path gives kShapeContextGradLength.
  EXPECT_EQ(onPatch[0]->size, 50);
  EXPECT_EQ(onGradients[0]->size, kShapeContextGradLength);
  deleteCorners2(onPatch);
  deleteCorners2(onGradients);
}

TEST_F(VoziPipeline, EveryCodeGivesItsLengthOnThePatchAndTheGradientPathKeepsThree) {
  Image image = texture(200, 240);
  ImageContent patch(21, 21);
  float ratio;
  ImageContent *window =
      normalizeAffinePatch2(image.get(), 110, 95, 5, 0, 1, 0, 0, 1, ratio, &patch, 3);
  // Expected lengths indexed by code; codes 0 and 11, outside 1 to 10, must leave the size at 0,
  // and every value produced must be finite.
  const int lengths[11] = {0, 128, 14, 36, 81, 15, 20, 12, 50, 36, 128};
  for (int code = 0; code <= 11; code++) {
    VoziRecord r;
    computeDescriptorByType(&patch, &r, code);
    EXPECT_EQ(r.size, code >= 1 && code <= 10 ? lengths[code] : 0) << code;
    for (int k = 0; k < r.size; k++) ASSERT_TRUE(std::isfinite(r.vec[k])) << code;
  }
  delete window;
  // Constant derivatives with magnitude 5 and orientation 0.9 give the gradient path input that is
  // not flat.
  Image dx = synthetic::constant(21, 21, 3), dy = synthetic::constant(21, 21, 4);
  Image mag = synthetic::constant(21, 21, 5), ori = synthetic::constant(21, 21, 0.9f);
  for (int code = 1; code <= 10; code++) {
    VoziRecord r;
    r.angle = 0;
    computeDescriptorByTypeGrad(dx.get(), dy.get(), mag.get(), ori.get(), &r, code);
    // Of codes 1 to 10 the gradient path fills values only for GLOH and SIFT (128) and shape
    // context (96); the rest leave the size at 0.
    const int expected = code == kGlohCode || code == kSiftCode ? 128
                         : code == kShapeContextCode            ? 96
                                                                : 0;
    EXPECT_EQ(r.size, expected) << code;
  }
}

TEST(LogPolarHistogram, SingleVotesLandInTheirBinsAndWrap) {
  // Each case gives a ring position q, a sector position s and an orientation, with the bins they
  // should fill; with 8 orientations, 3 rings and 4 sectors the flat index is (ring * 4 + sector)
  // * 8 + orientation, 96 in all.
  struct Case {
    float q, s, orientation;
    std::vector<std::pair<int, float>> bins;  // (ring, sector, orientation) flattened
  } cases[] = {
      // ring 1, sector 2, orientation bin 0: all of it
      {1, 2, 0, {{(1 * 4 + 2) * 8 + 0, 1.0f}}},
      // half way between sectors 3 and 0 (wrap)
      {0, 3.5f, 0, {{(0 * 4 + 3) * 8, 0.5f}, {(0 * 4 + 0) * 8, 0.5f}}},
      // half way between orientation bins 7 and 0 (wrap)
      {2,
       1,
       (float)(7.5 * 6.2831853072 / 8),
       {{(2 * 4 + 1) * 8 + 7, 0.5f}, {(2 * 4 + 1) * 8, 0.5f}}},
      // the outer half of ring 2 falls beyond the last ring
      {2.5f, 0, 0, {{(2 * 4) * 8, 0.5f}}},
      // an orientation of exactly 2 pi is bin 0
      {0, 0, (float)6.2831853072, {{0, 1.0f}}},
  };
  for (const Case &c : cases) {
    float hist[96] = {0};
    // One vote of weight 1, split linearly between neighbouring sectors and between neighbouring
    // orientation bins, both wrapping around; the part of a ring position beyond the last ring is
    // dropped, so q = 2.5 keeps only half.
    addToHistogram2(hist, 1.0f, c.orientation, c.q, c.s, 8, 3, 4);
    float expected[96] = {0};
    for (auto &b : c.bins) expected[b.first] += b.second;
    for (int k = 0; k < 96; k++)
      EXPECT_NEAR(hist[k], expected[k], 1e-5) << c.q << " " << c.s << " bin " << k;
  }
}

TEST(LogPolarHistogram, OnePixelVotesAtItsRingSectorAndRelativeOrientation) {
  createPatchMask3();
  initPatchMask(kVoziPatchSize);
  Image weights = synthetic::constant(21, 21, 0), orientations = synthetic::constant(21, 21, 0);
  // Five columns right of the centre: direction 0, sector position 2, ring
  // position ln(1.5) 3.
  weights->fel[10][15] = 2;
  orientations->fel[10][15] = 1.0f;
  float hist[96] = {0};
  // With rotation 0 the orientation 1.0 sits at position 1.0 * 8 / (2 pi) = 1.27, so most of its
  // vote goes to orientation bin 1.
  gradientHistogram2(hist, weights.get(), orientations.get(), 0, 8, 3, 4);
  float total = 0;
  int top = 0;
  for (int k = 0; k < 96; k++) {
    total += hist[k];
    if (hist[k] > hist[top]) top = k;
  }
  // The votes sum to the pixel weight times the patch mask at that pixel, so the mask scales each
  // vote.
  EXPECT_NEAR(total, 2 * patch_mask->fel[10][15], 1e-5);
  EXPECT_EQ(top, (1 * 4 + 2) * 8 + 1);
  // Turning the frame by a quarter moves the pixel to sector position 1 and
  // its relative orientation to 1 - pi/2 + 2 pi (orientation position 7.27).
  float turned[96] = {0};
  gradientHistogram2(turned, weights.get(), orientations.get(), (float)(M_PI / 2), 8, 3, 4);
  top = 0;
  for (int k = 0; k < 96; k++)
    if (turned[k] > turned[top]) top = k;
  EXPECT_EQ(top / 8, 1 * 4 + 1);
  EXPECT_EQ(top % 8, 7);
}

TEST(LogPolarHistogram, FlatWindowsGiveZerosAndRealOnesFiniteQuantisedValues) {
  createPatchMask3();
  initPatchMask(kVoziPatchSize);
  // All-zero gradients must give 96 exact zeros.
  Image zero = synthetic::constant(21, 21, 0);
  VoziRecord flat;
  flat.angle = 0.2f;
  computeShapeContextGrad(zero.get(), zero.get(), zero.get(), zero.get(), &flat);
  ASSERT_EQ(flat.size, 96);
  for (int k = 0; k < 96; k++) EXPECT_EQ(flat.vec[k], 0);

  Image image = texture(21, 21), dx = synthetic::constant(21, 21, 0),
        dy = synthetic::constant(21, 21, 0), mag = synthetic::constant(21, 21, 0),
        ori = synthetic::constant(21, 21, 0);
  // The textured image is cleared and a single blob drawn off centre, so the descriptor sees one
  // structure.
  image->set(0.0f);
  synthetic::addBlob(image.get(), 9, 11, 3, 2, 0.4f, 200);
  ASSERT_TRUE(GradOriImages3(image.get(), mag.get(), ori.get()));
  dX2(image.get(), dx.get());
  dY2(image.get(), dy.get());
  VoziRecord blob;
  blob.angle = 1000;  // outside [-pi, pi]: taken as 0
  computeShapeContextGrad(dx.get(), dy.get(), mag.get(), ori.get(), &blob);
  float sum = 0;
  // Each value must be finite, a whole number and at most 255, and not all values may be zero.
  for (int k = 0; k < 96; k++) {
    ASSERT_TRUE(std::isfinite(blob.vec[k]));
    EXPECT_EQ(blob.vec[k], std::floor(blob.vec[k]));
    EXPECT_LE(blob.vec[k], 255);
    sum += blob.vec[k];
  }
  EXPECT_GT(sum, 0);
}

TEST_F(VoziPipeline, LoadedRegionsWithoutASoundWindowAreSkippedAndTheRestDescribed) {
  Image image = texture(200, 240);
  auto region = [](float x, float y, float scale) {
    VoziRecord *r = new VoziRecord(x, y, scale, 1);
    r->angle = 0.25f;
    return r;
  };
  // Eight entries: sound regions at indexes 0 and 7, index 6 made singular below, and between them
  // a NaN x, scale 0, scale 1e9, an infinite scale and a null entry.
  VoziList list = {region(120, 100, 3),    region(NAN, 100, 3),        region(120, 100, 0),
                   region(120, 100, 1e9f), region(120, 100, INFINITY), nullptr,
                   region(100, 90, 2)};
  list[2 + 4]->mi11 = 0;  // the last one is singular
  list[2 + 4]->mi12 = 0;
  list.push_back(region(80, 60, 4));
  // The input pointers are kept so the test can check that every record in the result is new.
  std::set<VoziRecord *> inputs(list.begin(), list.end());
  {
    ReportCapture warnings(true);  // the inner capture takes the progress lines
    ReportCapture progress;
    computeDescriptors2(image.get(), list, kCrossCorrelationCode, 3.0f);
    EXPECT_EQ(progress.text(), "\rdescriptor 0 of 8    2\n");
    const std::string skipped = warnings.text();
    // Five warnings, one for each unusable region, while the null entry is skipped without a line;
    // the progress text names 8 entries and ends with 2 described.
    EXPECT_EQ(std::count(skipped.begin(), skipped.end(), '\n'), 5) << skipped;
    EXPECT_NE(skipped.find("warning: region at (nan, 100) with scale 3"), std::string::npos);
  }
  // Only the two sound regions remain, in input order, as new records that keep the angle 0.25 and
  // carry 81 cross-correlation values.
  ASSERT_EQ(list.size(), 2u);
  for (VoziRecord *r : list) {
    EXPECT_EQ(inputs.count(r), 0u);
    EXPECT_EQ(r->angle, 0.25f);
    ASSERT_EQ(r->size, 81);
    for (int k = 0; k < 81; k++) ASSERT_TRUE(std::isfinite(r->vec[k]));
  }
  EXPECT_EQ(list[1]->x, 80);
  deleteCorners2(list);
}

TEST_F(VoziPipeline, ProgressIsPrintedEveryHundredRegions) {
  Image image = texture(60, 60);
  VoziList list;
  // 201 regions, so progress appears at 0, 100 and 200, each overwriting the last through the
  // carriage return, followed by the total.
  for (int i = 0; i < 201; i++) {
    list.push_back(new VoziRecord(30, 30, 1, 1));
    list.back()->angle = 0;
  }
  ReportCapture capture;
  computeDescriptors2(image.get(), list, kSpinCode, 3.0f);
  EXPECT_EQ(capture.text(),
            "\rdescriptor 0 of 201    \rdescriptor 100 of 201    \rdescriptor 200 of 201    201\n");
  deleteCorners2(list);
}

// ---- detector loops --------------------------------------------------------

struct Levels {
  // Owns the level images, while images and scales hold, index for index, the raw pointers and
  // scale factors that the loops take.
  std::vector<Image> owned;
  std::vector<ImageContent *> images;
  std::vector<float> scales;
  void add(Image im, float scale) {
    images.push_back(im.get());
    owned.push_back(std::move(im));
    scales.push_back(scale);
  }
};

// A detector-style record whose levelIndex chooses the level; in the cases below, 4 names the
// third image and 1 lies below level 0, so the image used is at levelIndex - 2.
VoziRecord *detected(float x, float y, int levelIndex, float scale) {
  VoziRecord *r = new VoziRecord(x, y, scale, 1);
  r->levelIndex = levelIndex;
  return r;
}

TEST(VoziLoops, AffineLoopUsesOneWindowForAnyScaleAndReplacesTheRecords) {
  Levels levels;
  levels.add(texture(200, 240), 1.0f);
  levels.add(texture(167, 200), 1.2f);
  levels.add(synthetic::constant(1, 1, 0), 1.44f);  // a placeholder level
  // Two regions on level index 3 with scales 1.5 and 40, a null entry, and three whose level gives
  // no usable image; only the first two survive.
  VoziList list = {detected(120, 100, 3, 1.5f), detected(120, 100, 3, 40), nullptr,
                   detected(50, 50, 4, 2),   // its level is a placeholder
                   detected(50, 50, 1, 2),   // below level 0
                   detected(50, 50, 9, 2)};  // no such level
  std::set<VoziRecord *> inputs(list.begin(), list.end());
  {
    ReportCapture capture(true);
    computeAffineDescriptors2(levels.images, levels.scales, list, kSiftCode, 1);
    EXPECT_NE(capture.text().find("warning"), std::string::npos);
  }
  ASSERT_EQ(list.size(), 2u);
  // The surviving records are new, with angle 0 and a 128-value SIFT descriptor.
  for (VoziRecord *r : list) {
    EXPECT_EQ(inputs.count(r), 0u);
    EXPECT_EQ(r->angle, 0);
    ASSERT_EQ(r->size, 128);
  }
  // The record scale plays no part: both regions give the same descriptor.
  for (int k = 0; k < 128; k++) EXPECT_EQ(list[0]->vec[k], list[1]->vec[k]);
  // The output record keeps the input scale even though the scale did not shape the window.
  EXPECT_EQ(list[1]->cornerScale, 40);
  deleteCorners2(list);

  VoziList empty;
  // An empty list is left empty.
  computeAffineDescriptors2(levels.images, levels.scales, empty, kSiftCode, 0);
  EXPECT_TRUE(empty.empty());
}

TEST(VoziLoops, DerivativeLoopWindowsStartFromZeroForEveryRecord) {
  Levels dx, dy;
  // Level 0 holds the textured images and levels 1 and 2 constant derivatives of 30 and -10; level
  // 0 of dx is then replaced by a slope plus a sine across the rows.
  dx.add(texture(100, 120), 1.0f);
  dy.add(texture(100, 120), 1.0f);
  for (int k = 0; k < 2; k++) {
    dx.add(synthetic::constant(100, 120, 30), 1.0f);
    dy.add(synthetic::constant(100, 120, -10), 1.0f);
  }
  for (int r = 0; r < 100; r++)
    for (int c = 0; c < 120; c++) dx.images[0]->fel[r][c] = 0.5f * c + 10 * std::sin(0.3f * r);
  // A region 3 pixels from the left border of level 0, alone and after an
  // interior one: its windows and so its descriptor are the same.
  VoziList alone = {detected(3, 50, 2, 2)};
  VoziList after = {detected(60, 50, 2, 2), detected(3, 50, 2, 2)};
  // If a window kept values from an earlier record, the border region's descriptor would differ
  // between these two runs.
  computeScaleDescriptors2(dx.images, dy.images, dx.scales, alone, kSiftCode, 1);
  computeScaleDescriptors2(dx.images, dy.images, dx.scales, after, kSiftCode, 1);
  ASSERT_EQ(alone.size(), 1u);
  ASSERT_EQ(after.size(), 2u);
  ASSERT_EQ(alone[0]->size, 128);
  for (int k = 0; k < 128; k++) EXPECT_EQ(alone[0]->vec[k], after[1]->vec[k]) << k;
  deleteCorners2(alone);
  deleteCorners2(after);

  // Codes without a gradient family give records without values.
  VoziList momList = {detected(60, 50, 2, 2)};
  // The moments code has no gradient variant, so the loop keeps the record but leaves it without
  // values.
  computeScaleDescriptors2(dx.images, dy.images, dx.scales, momList, kMomentsCode, 1);
  ASSERT_EQ(momList.size(), 1u);
  EXPECT_EQ(momList[0]->size, 0);
  deleteCorners2(momList);
}

}  // namespace
