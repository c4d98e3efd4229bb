// vozirozov's detection drivers on synthetic images: blob positions, scales
// and shapes, small images, the combined detector's list order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "tests/support/synthetic.h"
#include "tools/vozirozov/affineRegions.h"
#include "tools/vozirozov/detectorDrivers.h"
#include "tools/vozirozov/scaleDetectors.h"

using namespace synthetic;

namespace {

// The record nearest to (x, y) within `radius`, or null.
const VoziRecord *nearest(const VoziList &list, float x, float y, float radius) {
  const VoziRecord *best = nullptr;
  // Starting the best distance at the radius makes the radius the bound. Because the test is <=, a
  // record exactly at the radius qualifies, and among equally near records the later one in the
  // list wins.
  double bestDistance = radius;
  for (const VoziRecord *r : list) {
    const double d = std::hypot(r->x - x, r->y - y);
    if (d <= bestDistance) {
      bestDistance = d;
      best = r;
    }
  }
  return best;
}

// Axis ratio (>= 1) and major-axis direction in degrees of the shape matrix.
void shapeAxes(const VoziRecord *r, double &ratio, double &degrees) {
  // The shape matrix is read as M = [[mi11, mi12], [mi21, mi22]]; p, q and s are the entries of
  // the symmetric M M^T, whose eigenvalues are half plus and minus disc.
  const double a = r->mi11, b = r->mi12, c = r->mi21, d = r->mi22;
  const double p = a * a + b * b, q = a * c + b * d, s = c * c + d * d;  // M M^T
  const double half = 0.5 * (p + s);
  // Clamping at zero stops rounding from taking the root of a tiny negative number when the two
  // eigenvalues are equal.
  const double disc = std::sqrt(std::max(0.0, half * half - (p * s - q * q)));
  // The ratio is the root of the eigenvalue ratio, which is the ratio of M's singular values. For
  // M = diag(2, 1): p = 4, s = 1, half = 2.5, disc = 1.5, and ratio = sqrt(4 / 1) = 2.
  ratio = std::sqrt((half + disc) / (half - disc));
  // Half the angle of (p - s, 2q) is the direction of the larger eigenvector of M M^T, in (-90,
  // 90] degrees; diag(2, 1) gives atan2(0, 3) / 2 = 0.
  degrees = 0.5 * std::atan2(2 * q, p - s) * 180 / M_PI;
}

// Gives the difference between two axis directions, which repeat every 180 degrees, folded into
// [0, 90]. For 170 and -5: fmod(175, 180) = 175, then min(175, 5) = 5.
double axisDiff(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 180.0);
  return std::min(d, 180 - d);
}

}  // namespace

// Doubling the blob's sigma from 3 to 6 must roughly double the selected scale. The centre is off
// the pixel grid in both coordinates, so the one-pixel position check needs sub-pixel accuracy.
TEST(Detectors, GaussianBlobAtItsCentreWithScaleProportionalToItsSize) {
  const float cx = 100.3f, cy = 99.6f;
  {
    float scales[2];
    const float sigmas[2] = {3, 6};
    for (int k = 0; k < 2; k++) {
      Image im = constant(200, 200, 50);
      addBlob(im.get(), cx, cy, sigmas[k], sigmas[k], 0, 150);
      VoziList list;
      DescriptorInputs in;
      ReportSilence quiet;
      // The affine test below passes 16 where this call passes 0; here only position, level and
      // scale are checked.
      detectHessianLaplace3(im.get(), list, 100, 1.2f, 0, false, in);
      // With a radius of one pixel, the record must sit at the blob centre, not just somewhere on
      // the blob.
      const VoziRecord *r = nearest(list, cx, cy, 1.0f);
      ASSERT_NE(r, nullptr) << "sigma " << sigmas[k];
      EXPECT_GE(r->levelIndex, 2);
      scales[k] = r->cornerScale;
      deleteCorners2(list);
    }
    // The accepted ratio range is 1.7 to 2.3.
    EXPECT_NEAR(scales[1] / scales[0], 2.0, 0.3);
  }
}

