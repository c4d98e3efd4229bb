// Response images and point extraction.
#include <gtest/gtest.h>

#include <cmath>

#include "ImageContent/report.h"
#include "detectors/pointExtraction.h"
#include "detectors/responses.h"
#include "gauss_iir/fixed_kernels.h"
#include "tests/support/synthetic.h"

using namespace synthetic;

namespace {

CornerDescriptor *record(float x, float y, float cornerness, float scale) {
  CornerDescriptor *r = new CornerDescriptor(x, y, cornerness, scale);
  r->initd();
  return r;
}

// Nearest record to (x, y) and its distance.
double nearest(const FeatureList &list, double x, double y, const CornerDescriptor **best) {
  double d = 1e30;
  for (const CornerDescriptor *r : list) {
    const double e = std::hypot(r->x - x, r->y - y);
    if (e < d) {
      d = e;
      *best = r;
    }
  }
  return d;
}

}  // namespace

TEST(FindMax, VisitsOnlyFivePixelsFromTheBorder) {
  struct Case {
    int w, h, px, py;
    float peak, threshold;
    size_t expected;
  } cases[] = {
      {11, 11, 5, 5, 10, 1, 1},   // an 11 x 11 image examines only (5, 5)
      {11, 11, 4, 5, 10, 1, 0},   // column 4 is never visited
      {11, 10, 5, 5, 10, 1, 0},   // 10 rows: nothing at all
      {10, 11, 5, 5, 10, 1, 0},   // 10 columns: nothing at all
      {20, 20, 14, 9, 10, 1, 1},  // column 14 = width - 6 is visited
      {20, 20, 15, 9, 10, 1, 0},  // column 15 is not
      {20, 20, 9, 9, 10, 10, 0},  // equal to the threshold: not a point
  };
  for (const Case &c : cases) {
    Image r = constant(c.h, c.w, 0);
    r->fel[c.py][c.px] = c.peak;
    FeatureList list;
    findMax(r.get(), list, c.threshold, 2.5f, 1);
    EXPECT_EQ(list.size(), c.expected) << c.w << "x" << c.h << " at " << c.px << "," << c.py;
    clear(list);
  }
}

TEST(FindMax, RecordFieldsAndPlateaus) {
  Image r = constant(20, 30, 0);
  r->fel[7][12] = 50;
  r->fel[12][20] = 40;  // a plateau of two equal maxima: no point
  r->fel[12][21] = 40;
  FeatureList list;
  findMax(r.get(), list, 1, 3.5f, 2);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->x, 12.0f);
  EXPECT_EQ(list[0]->y, 7.0f);
  EXPECT_EQ(list[0]->cornerness, 50.0f);
  EXPECT_EQ(list[0]->cornerScale, 3.5f);
  EXPECT_EQ(list[0]->point_type, 2);
  EXPECT_EQ(list[0]->angle, 1000.0f);
  EXPECT_EQ(list[0]->mi11, 1.0f);
  EXPECT_EQ(list[0]->vec, nullptr);
  clear(list);
}

TEST(MaskedMaxima, OnlyMaskPixelsCompete) {
  Image r = constant(20, 20, 0), mask = constant(20, 20, 0);
  r->fel[10][10] = 5;
  r->fel[10][11] = 9;  // larger but not on the mask
  mask->fel[10][10] = 1;
  mask->fel[11][10] = 1;
  EXPECT_EQ(checkMaskHarris(r.get(), mask.get(), 10, 10, 1), 1);
  EXPECT_EQ(checkMaskHarris(r.get(), mask.get(), 10, 10, 6), 0);  // below the threshold
  mask->fel[10][11] = 1;
  EXPECT_EQ(checkMaskHarris(r.get(), mask.get(), 10, 10, 1), 0);
  EXPECT_EQ(checkMaskHarris(r.get(), mask.get(), 0, 10, 1), 0);  // block leaves the image

  Image r2 = constant(20, 20, 0);
  r2->fel[11][10] = 7;
  FeatureList list;
  ReportCapture capture;
  findMaxMask({r.get(), r2.get()}, mask.get(), list, 1, {2.0f, 4.0f}, 1);
  EXPECT_EQ(capture.text(), "nb edges 3\n");
  ASSERT_EQ(list.size(), 2u);  // (11, 10) at scale 2 and (10, 11) at scale 4
  EXPECT_EQ(list[0]->x, 11.0f);
  EXPECT_EQ(list[0]->cornerScale, 2.0f);
  EXPECT_EQ(list[1]->y, 11.0f);
  EXPECT_EQ(list[1]->cornerness, 7.0f);
  EXPECT_EQ(list[1]->cornerScale, 4.0f);
  clear(list);
}

