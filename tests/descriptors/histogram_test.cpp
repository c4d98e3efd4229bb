// Gradient histogram, vector normalisations, SIFT and GLOH.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "descriptors/descriptors.h"
#include "features/corner.h"
#include "features/orientation.h"
#include "features/patchMask.h"
#include "patches.h"

namespace {

// A full turn in radians as a float; the cases below place an angle on orientation bin k of B as k
// * kTwoPi / B, so that bin k covers exactly that value.
const float kTwoPi = 6.2831853072f;

// Sums the squares in double so that float rounding in the sum stays well below the 1e-6 and 1e-5
// tolerances of the unit-length checks.
double norm(const float *v, int n) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += (double)v[i] * v[i];
  return std::sqrt(s);
}

struct Gradients {
  patches::Image M, O;
};

// Builds magnitude and orientation planes with the patch's row and column counts (passed y first,
// then x) and fills them with GradOriImages; the returned pair is what gradientHistogram and the
// Grad forms of the descriptors read.
Gradients gradientsOf(ImageContent *patch) {
  Gradients g{patches::Image(new ImageContent(patch->y(), patch->x())),
              patches::Image(new ImageContent(patch->y(), patch->x()))};
  GradOriImages(patch, g.M.get(), g.O.get());
  return g;
}

// ---- addToHistogram ---------------------------------------------------------

struct SampleCase {
  const char *name;
  float angle, rpos, cpos;
  int oriBins, n;
  std::vector<std::pair<int, float>> expected;  // index, share of the weight
};

class AddToHistogram : public ::testing::TestWithParam<SampleCase> {};

TEST_P(AddToHistogram, SpreadsTheWeightTrilinearly) {
  const SampleCase &s = GetParam();
  // 300 floats is the GLOH histogram size used below, and every one of them is compared, so weight
  // landing on any bin the case does not list fails the test.
  std::vector<float> hist(300, 0.0f);
  addToHistogram(hist.data(), 2.0f, s.angle, s.rpos, s.cpos, s.oriBins, s.n);
  std::vector<float> expected(300, 0.0f);
  // Shares are scaled by the weight 2 passed to addToHistogram, and += lets two entries name the
  // same bin.
  for (const auto &e : s.expected) expected[e.first] += 2.0f * e.second;
  // ASSERT stops at the first wrong bin and names the case and the bin.
  for (int i = 0; i < 300; ++i) ASSERT_NEAR(hist[i], expected[i], 1e-5) << s.name << " bin " << i;
}

// Bins are laid out as (row * n + col) * 8 + orientation bin, with a cell stride of 8 whatever
// oriBins is: OnBin gives (1 * 4 + 2) * 8 + 3 = 51, BetweenRows splits between 0 and 4 * 8 = 32,
// and for twelve bins cell (0, 1) bin 11 lands on 8 + 11 = 19. Shares for rows outside 0..n-1 are
// dropped, so BeforeFirstCell keeps only half and OutsideGrid keeps nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddToHistogram,
    ::testing::Values(
        // Exactly on cell (1, 2), orientation bin 3 of 8.
        SampleCase{"OnBin", 3 * kTwoPi / 8, 1.0f, 2.0f, 8, 4, {{(1 * 4 + 2) * 8 + 3, 1.0f}}},
        // Half-way between rows 0 and 1.
        SampleCase{"BetweenRows", 0.0f, 0.5f, 0.0f, 8, 4, {{0, 0.5f}, {4 * 8, 0.5f}}},
        // -0.5 lies half in the missing cell -1 and half in cell 0.
        SampleCase{"BeforeFirstCell", 0.0f, -0.5f, 0.0f, 8, 4, {{0, 0.5f}}},
        // Orientation 7.5 of 8 wraps half into bin 0.
        SampleCase{"OrientationWraps", 7.5f * kTwoPi / 8, 0.0f, 0.0f, 8, 4, {{7, 0.5f}, {0, 0.5f}}},
        // Twelve bins keep the cell stride of 8: cell (0, 1) starts at 8.
        SampleCase{"TwelveBinsStride8", 11 * kTwoPi / 12, 0.0f, 1.0f, 12, 5, {{8 + 11, 1.0f}}},
        // Beyond the last cell nothing is added.
        SampleCase{"OutsideGrid", 0.0f, 4.0f, 0.0f, 8, 4, {}}),
    [](const ::testing::TestParamInfo<SampleCase> &info) { return std::string(info.param.name); });

// ---- gradientHistogram ------------------------------------------------------