TEST(Detectors, HessianAffineTakesTheBlobsAxisRatioAndAngle) {
  const float cx = 100.3f, cy = 99.6f;
  // The 120-degree case exercises the fold in axisDiff: shapeAxes reports that axis as -60, and
  // |-60 - 120| = 180 folds to 0.
  for (double theta : {0.0, 30.0, 75.0, 120.0}) {
    Image im = constant(200, 200, 50);
    // Sigmas 8 and 4 give the expected axis ratio of 2, along theta.
    addBlob(im.get(), cx, cy, 8, 4, (float)(theta * M_PI / 180), 150);
    VoziList list;
    DescriptorInputs in;
    ReportSilence quiet;
    detectHessianLaplace3(im.get(), list, 100, 1.2f, 16, false, in);
    const VoziRecord *r = nearest(list, cx, cy, 2);
    ASSERT_NE(r, nullptr) << theta;
    double ratio, axis;
    shapeAxes(r, ratio, axis);
    EXPECT_NEAR(ratio, 2.0, 0.25) << theta;
    EXPECT_LE(axisDiff(axis, theta), 6.0) << theta;
    EXPECT_GT(r->eigenRatio, 0.0f);
    EXPECT_LE(r->eigenRatio, 1.0f);
    deleteCorners2(list);
  }
}

TEST(Detectors, ImagesTooSmallForThePyramidGiveNoRecords) {
  // Sides 8, 12 and 30 are all too small for the pyramid. A blob sits in the middle, so only the
  // size can leave the lists empty.
  for (int side : {8, 12, 30}) {
    Image im = constant(side, side, 10);
    addBlob(im.get(), side / 2.0f, side / 2.0f, 1.5f, 1.5f, 0, 100);
    // Each code from 1 to 5 reaches its driver through the switch. Threshold 1 ensures no record
    // is lost to the threshold.
    for (int detector = 1; detector <= 5; detector++) {
      VoziList list;
      DescriptorInputs in;
      ReportCapture capture;
      switch (detector) {
        case kHessianDetector: detectHessianLaplace3(im.get(), list, 1, 1.2f, 16, true, in); break;
        case kHarrisHessianDetector: detectHarrisHessian2(im.get(), list, 1, 1.2f, 16, true, in); break;
        case kEdgeDetector: detectEdgeLaplace2(im.get(), list, 1, 1.2f, true, in); break;
        case kSparseEdgeDetector: detectCombinedEdge(im.get(), list, 1, 1.2f, 0, true, in); break;
        case kHarrisDetector: detectHarrisLaplace3(im.get(), list, 1, 1.2f, 16, true, in); break;
      }
      EXPECT_TRUE(list.empty()) << side << " " << detector;
      // Only the Harris and Hessian drivers report a count; the other three print nothing, even
      // when nothing is found.
      if (detector == kHarrisDetector || detector == kHessianDetector)
        EXPECT_EQ(capture.text(), " interest points 0\n");
      else
        EXPECT_EQ(capture.text(), "");
      // The derivative images the loop would read exist on every level.
      for (size_t i = 0; i < in.pyramid.size(); i++) {
        // Each level's x derivative exists and has that level's width, even though no point was
        // searched.
        ASSERT_NE(in.dx[i], nullptr);
        EXPECT_EQ(in.dx[i]->x(), in.pyramid[i]->x());
      }
      deleteCorners2(list);
    }
  }
}