// 98 records of scale 1 at distinct places, which never interact, and the
// two records of the case at scale 10.
FeatureList neighbourList(float first, float second) {
  FeatureList list;
  list.push_back(record(100, 100, first, 10));
  for (int i = 0; i < 98; i++) list.push_back(record((float)(i * 3), 0, 1, 1));
  list.push_back(record(104 - 0.5f, 104 - 0.5f, second, 10));
  return list;
}

TEST(RemoveNeighbours, KeepsTheStrongerOfTwoCloseRecords) {
  FeatureList small = neighbourList(5, 6);
  delete small[1];  // 99 records with three close ones: left alone
  small.erase(small.begin() + 1);
  small.push_back(record(100, 100.5f, 9, 10));
  delete small[50];
  small.erase(small.begin() + 50);
  ASSERT_EQ(small.size(), 99u);
  removeNeighbours(small);
  EXPECT_EQ(small.size(), 99u);
  clear(small);

  struct Case {
    float first, second;
    float survivorCornerness;
  } cases[] = {{7, 5, 7}, {5, 7, 7}, {6, 6, 6}};
  for (const Case &c : cases) {
    FeatureList list = neighbourList(c.first, c.second);
    CornerDescriptor *later = list.back();
    ReportSilence quiet;
    removeNeighbours(list);
    ASSERT_EQ(list.size(), 99u);
    int scale10 = 0;
    for (CornerDescriptor *r : list)
      if (r->cornerScale == 10) {
        scale10++;
        EXPECT_EQ(r->cornerness, c.survivorCornerness);
        // With equal responses the later record survives.
        if (c.first == c.second) {
          EXPECT_EQ(r, later);
        }
      }
    EXPECT_EQ(scale10, 1);
    clear(list);
  }
}

TEST(RemoveNeighbours, FarOrOtherScaleRecordsStay) {
  FeatureList list = neighbourList(5, 6);
  list.push_back(record(94, 100, 1, 10));    // 6 px away: T = 5 is not reached
  list.push_back(record(101, 101, 1, 9.9f));  // another scale
  ReportSilence quiet;
  removeNeighbours(list);
  EXPECT_EQ(list.size(), 101u);
  clear(list);
}

TEST(ThresholdCorners, KeepsStrongExtremaOnly) {
  struct Case {
    float cornerness, laplacian;
    int extremum;
    bool kept;
  } cases[] = {{2001, 16, 1, true}, {2000, 16, 1, false}, {2001, 15, 1, false},
               {2001, -16, -1, true}, {2001, 16, 0, false}, {5000, -15.5f, 1, true}};
  FeatureList list;
  for (const Case &c : cases) {
    CornerDescriptor *r = record(0, 0, c.cornerness, 1);
    r->laplacian = c.laplacian;
    r->extremum_type = c.extremum;
    list.push_back(r);
  }
  thresholdCorners(list);
  size_t k = 0;
  for (const Case &c : cases)
    if (c.kept) {
      ASSERT_LT(k, list.size());
      EXPECT_EQ(list[k]->cornerness, c.cornerness);
      EXPECT_EQ(list[k]->laplacian, c.laplacian);
      k++;
    }
  EXPECT_EQ(k, list.size());
  clear(list);
}

TEST(ComputLaplacian, ClassifiesTheScaleExtremum) {
  // A bright blob of sigma 4: the scale-normalised Laplacian has its
  // strongest (negative) value near scale 4.
  Image im = constant(120, 120, 20);
  addBlob(im.get(), 60, 60, 4, 4, 0, 200);
  FeatureList list;
  list.push_back(record(60, 60, 1, 4));      // minimum over 4 / 1.4, 4, 5.6
  list.push_back(record(60, 60, 1, 1.5f));   // still falling: no extremum, removed
  CornerDescriptor *preset = record(60, 60, 1, 9);
  preset->extremum_type = 1;  // classified before: kept
  list.push_back(preset);
  ReportSilence quiet;
  computLaplacian(im.get(), list, 3, 1.4f);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->cornerScale, 4.0f);
  EXPECT_EQ(list[0]->extremum_type, -1);
  EXPECT_LT(list[0]->laplacian, -15.0f);
  EXPECT_EQ(list[1], preset);
  EXPECT_EQ(list[1]->extremum_type, 1);
  clear(list);
}