class HistogramTest : public ::testing::Test {
 protected:
  // gradientHistogram weights each sample by the patch mask, so the mask is set up for the
  // 31-pixel patches before every test.
  void SetUp() override { initPatchMask(31); }
};

// With the GLOH grid only the first 204 positions get weight, for turns in both directions; the
// remaining positions must stay exactly zero, not merely small.
TEST_F(HistogramTest, GlohLeavesPositions204To299Empty) {
  auto patch = patches::random(31, 7);
  Gradients g = gradientsOf(patch.get());
  for (float angle : {0.0f, 1.0f, -2.5f}) {
    std::vector<float> hist(ESiftSize, 0.0f);
    gradientHistogram(hist.data(), g.M.get(), g.O.get(), angle, EOriSize, EIndexSize);
    float filled = 0;
    for (int i = 0; i < 204; ++i) filled += hist[i];
    EXPECT_GT(filled, 0.0f);
    for (int i = 204; i < ESiftSize; ++i) ASSERT_EQ(hist[i], 0.0f) << i;
  }
}

TEST_F(HistogramTest, UniformGradientFillsOneOrientationBin) {
  // A horizontal ramp: every gradient points along +x (orientation 0), so
  // every cell gets weight in orientation bin 0 only; turning the frame by
  // the angle moves it to another bin.
  auto ramp = patches::make(31, [](int, int c) { return 4.0f * c; });
  Gradients g = gradientsOf(ramp.get());
  std::vector<float> hist(SiftSize, 0.0f);
  gradientHistogram(hist.data(), g.M.get(), g.O.get(), 0.0f, OriSize, IndexSize);
  for (int i = 0; i < SiftSize; ++i) {
    // Exact zeros outside bin 0 show that an orientation lying exactly on a bin spreads nothing
    // into its neighbour, and every cell being positive shows the grid reaches each cell.
    if (i % OriSize == 0) EXPECT_GT(hist[i], 0.0f) << i;
    else EXPECT_EQ(hist[i], 0.0f) << i;
  }
  // Seen from a frame turned by -pi/2 the gradient points along bin 2.
  std::vector<float> turned(SiftSize, 0.0f);
  // Relative to a frame at -pi/2 the orientation 0 becomes pi/2, which is bin 2 when each of the 8
  // bins spans pi/4.
  gradientHistogram(turned.data(), g.M.get(), g.O.get(), (float)(-M_PI / 2), OriSize, IndexSize);
  float bin2 = 0, total = 0;
  for (int i = 0; i < SiftSize; ++i) {
    total += turned[i];
    if (i % OriSize == 2) bin2 += turned[i];
  }
  // Allows 1% outside bin 2 instead of exact zeros, since the float value of -pi/2 is not exactly
  // a bin edge.
  EXPECT_GT(bin2, 0.99f * total);
}

TEST_F(HistogramTest, MaskWeightsTheSamples) {
  // Same gradient everywhere: the central cells (nearer the mask peak) get
  // more than the corner cells.
  auto ramp = patches::make(31, [](int, int c) { return 4.0f * c; });
  Gradients g = gradientsOf(ramp.get());
  std::vector<float> hist(SiftSize, 0.0f);
  gradientHistogram(hist.data(), g.M.get(), g.O.get(), 0.0f, OriSize, IndexSize);
  // Index 40 is cell (1, 1) bin 0 and index 0 is corner cell (0, 0) bin 0; the same gradient must
  // count more than twice as much in the centre.
  EXPECT_GT(hist[(1 * 4 + 1) * 8], 2 * hist[0]);
}

