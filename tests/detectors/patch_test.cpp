// Patch mask, gradient images, orientation histogram and photometric
// normalisation.
#include <gtest/gtest.h>

#include <cmath>

#include "features/orientation.h"
#include "features/patchMask.h"
#include "features/photometric.h"
#include "tests/support/synthetic.h"

using namespace synthetic;

namespace {

double deg(double radians) { return radians * 180 / M_PI; }

// Difference of two angles in degrees, wrapped into [-180, 180).
double angleDiff(double a, double b) {
  double d = std::fmod(a - b + 540.0, 360.0) - 180.0;
  return d;
}

}  // namespace

TEST(PatchMask, StartsAsZeroImageOfTheDefaultSize) {
  createPatchMask();
  ASSERT_NE(patch_mask, nullptr);
  EXPECT_EQ(patch_mask->x(), 41u);
  EXPECT_EQ(patch_mask->y(), 41u);
  EXPECT_EQ(patch_mask->fel[20][20], 0.0f);
}

TEST(PatchMask, CircularGaussianWeight) {
  createPatchMask();
  initPatchMask(41);
  EXPECT_FLOAT_EQ(patch_mask->fel[20][20], 1.0f);
  EXPECT_EQ(patch_mask->fel[20][0], 0.0f);   // distance 20: outside the disc
  EXPECT_EQ(patch_mask->fel[0][20], 0.0f);
  EXPECT_NEAR(patch_mask->fel[20][30], std::exp(-100.0 / 360.0), 1e-6);  // distance 10
  EXPECT_NEAR(patch_mask->fel[26][28], std::exp(-100.0 / 360.0), 1e-6);  // 6^2 + 8^2
  EXPECT_EQ(patch_mask->fel[0][0], 0.0f);
}

TEST(PatchMask, SmallerBlockLeavesTheRestAndLargerGrowsTheMask) {
  createPatchMask();
  initPatchMask(31);
  EXPECT_FLOAT_EQ(patch_mask->fel[15][15], 1.0f);
  EXPECT_EQ(patch_mask->fel[35][35], 0.0f);  // outside the 31 x 31 block
  EXPECT_EQ(patchMaskAt(40, 40), 0.0f);
  EXPECT_EQ(patchMaskAt(41, 0), 0.0f);  // outside the mask
  EXPECT_EQ(patchMaskAt(-1, 3), 0.0f);
  initPatchMask(61);
  EXPECT_EQ(patch_mask->x(), 61u);
  EXPECT_FLOAT_EQ(patch_mask->fel[30][30], 1.0f);
  createPatchMask();
  initPatchMask(41);
}

TEST(Histogram, SmoothHistogramIsCircularAndInPlace) {
  float h[3] = {3, 0, 0};
  smoothHistogram(h, 3);
  EXPECT_FLOAT_EQ(h[0], 1.0f);
  EXPECT_FLOAT_EQ(h[1], 1.0f);
  EXPECT_FLOAT_EQ(h[2], 1.0f / 3.0f);  // uses the already smoothed bin 0
  float one[1] = {6};
  smoothHistogram(one, 1);
  EXPECT_FLOAT_EQ(one[0], 6.0f);
}

TEST(Histogram, InterpPeak) {
  struct Case {
    float a, b, c, expected;
  } cases[] = {
      {1, 2, 1, 0.0f},           // symmetric peak
      {0, 1, 0.5f, 1.0f / 6},    // leans toward the larger neighbour
      {0.5f, 1, 0, -1.0f / 6},
      {-1, -2, -1.5f, 1.0f / 6},  // a trough is treated as a peak
      {1, 1, 1, 0.0f},           // flat: zero denominator gives 0
      {1, 2, 3, 0.0f},           // a line: zero denominator
  };
  for (const Case &c : cases)
    EXPECT_NEAR(interpPeak(c.a, c.b, c.c), c.expected, 1e-6) << c.a << " " << c.b << " " << c.c;
}