TEST(Check, MarginTable) {
  EXPECT_EQ(check(6, 6, 20, 20, 5), 1);
  EXPECT_EQ(check(5, 6, 20, 20, 5), 0);
  EXPECT_EQ(check(6, 5, 20, 20, 5), 0);
  EXPECT_EQ(check(14, 14, 20, 20, 5), 1);
  EXPECT_EQ(check(15, 14, 20, 20, 5), 0);
  EXPECT_EQ(check(14, 15, 20, 20, 5), 0);
}

TEST(HarrisPoints, XJunctionFoundWithinOnePixel) {
  // Two bright quadrants meeting at the pixel corner (49.5, 49.5).
  Image im = constant(100, 100, 40);
  fillRect(im.get(), 0, 0, 50, 50, 200);
  fillRect(im.get(), 50, 50, 100, 100, 200);
  for (float s : {1.0f, 2.0f, 3.0f}) {
    FeatureList list;
    harris(im.get(), list, 1000, s, 1.4f * s, 0.06f);
    ASSERT_EQ(list.size(), 1u) << s;
    EXPECT_LE(std::hypot(list[0]->x - 49.5, list[0]->y - 49.5), 1.0) << s;
    EXPECT_EQ(list[0]->point_type, 1);
    EXPECT_EQ(list[0]->cornerScale, s);
    clear(list);
  }
}

TEST(HarrisPoints, SquareCornersInsideByAboutTheScale) {
  // Corners of a bright square at the pixel corners 29.5 and 69.5; the
  // Harris maximum of an L corner lies inside it, about one derivation scale.
  Image im = constant(100, 100, 40);
  fillRect(im.get(), 30, 30, 70, 70, 200);
  FeatureList list;
  harris(im.get(), list, 1000, 1.0f, 1.4f, 0.06f);
  ASSERT_EQ(list.size(), 4u);
  const double corners[4][2] = {{29.5, 29.5}, {69.5, 29.5}, {29.5, 69.5}, {69.5, 69.5}};
  for (const auto &c : corners) {
    const CornerDescriptor *best = nullptr;
    EXPECT_LE(nearest(list, c[0], c[1], &best), 1.5 * std::sqrt(2.0) + 1e-6);
    // Inside the square.
    EXPECT_GT(best->x, 30 - 1e-3);
    EXPECT_LT(best->x, 69 + 1e-3);
  }
  clear(list);
}

TEST(HessianPoints, BlobCentreAtEveryScale) {
  Image im = constant(100, 100, 10);
  addBlob(im.get(), 47, 52, 3, 3, 0, 150);
  for (float s : {2.0f, 3.0f, 4.5f}) {
    FeatureList list;
    hessian(im.get(), list, 10, s);
    ASSERT_EQ(list.size(), 1u) << s;
    EXPECT_EQ(list[0]->x, 47.0f);
    EXPECT_EQ(list[0]->y, 52.0f);
    EXPECT_EQ(list[0]->point_type, 2);
    clear(list);
  }
  // The scale-normalised determinant is strongest near the blob's sigma.
  Image r2 = constant(100, 100, 0), r3 = constant(100, 100, 0), r5 = constant(100, 100, 0);
  hessian(im.get(), r2.get(), 2);
  hessian(im.get(), r3.get(), 3);
  hessian(im.get(), r5.get(), 5);
  EXPECT_GT(r3->fel[52][47], r2->fel[52][47]);
  EXPECT_GT(r3->fel[52][47], r5->fel[52][47]);
}