TEST_F(HistogramTest, SameSumsAsAddingOnePixelAtATime) {
  // Every patch pixel inside the turned grid added by addGradientSample in
  // row order gives the same bits, for a run of patch sizes, turns and grids
  // (the grid places kept between calls must follow every change).
  struct Grid {
    int oriBins, n;
  };
  // Sizes 41 twice and then 21 make the mask change, stay the same and shrink between calls; the
  // repeated 0 and 0.7 angles likewise repeat a turn and then return to it.
  for (int side : {31, 41, 41, 21}) {
    initPatchMask(side);
    auto patch = patches::random(side, (unsigned)side);
    Gradients g = gradientsOf(patch.get());
    for (Grid grid : {Grid{OriSize, IndexSize}, Grid{EOriSize, EIndexSize}, Grid{8, 3}})
      for (float angle : {0.0f, 0.0f, 0.7f, -2.9f, 0.7f}) {
        std::vector<float> hist(ESiftSize, 0.0f), expected(ESiftSize, 0.0f);
        gradientHistogram(hist.data(), g.M.get(), g.O.get(), angle, grid.oriBins, grid.n);
        // Worked for side 31 and n 4: R = 15 and spacing = 5 / 30, so a pixel step is one sixth of
        // a cell and, with centre 1.5, the grid reaches from -1 to 4 along each axis.
        const int R = side / 2, n = grid.n;
        const float spacing = (float)(n + 1) / (float)(2 * R);
        // The pixel offsets are turned by -angle into the frame of the descriptor.
        const float s = std::sin(-angle), c = std::cos(-angle), centre = (n - 1) / 2.0f;
        for (int i = -R; i <= R; ++i)
          for (int j = -R; j <= R; ++j) {
            const float rx = (s * j + c * i) * spacing, ry = (c * j - s * i) * spacing;
            const float rpos = centre + rx, cpos = centre + ry;
            // Only samples strictly inside (-1, n) are added, matching the partial weight that a
            // position such as -0.5 still gives to cell 0.
            if (!(rpos > -1.0f && rpos < n && cpos > -1.0f && cpos < n)) continue;
            addGradientSample(expected.data(), g.M.get(), g.O.get(), angle, R + i, R + j, rx, ry,
                              rpos, cpos, grid.oriBins, n);
          }
        // memcmp compares bits, so the two paths must add the same samples in the same order, and
        // -0 and +0 count as different.
        ASSERT_EQ(std::memcmp(hist.data(), expected.data(), hist.size() * sizeof(float)), 0)
            << side << " " << angle << " " << grid.n;
      }
  }
  // The loop left the shared mask at size 21; the fixture's other tests expect 31.
  initPatchMask(31);
}

// ---- normalisations ---------------------------------------------------------

TEST(Normalisation, ZeroVectorsStayZero) {
  // Every normaliser and the quantiser must leave an all-zero vector at zero, with no division by
  // a zero length producing NaN.
  std::vector<float> v(10, 0.0f);
  normalizeVector(v.data(), 10);
  normalizeMeanAbs(v.data(), 10);
  normalizeAndClip(v.data(), 10, 0.2f);
  quantizeHistogram(v.data(), 10);
  for (float x : v) EXPECT_EQ(x, 0.0f);
}

TEST(Normalisation, UnitLengthAndMeanAbs) {
  std::vector<float> v = {3, -4, 0, 12};
  normalizeVector(v.data(), 4);
  EXPECT_NEAR(norm(v.data(), 4), 1.0, 1e-6);
  EXPECT_NEAR(v[1], -4.0 / 13, 1e-6);
  std::vector<float> w = {1, -2, 3, 0};
  // Values are scaled so that their mean absolute value is 100: the mean is (1 + 2 + 3 + 0) / 4 =
  // 1.5, so 1 becomes 100 / 1.5 = 66.67.
  normalizeMeanAbs(w.data(), 4);  // mean abs 1.5
  EXPECT_NEAR(w[0], 100.0 / 1.5, 1e-4);
  EXPECT_NEAR(w[1], -200.0 / 1.5, 1e-4);
  EXPECT_NEAR((std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]) + std::fabs(w[3])) / 4, 100.0,
              1e-4);
}

TEST(Normalisation, ClipRenormalisesOnlyWhenClipped) {
  std::vector<float> big = {10, 1, 1, 1};
  // Worked: the length is sqrt(103), so 10 becomes about 0.985, which is clipped to 0.2, while the
  // ones stay at about 0.0985; renormalising keeps their ratio of 0.2 * sqrt(103), about 2.03.
  normalizeAndClip(big.data(), 4, 0.2f);
  EXPECT_NEAR(norm(big.data(), 4), 1.0, 1e-6);
  // The first value was clipped to 0.2 against 1/sqrt(103) for the others.
  EXPECT_NEAR(big[0] / big[1], 0.2 * std::sqrt(103.0), 1e-4);
  // 100 ones normalise to 0.1 each, below the 0.2 limit, so the result is the plain unit vector.
  std::vector<float> flat(100, 1.0f);  // 0.1 each: nothing to clip
  normalizeAndClip(flat.data(), 100, 0.2f);
  for (float x : flat) EXPECT_NEAR(x, 0.1f, 1e-7);
  std::vector<float> q = {0.1f, 0.2f, 0.6f, 1.0f, -0.0f};
  // Quantisation is floor(512 * v) capped at 255: 0.1 gives 51, 0.2 gives 102, and 0.6 (307) and
  // 1.0 are capped; -0 compares equal to 0.
  quantizeHistogram(q.data(), 5);
  EXPECT_EQ(q[0], 51.0f);
  EXPECT_EQ(q[1], 102.0f);
  EXPECT_EQ(q[2], 255.0f);
  EXPECT_EQ(q[3], 255.0f);
  EXPECT_EQ(q[4], 0.0f);
}