TEST(Detectors, PhotoRecordsAreSoundAndCombinedListIsHessianHarrisEdge) {
  // The edge detector gets threshold 20, while the others use 500.
  Image photo = loadGrey("home.pgm");
  ASSERT_NE(photo, nullptr);
  for (int detector = 1; detector <= 5; detector++) {
    VoziList list;
    DescriptorInputs in;
    ReportSilence quiet;
    switch (detector) {
      case kHessianDetector: detectHessianLaplace3(photo.get(), list, 500, 1.2f, 16, true, in); break;
      case kHarrisHessianDetector: detectHarrisHessian2(photo.get(), list, 500, 1.2f, 0, true, in); break;
      case kEdgeDetector: detectEdgeLaplace2(photo.get(), list, 20, 1.2f, true, in); break;
      case kSparseEdgeDetector: detectCombinedEdge(photo.get(), list, 500, 1.2f, 0, true, in); break;
      case kHarrisDetector: detectHarrisLaplace3(photo.get(), list, 500, 1.2f, 16, true, in); break;
    }
    EXPECT_GT(list.size(), 20u) << detector;
    // Scan runs: each search appends in (level, row, column) order, so a
    // new run starts where that order goes back.
    int runs = list.empty() ? 0 : 1;
    for (size_t k = 0; k < list.size(); k++) {
      const VoziRecord *r = list[k];
      // Every coordinate, scale and shape entry must be finite, for each record of each detector.
      ASSERT_TRUE(std::isfinite(r->x) && std::isfinite(r->y) && std::isfinite(r->cornerScale) &&
                  std::isfinite(r->mi11) && std::isfinite(r->mi12) && std::isfinite(r->mi21) &&
                  std::isfinite(r->mi22))
          << detector;
      EXPECT_GE(r->levelIndex, 2);
      // levelIndex lies from 2 to pyramid size + 1, and the selected scale is never below that
      // level's entry in in.scales.
      EXPECT_LT((size_t)r->levelIndex - 2, in.pyramid.size());
      EXPECT_GE(r->cornerScale, in.scales[r->levelIndex]) << detector;
      if (k == 0) continue;
      const VoziRecord *p = list[k - 1];
      // Each record is mapped back to a row of its own pyramid level by dividing by that level's
      // scale.
      const float s = in.scales[r->pyramidIndex], ps = in.scales[p->pyramidIndex];
      const int row = (int)std::lround(r->y / s), prow = (int)std::lround(p->y / ps);
      // A run starts when the level goes back, or, on the same level, when the row falls more than
      // one row behind. The one-row slack absorbs sub-pixel positions that round to the next row:
      // rows 40 then 39 stay one run, while 40 then 38 start a new one.
      if (r->pyramidIndex < p->pyramidIndex ||
          (r->pyramidIndex == p->pyramidIndex && row < prow - 1))
        runs++;
    }
    // The combined edge detector appends three searches in turn; the Harris-Hessian detector
    // appends two.
    if (detector == kSparseEdgeDetector) {
      EXPECT_EQ(runs, 3) << "Hessian, then Harris, then edge points";
      // Edge points, the last run, lie on their level's pixel grid.
      const VoziRecord *last = list.back();
      const float s = in.scales[last->pyramidIndex];
      // Dividing by the level's scale must give a whole column, within 1e-3.
      EXPECT_NEAR(last->x / s, std::round(last->x / s), 1e-3);
    }
    if (detector == kHarrisHessianDetector) {
      EXPECT_EQ(runs, 2) << "Hessian, then Harris points";
    }
    deleteCorners2(list);
  }
}