TEST(GradientImages, CentralDifferencesWithDoubledBorders) {
  Image p = constant(5, 6, 0);
  for (int r = 0; r < 5; r++)
    for (int c = 0; c < 6; c++) p->fel[r][c] = 3.0f * c + 2.0f * r + 0.5f * c * c;
  Image m = constant(5, 6, 0), o = constant(5, 6, 0);
  GradOriImages(p.get(), m.get(), o.get());
  // Interior column 2: dx = P(3) - P(1) = 6 + 0.5 (9 - 1) = 10; dy = 4.
  EXPECT_FLOAT_EQ(m->fel[2][2], std::sqrt(116.0f));
  EXPECT_FLOAT_EQ(o->fel[2][2], std::atan2(4.0f, 10.0f));
  // First column: 2 (P(1) - P(0)) = 7, first row: dy = 2 (P(1) - P(0)) = 4.
  EXPECT_FLOAT_EQ(m->fel[0][0], std::sqrt(49.0f + 16.0f));
  // Last column: 2 (P(5) - P(4)) = 2 (3 + 4.5) = 15.
  EXPECT_FLOAT_EQ(o->fel[4][5], std::atan2(4.0f, 15.0f));
}

TEST(GradientImages, SixTapFormOnARamp) {
  Image p = constant(12, 12, 0);
  for (int r = 0; r < 12; r++)
    for (int c = 0; c < 12; c++) p->fel[r][c] = 2.0f * r;
  Image m = constant(12, 12, 0), o = constant(12, 12, 0);
  GradOriImages_s1(p.get(), m.get(), o.get());
  EXPECT_NEAR(m->fel[6][6], 2 * 0.9958, 1e-4);
  EXPECT_NEAR(o->fel[6][6], M_PI / 2, 1e-6);
}

TEST(GradientImages, SecondDifferences) {
  Image p = constant(7, 7, 0);
  for (int r = 0; r < 7; r++)
    for (int c = 0; c < 7; c++) p->fel[r][c] = (float)(c * c);
  Image m = constant(7, 7, 0), o = constant(7, 7, 0);
  LapOriImages(p.get(), m.get(), o.get());
  EXPECT_FLOAT_EQ(m->fel[3][3], 8.0f);            // (c-2)^2 + (c+2)^2 - 2 c^2
  EXPECT_FLOAT_EQ(m->fel[3][1], 7.0f);            // P(0) + P(3) - 2 P(1)
  EXPECT_FLOAT_EQ(m->fel[3][5], 5.0f);            // |P(3) + P(6) - 2 P(5)|
  EXPECT_FLOAT_EQ(m->fel[3][0], 0.0f);            // first and last column: 0
  EXPECT_FLOAT_EQ(m->fel[3][6], 0.0f);
  EXPECT_FLOAT_EQ(o->fel[3][3], 0.0f);
}

TEST(GradientImages, MismatchedSizesWriteNothing) {
  Image p = constant(5, 5, 1), m = constant(5, 4, 7), o = constant(5, 5, 7);
  GradOriImages(p.get(), m.get(), o.get());
  LapOriImages(p.get(), m.get(), o.get());
  EXPECT_EQ(o->fel[2][2], 7.0f);
}

// The masked form gives the same magnitudes everywhere and the same
// orientations under the mask, for patches smaller, equal to and larger
// than the mask.
TEST(GradientImages, UnderMaskMatchesTheFullFormUnderTheMask) {
  createPatchMask();
  initPatchMask(21);
  for (int side : {1, 2, 15, 21, 27}) {
    Image p = constant(side, side, 0);
    for (int r = 0; r < side; r++)
      for (int c = 0; c < side; c++) p->fel[r][c] = (float)((r * 37 + c * 91) % 53) * 0.7f;
    Image m = constant(side, side, 0), o = constant(side, side, 0);
    Image mm = constant(side, side, 5), mo = constant(side, side, 5);
    GradOriImages(p.get(), m.get(), o.get());
    GradOriImagesUnderMask(p.get(), mm.get(), mo.get());
    for (int r = 0; r < side; r++)
      for (int c = 0; c < side; c++) {
        EXPECT_EQ(mm->fel[r][c], m->fel[r][c]) << side << " " << r << " " << c;
        EXPECT_EQ(mo->fel[r][c], patchMaskAt(r, c) > 0 ? o->fel[r][c] : 0.0f)
            << side << " " << r << " " << c;
      }
  }
  createPatchMask();
}