// ---- SIFT and GLOH ----------------------------------------------------------

TEST_F(HistogramTest, SiftIsUnitNormBeforeQuantisationAndBytesAfter) {
  for (unsigned seed : {1u, 2u, 3u}) {
    auto patch = patches::random(31, seed);
    Gradients g = gradientsOf(patch.get());
    std::vector<float> unit(SiftSize, 0.0f);
    gradientHistogram(unit.data(), g.M.get(), g.O.get(), 0.0f, OriSize, IndexSize);
    // Repeats the steps of computeSift on the same patch up to quantisation, clipping at
    // MaxIndexVal.
    normalizeAndClip(unit.data(), SiftSize, MaxIndexVal);
    EXPECT_NEAR(norm(unit.data(), SiftSize), 1.0, 1e-5);

    CornerDescriptor rec;
    computeSift(patch.get(), &rec);
    ASSERT_EQ(rec.size, SiftSize);
    for (int i = 0; i < SiftSize; ++i) {
      const float v = rec.vec[i];
      ASSERT_EQ(v, std::floor(v));
      ASSERT_GE(v, 0.0f);
      ASSERT_LE(v, 255.0f);
      // The bytes of computeSift must equal floor(512 * v) capped at 255 of that unit vector
      // exactly, which ties the descriptor to the histogram at angle 0.
      ASSERT_EQ(v, std::min(255.0f, std::floor(512.0f * unit[i])));
    }
  }
}

// A constant patch has zero gradient everywhere, so the histogram and every normalised and
// quantised value stay zero.
TEST_F(HistogramTest, SiftOfAFlatPatchIsZero) {
  auto flat = synthetic::constant(31, 31, 77.0f);
  CornerDescriptor rec;
  computeSift(flat.get(), &rec);
  ASSERT_EQ(rec.size, SiftSize);
  for (int i = 0; i < SiftSize; ++i) EXPECT_EQ(rec.vec[i], 0.0f);
}

TEST_F(HistogramTest, GradientFormUsesTheRecordAngle) {
  auto patch = patches::random(31, 11);
  Gradients g = gradientsOf(patch.get());
  CornerDescriptor fromPatch, noAngle, zero, turned;
  computeSift(patch.get(), &fromPatch);
  // The Grad form reads the angle from the record; 1000 must give the same values as angle 0.
  noAngle.angle = 1000;  // not computed: angle 0
  computeSiftGrad(g.M.get(), g.O.get(), &noAngle);
  zero.angle = 0;
  computeSiftGrad(g.M.get(), g.O.get(), &zero);
  turned.angle = 1.0f;
  computeSiftGrad(g.M.get(), g.O.get(), &turned);
  ASSERT_EQ(noAngle.size, SiftSize);
  bool differs = false;
  for (int i = 0; i < SiftSize; ++i) {
    EXPECT_EQ(noAngle.vec[i], fromPatch.vec[i]);
    EXPECT_EQ(zero.vec[i], fromPatch.vec[i]);
    differs |= turned.vec[i] != zero.vec[i];
  }
  // The turned descriptor must differ somewhere, so the equalities above cannot come from the
  // angle being ignored.
  EXPECT_TRUE(differs);

  CornerDescriptor glohPatch, glohGrad;
  computeGloh(patch.get(), &glohPatch);
  glohGrad.angle = 1000;
  computeGlohGrad(g.M.get(), g.O.get(), &glohGrad);
  // GLOH descriptors report 128 values even though their histogram is 300 positions long.
  ASSERT_EQ(glohPatch.size, 128);
  ASSERT_EQ(glohGrad.size, 128);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(glohGrad.vec[i], glohPatch.vec[i]);
}

// Planes of 31 and 21 pixels disagree in size; the call must still report 128 values, all zero.
TEST_F(HistogramTest, GradientFormRejectsMismatchedImages) {
  ImageContent M(31, 31), O(21, 21);
  M.set(1.0f);
  O.set(0.0f);
  CornerDescriptor rec;
  computeGlohGrad(&M, &O, &rec);
  ASSERT_EQ(rec.size, 128);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(rec.vec[i], 0.0f);
}

}  // namespace