TEST(FindAffineRegion, AdaptsOnThePyramidIndexLevelAndDropsTheRest) {
  // An elliptical blob (axes 8 and 4 along 30 degrees) seen from level 2.
  const float cx = 100.3f, cy = 99.6f;
  Image im = constant(200, 200, 50);
  addBlob(im.get(), cx, cy, 8, 4, (float)(30 * M_PI / 180), 150);
  DescriptorInputs in;
  VoziList ignored;
  {
    ReportSilence quiet;
    // An unreachable threshold fills the pyramid and scales in `in` while keeping every record
    // out, so the records built below are the only input.
    detectHessianLaplace3(im.get(), ignored, 1e30f, 1.2f, 0, false, in);
  }
  ASSERT_TRUE(ignored.empty());
  ASSERT_GT(in.pyramid.size(), 3u);
  VoziList list;
  // Level 2 is valid, while -1 and 99 lie outside the pyramid. The third record is on level 2, but
  // its x is moved far away below.
  const int levels[] = {2, -1, 2, 99};
  for (int level : levels) {
    // shapeAngle starts at 7 so the check at the end can see that it was written.
    VoziRecord *r = new VoziRecord(cx, cy, 3, 1);
    r->pyramidIndex = level;
    r->shapeAngle = 7;
    list.push_back(r);
  }
  list[2]->x = 1e9f;  // far outside the level: the moment matrix is empty there
  // Only the first record survives, and it is the same object, adapted in place.
  VoziRecord *kept = list[0];
  // The same pyramid is passed as both image lists, with affine argument 16 as in the detector
  // tests.
  findAffineRegion(in.pyramid.all(), in.pyramid.all(), in.scales, list, 16);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], kept);
  double ratio, axis;
  shapeAxes(kept, ratio, axis);
  EXPECT_NEAR(ratio, 2.0, 0.25);
  EXPECT_LE(axisDiff(axis, 30), 6.0);
  // eigenRatio is the smaller eigenvalue of the adapted matrix; shapeAngle
  // the angle of the last inverse root.
  const double tr = kept->mi11 + kept->mi22;
  const double det = kept->mi11 * kept->mi22 - kept->mi12 * kept->mi21;
  // Computes the smaller eigenvalue of [[mi11, mi12], [mi21, mi22]] from trace and determinant:
  // (tr - sqrt(tr^2 - 4 det)) / 2.
  EXPECT_NEAR(kept->eigenRatio, (tr - std::sqrt(tr * tr - 4 * det)) / 2, 1e-4);
  EXPECT_NE(kept->shapeAngle, 7.0f);
  deleteCorners2(list);
}

TEST(RunDetector, UnknownCodesLeaveTheListAndPrintNothing) {
  Image photo = loadGrey("HappyFish.png");
  ASSERT_NE(photo, nullptr);
  // Codes 0, -1, 6 and 99 fall outside the five detector codes used by the switches above.
  for (int code : {0, -1, 6, 99}) {
    // The preset record must come back untouched: same count, same x.
    VoziList list = {new VoziRecord(1, 2, 3, 4)};
    ReportCapture capture;
    runDetector(photo.get(), list, code, kSiftCode, 16, 0, 500);
    EXPECT_EQ(capture.text(), "") << code;
    ASSERT_EQ(list.size(), 1u) << code;
    EXPECT_EQ(list[0]->x, 1.0f);
    deleteCorners2(list);
  }
}

TEST(RunDetector, AffineFlagWithHarrisHessianAdaptsAndDescribesOnPatches) {
  Image photo = loadGrey("HappyFish.png");
  ASSERT_NE(photo, nullptr);
  VoziList plain, adapted;
  {
    ReportSilence quiet;
    // Both runs use the same detector and descriptor, with 0 and then 16 in the affine argument.
    // The trailing 1 is the no-angle flag, as the message below states.
    runDetector(photo.get(), plain, kHarrisHessianDetector, kSteerableCode, 0, 1, 500);
    runDetector(photo.get(), adapted, kHarrisHessianDetector, kSteerableCode, 16, 1, 500);
  }
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(adapted.empty());
  // Adaptation drops the regions it cannot adapt: never more records.
  EXPECT_LE(adapted.size(), plain.size());
  for (const VoziList *list : {&plain, &adapted})
    for (const VoziRecord *r : *list) {
      // The steerable descriptor gives 14 values per record, with or without adaptation.
      ASSERT_EQ(r->size, 14);
      EXPECT_EQ(r->angle, 0.0f) << "no-angle flag";
      for (int i = 0; i < r->size; i++) ASSERT_TRUE(std::isfinite(r->vec[i]));
    }
  deleteCorners2(plain);
  deleteCorners2(adapted);
}