// Gradient images of a 41 x 41 ramp whose gradient points along theta.
void rampGradients(double theta, float slope, Image &m, Image &o) {
  Image p = constant(41, 41, 0);
  for (int r = 0; r < 41; r++)
    for (int c = 0; c < 41; c++)
      p->fel[r][c] = (float)(100 + slope * (c * std::cos(theta) + r * std::sin(theta)));
  m = constant(41, 41, 0);
  o = constant(41, 41, 0);
  GradOriImages(p.get(), m.get(), o.get());
}

TEST(HistogramAngle, FindsTheGradientDirection) {
  createPatchMask();
  initPatchMask(41);
  // Directions at bin centres are recovered exactly; others within half a bin.
  struct Case {
    double degrees, tolerance;
  } cases[] = {{35, 0.01}, {-125, 0.01}, {175, 0.01}, {12, 5.01}, {-90, 5.01}, {178, 5.01}};
  for (const Case &c : cases) {
    Image m, o;
    rampGradients(c.degrees * M_PI / 180, 3.0f, m, o);
    Corner r;
    r.computeHistAngle(m.get(), o.get());
    EXPECT_NEAR(angleDiff(deg(r.angle), c.degrees), 0.0, c.tolerance) << c.degrees;
  }
}

TEST(HistogramAngle, WeakGradientsGiveAnEmptyHistogramAndAngleZero) {
  createPatchMask();
  initPatchMask(41);
  Image m, o;
  rampGradients(0.7, 0.4f, m, o);  // |gradient| = 0.8 <= 1 everywhere
  Corner r;
  r.computeHistAngle(m.get(), o.get());
  EXPECT_EQ(r.angle, 0.0f);
}

TEST(VotedAngles, IsOKTruncatesTheCentre) {
  Corner r(100.7f, 4.9f);
  EXPECT_EQ(r.isOK(5, 100, 80), 0);  // row 4 < 5
  EXPECT_EQ(r.ok, 0);
  r.y = 5.2f;
  EXPECT_EQ(r.isOK(5, 100, 80), 1);
  EXPECT_EQ(r.ok, 1);
}

TEST(VotedAngles, WindowLeavingTheImageKeepsTheAngle) {
  Image m = constant(40, 40, 1), b = constant(40, 40, 10);
  Corner r(3.0f, 20.0f, 0.0f, 2.0f);  // radius trunc(3 * 2 + 2) = 8 (halved: 4) > 3
  r.angle = 0.25f;
  r.ok = 1;
  r.computeAngleOrivote(m.get(), b.get());
  EXPECT_EQ(r.angle, 0.25f);
  EXPECT_EQ(r.ok, 0);
  r.computeAngleSimple(m.get(), b.get());
  r.computeAngleMean(m.get(), b.get());
  r.computeAngle(b.get());
  r.computeAngleAtan2(b.get());
  EXPECT_EQ(r.angle, 0.25f);
}

TEST(VotedAngles, OrientationBinVote) {
  Image m = constant(40, 40, 1), b = constant(40, 40, 10);
  // A strong block of bin 30 near the centre outweighs the rest.
  fillRect(m.get(), 18, 18, 23, 23, 50);
  fillRect(b.get(), 18, 18, 23, 23, 30);
  Corner r(20.0f, 20.0f, 0.0f, 2.0f);
  r.computeAngleOrivote(m.get(), b.get());
  EXPECT_EQ(r.ok, 1);
  EXPECT_NEAR(r.angle, 30 * 6.2831853072 / 72, 1e-6);
  r.computeAngleSimple(m.get(), b.get());
  EXPECT_NEAR(r.angle, 30 * 6.2831853072 / 72, 1e-6);
}

