// SURF64, SURF128 and the two patch variants on normalised patches.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "descriptors/descriptors.h"
#include "descriptors/pipeline.h"
#include "detectors/surf.h"
#include "features/patchMask.h"
#include "patches.h"

namespace {

// Runs one patch routine on a bare CornerDescriptor and copies out the record.size floats it
// wrote, so the tests compare plain vectors; the patch goes in as it is, with no orientation or
// scale step.
std::vector<float> valuesOf(PatchDescriptorRoutine routine, ImageContent *patch) {
  CornerDescriptor record;
  routine(patch, &record);
  return std::vector<float>(record.vec, record.vec + record.size);
}

// The descriptor of the region (x, y, scale) at its SURF orientation.
std::vector<float> describeAt(ImageContent *image, float x, float y, float scale,
                              PatchDescriptorRoutine routine, float &angle) {
  // The integral image is built only to get the SURF orientation at (x, y, scale), which is handed
  // back through angle so the caller can compare the orientations found in the two images.
  const IntegralImage sums(image);
  angle = surfOrientation(sums, x, y, scale);
  CornerDescriptor region(x, y);
  region.cornerScale = scale;
  region.angle = angle;
  ImageContent patch(kFeatcraftPatchSize, kFeatcraftPatchSize);
  FeatureList out;
  // computeDescriptor fills the patch for the oriented region and runs the routine; a vector is
  // taken only when exactly one record comes out, otherwise the empty result fails the caller's
  // size assertion. Every returned record is deleted here.
  computeDescriptor(image, &patch, routine, &region, out);
  std::vector<float> v;
  if (out.size() == 1) v.assign(out[0]->vec, out[0]->vec + out[0]->size);
  for (CornerDescriptor *r : out) delete r;
  return v;
}

TEST(SurfDescriptors, EqualForTheSameRegionOfAQuarterTurnedImage) {
  initPatchMask(kFeatcraftPatchSize);
  const synthetic::Image photo = synthetic::loadGrey("HappyFish.png");
  const int w = (int)photo->x(), h = (int)photo->y();
  // Pixel (x, y) goes to (h - 1 - y, x).
  synthetic::Image turned =
      synthetic::fromFunction(w, h, [&](int x, int y) { return photo->fel[h - 1 - x][y]; });
  // Pairs each descriptor routine with the vector length it must produce, so one loop body checks
  // both SURF64 and SURF128.
  const struct {
    PatchDescriptorRoutine routine;
    int length;
  } kinds[] = {{computeSurf64, 64}, {computeSurf128, 128}};
  for (const auto &kind : kinds) {
    // The photo's own SURF regions, found again at their turned place.
    FeatureList regions;
    detectSurf(photo.get(), regions);
    int compared = 0;
    for (const CornerDescriptor *r : regions) {
      // Regions within 30 pixels of any border are skipped, so only interior regions are compared.
      if (r->x < 30 || r->y < 30 || r->x > w - 30 || r->y > h - 30) continue;
      float a = 0, b = 0;
      const std::vector<float> before = describeAt(photo.get(), r->x, r->y, r->cornerScale, kind.routine, a);
      const std::vector<float> after =
          describeAt(turned.get(), (float)(h - 1) - r->y, r->x, r->cornerScale, kind.routine, b);
      ASSERT_EQ((int)before.size(), kind.length);
      ASSERT_EQ(after.size(), before.size());
      // The turned region's orientation must be a quarter turn larger; std::remainder folds the
      // difference into [-pi, pi], so a wrap past pi still counts as equal.
      EXPECT_NEAR(std::remainder(b - a - M_PI / 2, 2 * M_PI), 0, 1e-4);
      double norm = 0, worst = 0;
      for (size_t i = 0; i < before.size(); i++) {
        norm += before[i] * before[i];
        worst = std::max(worst, (double)std::fabs(before[i] - after[i]));
      }
      // Each descriptor has unit length, and no entry may differ by 2e-3 or more between the two
      // images once each is described at its own orientation.
      EXPECT_NEAR(norm, 1.0, 1e-4);
      EXPECT_LT(worst, 2e-3) << r->x << " " << r->y << " " << r->cornerScale;
      compared++;
    }
    for (CornerDescriptor *r : regions) delete r;
    // At least 21 interior regions must be compared per kind, so the test cannot pass by skipping
    // them all.
    EXPECT_GT(compared, 20);
  }
}

TEST(SurfDescriptors, Surf128SplitsTheSumsOfSurf64) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const synthetic::Image patch = patches::random(31, seed);
    const std::vector<float> s64 = valuesOf(computeSurf64, patch.get());
    const std::vector<float> s128 = valuesOf(computeSurf128, patch.get());
    ASSERT_EQ(s64.size(), 64u);
    ASSERT_EQ(s128.size(), 128u);
    // Per cell: sum dx = both dx halves, sum |dx| = both |dx| halves, ...
    std::vector<double> joined(64);
    double norm = 0;
    // SURF128 stores 8 values per cell (two dx halves, two |dx| halves, two dy halves, two |dy|
    // halves) and SURF64 stores 4 in the order dx, dy, |dx|, |dy|; adding the halves and
    // reordering rebuilds the SURF64 layout.
    for (int cell = 0; cell < 16; cell++) {
      const float *v = &s128[(size_t)cell * 8];
      const double dx = v[0] + v[1], adx = v[2] + v[3], dy = v[4] + v[5], ady = v[6] + v[7];
      joined[(size_t)cell * 4] = dx;
      joined[(size_t)cell * 4 + 1] = dy;
      joined[(size_t)cell * 4 + 2] = adx;
      joined[(size_t)cell * 4 + 3] = ady;
      norm += dx * dx + dy * dy + adx * adx + ady * ady;
      // Absolute sums never fall below the signed ones.
      EXPECT_GE(v[2] + 1e-6f, std::fabs(v[0]));
      EXPECT_GE(v[6] + 1e-6f, std::fabs(v[4]));
    }
    // Both descriptors are scaled to unit length, so the rebuilt sums match SURF64 only after
    // dividing by their own length.
    for (size_t i = 0; i < 64; i++) EXPECT_NEAR(joined[i] / std::sqrt(norm), s64[i], 1e-5) << i;
  }
}

