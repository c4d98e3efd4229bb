// The per-region computations of dorozuzud on the 41 x 41 patch.

#include "tools/dorozuzud/regionDescriptors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>

#include "ImageContent/imageContent.h"
#include "descriptors/descriptors.h"
#include "features/patchMask.h"
#include "tests/support/synthetic.h"

namespace {

typedef std::unique_ptr<ImageContent> Image;

// A side x side patch whose pixel at row r, column c is value(r, c).
Image makePatch(int side, const std::function<float(int, int)> &value) {
  return synthetic::fromFunction(side, side, [&](int x, int y) { return value(y, x); });
}

Image randomPatch(unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> value(0.0f, 255.0f);
  return makePatch(kRegionPatchSide, [&](int, int) { return value(gen); });
}

// A smooth image with structure at every scale the tests ask for.
Image texturedImage() {
  return synthetic::fromFunction(120, 120, [](int c, int r) {
    return 128.0f + 60.0f * std::sin(0.21f * c + 0.05f * r) +
           40.0f * std::cos(0.13f * r - 0.07f * c) + 0.01f * (r * c % 37);
  });
}

float relativeGap(float a, float b) {
  return std::fabs(a - b) / std::fmax(1e-3f, std::fmax(std::fabs(a), std::fabs(b)));
}

class RegionDescriptors : public ::testing::Test {
 protected:
  void SetUp() override { initPatchMask(kRegionPatchSide); }
  void TearDown() override { initPatchMask(kRegionPatchSide); }
};

TEST_F(RegionDescriptors, YDerivativesOfAPatchAreXDerivativesOfItsTranspose) {
  Image patch = randomPatch(7);
  Image transposed = makePatch(kRegionPatchSide, [&](int r, int c) { return patch->fel[c][r]; });
  CornerDescriptor a, b;
  computeSteerableFilters(patch.get(), &a);
  computeSteerableFilters(transposed.get(), &b);
  ASSERT_EQ(a.size, 14);
  // The float sums run in another order: equal up to their rounding.
  // Order: Lx Ly Lxx Lxy Lyy Lxxx Lxxy Lxyy Lyyy Lxxxx Lxxxy Lxxyy Lxyyy Lyyyy.
  const int pairs[][2] = {{1, 0}, {4, 2}, {8, 5}, {7, 6}, {13, 9}, {12, 10}};
  for (const auto &p : pairs) {
    EXPECT_LT(relativeGap(a.vec[p[0]], b.vec[p[1]]), 1e-3) << p[0] << " vs " << p[1];
    EXPECT_LT(relativeGap(b.vec[p[0]], a.vec[p[1]]), 1e-3) << p[0] << " vs " << p[1];
  }
  // The mixed ones are their own transposes' partners.
  EXPECT_LT(relativeGap(a.vec[3], b.vec[3]), 1e-3);
  EXPECT_LT(relativeGap(a.vec[11], b.vec[11]), 1e-3);
}

TEST_F(RegionDescriptors, DiffInvariantsKeepPositionAndScale) {
  Image image = texturedImage();
  CornerDescriptor r;
  r.x = 57.5f;
  r.y = 61.25f;
  r.cornerScale = 4.5f;
  r.mi11 = 1.2f;
  r.mi12 = 0.1f;
  r.mi21 = 0.1f;
  r.mi22 = 0.85f;
  describeDiffInvariants(image.get(), &r);
  EXPECT_EQ(r.ok, 1);
  ASSERT_EQ(r.size, 12);
  EXPECT_EQ(r.x, 57.5f);
  EXPECT_EQ(r.y, 61.25f);
  EXPECT_EQ(r.cornerScale, 4.5f);
  EXPECT_EQ(r.mi11, 1.2f);
  EXPECT_EQ(r.origScale, kInvariantJetScale);
  EXPECT_LT(r.angle, 7.0f);  // an orientation was estimated
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(std::isfinite(r.vec[i])) << i;
  EXPECT_NE(r.vec[0], 0.0f);
}

TEST_F(RegionDescriptors, LocalJetStopsAtItsOrder) {
  Image image = texturedImage();
  for (int order = 0; order <= 4; ++order) {
    CornerDescriptor r;
    r.x = 60.7f;
    r.y = 59.2f;
    r.cornerScale = 3.0f;
    r.jetOrder = order;
    computeLocalJet(image.get(), &r);
    ASSERT_EQ(r.size, kLocalJetLength);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.origScale, 3.0f);
    // Values of order k: 1 + ... (1, 2, 3, 4, 5 values per order).
    const int filled[] = {1, 3, 6, 10, 15};
    for (int i = 0; i < kLocalJetLength; ++i) {
      if (i < filled[order])
        EXPECT_NE(r.vec[i], 0.0f) << "order " << order << " value " << i;
      else
        EXPECT_EQ(r.vec[i], 0.0f) << "order " << order << " value " << i;
    }
  }
  // The jet is taken at the truncated position: x 60.7 and 60.0 agree.
  CornerDescriptor a, b;
  a.x = 60.7f;
  b.x = 60.0f;
  a.y = b.y = 59.0f;
  a.cornerScale = b.cornerScale = 3.0f;
  computeLocalJet(image.get(), &a);
  computeLocalJet(image.get(), &b);
  for (int i = 0; i < kLocalJetLength; ++i) EXPECT_EQ(a.vec[i], b.vec[i]);
}