TEST(VotedAngles, MeanAndCorrectedAngle) {
  Image a = constant(40, 40, 0.5f);
  Corner r(20.0f, 20.0f, 0.0f, 2.0f);
  r.computeAngleMean(a.get(), a.get());
  EXPECT_NEAR(r.angle, 0.5, 1e-6);
  // Angles on both sides of +-pi: the wrapped differences are small.
  Image w = constant(40, 40, 3.1f);
  for (int i = 0; i < 40; i += 2)
    for (int j = 0; j < 40; j++) w->fel[i][j] = -3.1f;
  Corner q(20.0f, 21.0f, 0.0f, 2.0f);
  q.computeAngle(w.get());
  EXPECT_EQ(q.ok, 1);
  EXPECT_GT(std::fabs(q.angle), 3.0f);  // stays near +-pi, not near 0
}

TEST(VotedAngles, PointGradientAngle) {
  Image p = constant(60, 60, 0);
  for (int r = 0; r < 60; r++)
    for (int c = 0; c < 60; c++) p->fel[r][c] = 2.0f * r;
  Corner q(30.0f, 30.0f, 0.0f, 2.0f);
  q.computeAngleAtan2(p.get());
  EXPECT_EQ(q.ok, 1);
  // The point derivatives are negated: the angle points against the gradient.
  EXPECT_NEAR(q.angle, -M_PI / 2, 1e-3);
}

TEST(Photometric, ConstantPatchBecomesNeutralGrey) {
  createPatchMask();
  initPatchMask(41);
  Image p = constant(41, 41, 77);
  normalize(p.get(), 20, 20, 20);
  for (int i = 0; i < 41 * 41; i++) ASSERT_EQ(p->fel[0][i], 128.0f);
}

TEST(Photometric, MeanAndSpreadUnderTheMask) {
  createPatchMask();
  initPatchMask(41);
  Image p = constant(41, 41, 0);
  for (int r = 0; r < 41; r++)
    for (int c = 0; c < 41; c++) p->fel[r][c] = 10 + 0.5f * c + 0.25f * r;
  normalize(p.get(), 0, 0, 0);
  double sum = 0, sum2 = 0;
  int n = 0;
  for (int r = 0; r < 41; r++)
    for (int c = 0; c < 41; c++)
      if (patch_mask->fel[r][c] > 0) {
        sum += p->fel[r][c];
        sum2 += p->fel[r][c] * p->fel[r][c];
        n++;
      }
  const double mean = sum / n;
  EXPECT_NEAR(mean, 128, 1e-3);
  EXPECT_NEAR(std::sqrt(sum2 / n - mean * mean), 50, 1e-2);
  // Pixels outside the disc are stretched the same way, then clamped.
  EXPECT_GE(p->fel[0][0], 0.0f);
  EXPECT_LE(p->fel[40][40], 255.0f);
}

TEST(Photometric, PatchLargerThanTheMaskUsesTheSharedPixels) {
  createPatchMask();
  initPatchMask(41);
  Image p = constant(61, 61, 5);
  p->fel[60][60] = 1e6f;  // outside the mask: not part of the statistics
  p->fel[20][21] = 6;
  normalize(p.get(), 0, 0, 0);
  EXPECT_EQ(p->fel[60][60], 255.0f);
  EXPECT_LT(p->fel[0][0], 128.0f);
}

TEST(Photometric, LocalNormalisation) {
  Image p = constant(41, 41, 0);
  for (int r = 0; r < 41; r++)
    for (int c = 0; c < 41; c++) p->fel[r][c] = (float)((r + c) % 2 ? 40 : 20);
  normalize1(p.get(), 20, 20, 6);
  // Mean about 30, spread 10: the values become 128 -+ 100.
  EXPECT_NEAR(p->fel[20][20], 28, 1.5);
  EXPECT_NEAR(p->fel[20][21], 228, 1.5);
  EXPECT_EQ(p->fel[20][27], 40.0f);  // outside the square of half-size 6
  Image flat = constant(41, 41, 9);
  normalize1(flat.get(), 2, 2, 6);  // square partly outside the patch
  EXPECT_EQ(flat->fel[0][0], 128.0f);
  EXPECT_EQ(flat->fel[8][8], 128.0f);
  EXPECT_EQ(flat->fel[9][9], 9.0f);
}