// The pyramid Harris works in its four outputs only; its images are those
// of the filters chained on planes of their own.
TEST(FixedKernelResponses, HarrisEqualsItsFilterChain) {
  Image im = constant(37, 41, 20);
  addBlob(im.get(), 18.3f, 20.6f, 5, 3, 0.4f, 150);
  addBlob(im.get(), 8, 30, 2, 2, 0, -60);
  const uint h = im->y(), w = im->x(), n = im->size();
  Image ix = constant(h, w, 0), iy = constant(h, w, 0), ixy = constant(h, w, 0);
  dX6(im.get(), ix.get());
  dY6(im.get(), iy.get());
  for (uint i = 0; i < n; i++) {
    const float dx = ix->fel[0][i], dy = iy->fel[0][i];
    ixy->fel[0][i] = dx * dy;
    ix->fel[0][i] = dx * dx;
    iy->fel[0][i] = dy * dy;
  }
  Image exx = constant(h, w, 0), exy = constant(h, w, 0), eyy = constant(h, w, 0);
  smoothSqrt(ix.get(), exx.get());
  smoothSqrt(ixy.get(), exy.get());
  smoothSqrt(iy.get(), eyy.get());
  Image out = constant(h, w, 1), xx = constant(h, w, 1), xy = constant(h, w, 1),
        yy = constant(h, w, 1);
  harris(im.get(), out.get(), xx.get(), xy.get(), yy.get());
  for (uint i = 0; i < n; i++) {
    const float a = exx->fel[0][i], b = eyy->fel[0][i], c = exy->fel[0][i], sum = a + b;
    ASSERT_EQ(out->fel[0][i], (float)(a * b - c * c - 0.05 * sum * sum)) << i;
    ASSERT_EQ(xx->fel[0][i], a) << i;
    ASSERT_EQ(xy->fel[0][i], c) << i;
    ASSERT_EQ(yy->fel[0][i], b) << i;
  }
}

// The pyramid Hessian (and its trace alone) works in its outputs only.
TEST(FixedKernelResponses, HessianEqualsItsFilterChain) {
  Image im = constant(29, 44, 20);
  addBlob(im.get(), 20.3f, 14.6f, 4, 2, 0.7f, 150);
  addBlob(im.get(), 35, 8, 2, 3, 0, -60);
  const uint h = im->y(), w = im->x(), n = im->size();
  Image lxx = constant(h, w, 0), lyy = constant(h, w, 0), lxy = constant(h, w, 0);
  dXX9(im.get(), lxx.get());
  dYY9(im.get(), lyy.get());
  dXY7(im.get(), lxy.get());
  Image det = constant(h, w, 1), trace = constant(h, w, 1);
  hessian(im.get(), det.get(), trace.get());
  Image traceAlone = constant(h, w, 1);
  hessianTrace(im.get(), traceAlone.get());
  for (uint i = 0; i < n; i++) {
    const float xx = lxx->fel[0][i], yy = lyy->fel[0][i], xy = lxy->fel[0][i];
    ASSERT_EQ(det->fel[0][i], xx * yy - xy * xy) << i;
    ASSERT_EQ(trace->fel[0][i], xx + yy) << i;
    ASSERT_EQ(traceAlone->fel[0][i], xx + yy) << i;
  }
}

TEST(FixedKernelResponses, ConstantImageAndBlob) {
  Image flat = constant(30, 30, 80);
  Image out = constant(30, 30, 1), xx = constant(30, 30, 1), xy = constant(30, 30, 1),
        yy = constant(30, 30, 1), det = constant(30, 30, 1), tr = constant(30, 30, 1);
  harris(flat.get(), out.get(), xx.get(), xy.get(), yy.get());
  EXPECT_NEAR(out->fel[15][15], 0, 1e-6);
  EXPECT_NEAR(xx->fel[15][15], 0, 1e-6);
  laplacian(flat.get(), out.get());
  EXPECT_NEAR(out->fel[15][15], 80 * 2 * -0.0001, 1e-4);  // the 7-tap kernel sums to -0.0001

  Image blob = constant(30, 30, 0);
  addBlob(blob.get(), 15, 15, 2, 2, 0, 100);
  hessian(blob.get(), det.get(), tr.get());
  laplacian(blob.get(), out.get());
  EXPECT_GT(det->fel[15][15], 0.0f);     // a blob: both curvatures of one sign
  EXPECT_LT(tr->fel[15][15], 0.0f);      // bright: negative trace
  EXPECT_LT(out->fel[15][15], 0.0f);
  EXPECT_GT(det->fel[15][15], det->fel[15][12]);
}