TEST(SurfDescriptors, RampGivesPositiveXSumsOnlyAndFlatGivesZeros) {
  const synthetic::Image ramp = patches::make(31, [](int, int c) { return 50.0f + 3 * c; });
  // The ramp rises 3 per column and not at all per row, so in every cell the dx sum is positive
  // and equals |dx|, while both y sums are exactly 0.
  const std::vector<float> v = valuesOf(computeSurf64, ramp.get());
  for (int cell = 0; cell < 16; cell++) {
    EXPECT_GT(v[(size_t)cell * 4], 0);
    EXPECT_NEAR(v[(size_t)cell * 4], v[(size_t)cell * 4 + 2], 1e-6);  // dx = |dx|
    EXPECT_EQ(v[(size_t)cell * 4 + 1], 0);
    EXPECT_EQ(v[(size_t)cell * 4 + 3], 0);
  }
  // The centre cells weigh more than the corner cells.
  EXPECT_GT(v[5 * 4], v[0]);
  // A constant patch has no gradient, and every SURF128 entry must be exactly 0 rather than NaN.
  const synthetic::Image flat = patches::make(31, [](int, int) { return 80.0f; });
  for (float x : valuesOf(computeSurf128, flat.get())) EXPECT_EQ(x, 0);
}

TEST(PatchVariants, HalfResolutionSizesAndInvariances) {
  const synthetic::Image patch = patches::random(31, 7);
  // Brighter and with more contrast: the zero-mean patch only scales.
  const synthetic::Image brighter =
      patches::make(31, [&](int r, int c) { return 2.0f * patch->fel[r][c] + 30; });
  // A 31 x 31 patch sampled at half resolution gives 15 x 15 = 225 values; brighter is 2 * patch +
  // 30, so removing the mean drops the 30 and leaves each value doubled.
  const std::vector<float> a = valuesOf(computePatchHalfZeroMean, patch.get());
  const std::vector<float> b = valuesOf(computePatchHalfZeroMean, brighter.get());
  ASSERT_EQ(a.size(), 225u);
  ASSERT_EQ(b.size(), 225u);
  double sum = 0;
  for (size_t i = 0; i < a.size(); i++) {
    EXPECT_NEAR(b[i], 2 * a[i], 1e-3) << i;
    sum += a[i];
  }
  // The zero-mean values sum to about 0 for the random patch.
  EXPECT_NEAR(sum, 0, 1e-2);

  // On a ramp the gradient magnitude is its slope everywhere; a brighter
  // copy has the same gradient.
  const synthetic::Image ramp = patches::make(31, [](int r, int c) { return 3.0f * c + 4.0f * r; });
  // The ramp 3c + 4r has slope sqrt(3 * 3 + 4 * 4) = 5 at every sample.
  const std::vector<float> g = valuesOf(computePatchHalfGradient, ramp.get());
  ASSERT_EQ(g.size(), 225u);
  for (float x : g) EXPECT_NEAR(x, 5.0f, 1e-4);
  const std::vector<float> g1 = valuesOf(computePatchHalfGradient, patch.get());
  const std::vector<float> g2 = valuesOf(computePatchHalfGradient,
      patches::make(31, [&](int r, int c) { return patch->fel[r][c] + 40; }).get());
  // Adding 40 to every pixel changes no pixel difference, so the gradient values agree up to
  // rounding.
  for (size_t i = 0; i < g1.size(); i++) EXPECT_NEAR(g1[i], g2[i], 1e-3);

  // A 21 x 21 patch gives 10 x 10 values.
  EXPECT_EQ(valuesOf(computePatchHalfZeroMean, patches::random(21, 3).get()).size(), 100u);
}

}  // namespace