TEST_F(RegionDescriptors, DiffInvariantsOfAFlatCentreAreFinite) {
  // The jet of a constant patch has no gradient: the invariants divided by
  // its cube are 0, not infinite.
  Image flat = synthetic::constant(kRegionPatchSide, kRegionPatchSide, 128.0f);
  CornerDescriptor r;
  diffInvariantsOnPatch(flat.get(), &r);
  ASSERT_EQ(r.size, 12);
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(std::isfinite(r.vec[i])) << i;
  for (int i = 4; i < 12; ++i) EXPECT_EQ(r.vec[i], 0.0f) << i;
}

// ---- edge map of the shape context: thresholds 5 and 15 on a 41 x 41 patch --

struct EdgeCase {
  const char *name;
  std::function<float(int, int)> patch;
  std::function<bool(int, int)> edge;  // where the edge magnitude is non-zero
};

TEST_F(RegionDescriptors, EdgeMapTable) {
  const int n = kRegionPatchSide;
  const EdgeCase cases[] = {
      // Columns 19 and 20 have the same magnitude 20 along the gradient
      // (+x): column 19, whose neighbour ahead is equal, stays; column 20,
      // not above the one behind, does not. Rows 0, 39 and 40 never.
      {"equal pair along the gradient", [](int, int c) { return c >= 20 ? 20.0f : 0.0f; },
       [](int r, int c) { return c == 19 && r >= 1 && r <= 38; }},
      // A weak step (magnitude 10) never meeting a strong pixel.
      {"weak line alone", [](int, int c) { return c >= 20 ? 10.0f : 0.0f; },
       [](int, int) { return false; }},
      // A step growing by 1 a row: column 20 has magnitude sqrt(r^2 + 4),
      // weak from row 5, strong from row 15. The weak rows 5..14 carry one
      // label and touch the strong part, so the whole line is an edge.
      {"weak line touching a strong pixel",
       [](int r, int c) { return c >= 20 ? (float)r : 0.0f; },
       [](int r, int c) { return c == 20 && r >= 5 && r <= 38; }},
      // A strong horizontal step: columns 0, 39 and 40 are never candidates.
      {"border columns", [](int r, int) { return r >= 20 ? 40.0f : 0.0f; },
       [](int r, int c) { return r == 19 && c >= 1 && c <= 38; }},
  };
  for (const EdgeCase &k : cases) {
    Image patch = makePatch(n, k.patch);
    ImageContent magnitude(n, n), orientation(n, n);
    edgeGradientImages(patch.get(), &magnitude, &orientation, 5.0f, 15.0f);
    int wrong = 0;
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c)
        if ((magnitude.fel[r][c] != 0.0f) != k.edge(r, c) && ++wrong <= 3)
          ADD_FAILURE() << k.name << ": pixel (" << r << ", " << c << ") magnitude "
                        << magnitude.fel[r][c];
    EXPECT_EQ(wrong, 0) << k.name;
  }
}

TEST_F(RegionDescriptors, SpinSampleAtDistance18AndGrey128FillsOneBin) {
  // Only the pixel at row 20, column 38 (distance 18: ring coordinate 4.5)
  // counts; its grey 128 gives the level coordinate 5.0. It adds 0.5 to
  // ring 4, level 5 and nothing else: the share beyond ring 4 is dropped,
  // the share of level 6 is 0. The ring then scales to 512.
  patch_mask->set(0.0f);
  patch_mask->fel[20][38] = 1.0f;
  Image patch = synthetic::constant(kRegionPatchSide, kRegionPatchSide, 128.0f);
  CornerDescriptor r;
  computeSpin(patch.get(), &r);
  ASSERT_EQ(r.size, 50);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(r.vec[i], i == 45 ? 512.0f : 0.0f) << i;
}

TEST_F(RegionDescriptors, CrossCorrelationGridSkipsTheBorderAndQuantises) {
  // Only rows and columns 4, 8, ..., 36 are sampled: a patch bright only on
  // its border gives an all-zero grid, which stays 0.
  Image border = makePatch(kRegionPatchSide, [](int r, int c) {
    return (r % 4 == 0 && c % 4 == 0 && r >= 4 && r <= 36 && c >= 4 && c <= 36) ? 0.0f : 200.0f;
  });
  float v[81];
  crossCorrelationGrid(border.get(), v);
  for (int i = 0; i < 81; ++i) EXPECT_EQ(v[i], 0.0f) << i;
  // A constant grid: every value 1/9 of unit length, 512/9 truncated to 56.
  Image flat = synthetic::constant(kRegionPatchSide, kRegionPatchSide, 90.0f);
  crossCorrelationGrid(flat.get(), v);
  for (int i = 0; i < 81; ++i) EXPECT_EQ(v[i], 56.0f) << i;
  // One bright sample takes the whole length: 512 is cut to 255.
  Image spot = makePatch(kRegionPatchSide, [](int r, int c) { return r == 8 && c == 12 ? 50.0f : 0.0f; });
  crossCorrelationGrid(spot.get(), v);
  for (int i = 0; i < 81; ++i) EXPECT_EQ(v[i], i == 9 * 1 + 2 ? 255.0f : 0.0f) << i;
}

TEST_F(RegionDescriptors, MomentPowSumsOverTheOpenDisc) {
  Image ones = synthetic::constant(5, 5, 1.0f);
  // r = 2: offsets with i^2 + j^2 < 4 are the 9 of the 3 x 3 square minus
  // nothing else (the corners (1, 1) count, (0, 2) does not).
  EXPECT_EQ(momentPow(ones.get(), 0, 0, 1), 9.0f);
  Image rows = makePatch(5, [](int r, int) { return (float)r; });
  // sum over the disc of i * I with I = 2 + i: sum i^2 + 2 sum i = 6.
  EXPECT_EQ(momentPow(rows.get(), 1, 0, 1), 6.0f);
}

}  // namespace