// Image whose gradient points along theta everywhere.
Image rampImage(int size, double theta, float slope) {
  Image p = constant(size, size, 0);
  for (int r = 0; r < size; r++)
    for (int c = 0; c < size; c++)
      p->fel[r][c] = (float)(500 + slope * (c * std::cos(theta) + r * std::sin(theta)));
  return p;
}

TEST(NormalizeAffine, DirectSamplingFollowsTheShapeAndScale) {
  Image im = constant(100, 100, 0);
  for (int r = 0; r < 100; r++)
    for (int c = 0; c < 100; c++) im->fel[r][c] = (float)(c + 1000 * r);
  CornerDescriptor rec(50.0f, 40.0f, 0.0f, 5.0f, 0.0f);  // angle 0
  rec.initd();
  rec.mi11 = 2;  // the patch's x axis spans twice as many image columns
  rec.mi22 = 0.5f;
  Image patch = constant(41, 41, 0);
  rec.normalizeAffine(im.get(), patch.get());
  const float f = 11.0f / 41;  // (2 trunc(5) + 1) / 41
  EXPECT_FLOAT_EQ(patch->fel[20][20], 50 + 1000 * 40);
  EXPECT_NEAR(patch->fel[20][30], 50 + 2 * f * 10 + 1000 * 40, 0.01);
  EXPECT_NEAR(patch->fel[30][20], 50 + 1000 * (40 + 0.5 * f * 10), 0.1);
}

TEST(NormalizeAffine, MissingAngleIsComputedAndRemoved) {
  createPatchMask();
  initPatchMask(41);
  // Scale 5 samples directly, scale 12 through the smoothed window.
  for (float scale : {5.0f, 12.0f}) {
    for (double degrees : {35.0, -125.0}) {
      Image im = rampImage(160, degrees * M_PI / 180, 2.0f);
      CornerDescriptor rec(80.0f, 80.0f, 0.0f, scale);
      rec.initd();
      Image patch = constant(41, 41, 0);
      rec.normalizeAffine(im.get(), patch.get());
      EXPECT_NEAR(angleDiff(deg(rec.angle), degrees), 0.0, 0.5) << scale << " " << degrees;
      // The patch is turned so that its gradient runs along +x.
      Image m = constant(41, 41, 0), o = constant(41, 41, 0);
      GradOriImages(patch.get(), m.get(), o.get());
      EXPECT_NEAR(deg(o->fel[20][20]), 0.0, 1.0) << scale << " " << degrees;
      EXPECT_GT(m->fel[20][20], 0.0f);
    }
  }
}

TEST(NormalizeAffine, HistogramAngleOfAnImageRegion) {
  createPatchMask();
  initPatchMask(41);
  Image im = rampImage(120, 75 * M_PI / 180, 3.0f);
  // Whatever angle the record held (none, 0, 40 degrees, -170 degrees), the
  // result is the region's own orientation, within half a histogram bin.
  for (float start : {1000.0f, 0.0f, (float)(40 * M_PI / 180), (float)(-170 * M_PI / 180)}) {
    CornerDescriptor rec(60.0f, 60.0f, 0.0f, 6.0f, start);
    rec.initd();
    rec.computeHistAngle(im.get());
    EXPECT_NEAR(angleDiff(deg(rec.angle), 75), 0.0, 5.01) << start;
    EXPECT_GT(rec.angle, -M_PI);
    EXPECT_LE(rec.angle, M_PI);
  }
}

TEST(NormalizeAffine, UnsoundRecordGivesAnEmptyPatch) {
  Image im = constant(50, 50, 3);
  Image patch = constant(41, 41, 7);
  CornerDescriptor rec(NAN, 10.0f, 0.0f, 3.0f);
  rec.initd();
  rec.normalizeAffine(im.get(), patch.get());
  EXPECT_EQ(patch->fel[20][20], 0.0f);
  CornerDescriptor huge(10.0f, 10.0f, 0.0f, 1e9f);
  huge.initd();
  patch->set(7.0f);
  huge.normalizeAffine(im.get(), patch.get());
  EXPECT_EQ(patch->fel[20][20], 0.0f);
}
