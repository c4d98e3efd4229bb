// Steerable filters, invariants, moments, complex filters, spin, gradient
// PCA, the edge-gradient images, and finiteness of every family.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "descriptors/descriptors.h"
#include "features/corner.h"
#include "features/patchMask.h"
#include "patches.h"

namespace {

typedef const double (*Kernel)[KERNEL_SIDE];

bool closeRelative(float a, float b, float rel) {
  return std::fabs(a - b) <= rel * (std::fabs(a) + std::fabs(b)) + 1e-6f;
}

// Describes a random patch (from the seed) and its exact quarter turn and
// expects length values from both that agree within the relative tolerance.
void expectQuarterTurnAgrees(int (*describe)(ImageContent *, CornerDescriptor *), int side,
                             unsigned seed, int length, float tolerance) {
  auto patch = patches::random(side, seed);
  auto turned = patches::quarterTurn(patch.get());
  CornerDescriptor a, b;
  describe(patch.get(), &a);
  describe(turned.get(), &b);
  ASSERT_EQ(a.size, length);
  ASSERT_EQ(b.size, length);
  for (int i = 0; i < length; ++i)
    EXPECT_TRUE(closeRelative(a.vec[i], b.vec[i], tolerance))
        << i << ": " << a.vec[i] << " vs " << b.vec[i];
}

// ---- steerable filters ------------------------------------------------------

struct SteerableRead {
  Kernel kernel;
  bool transposed;
};

// Kernel read behind each of the 14 values, in descriptor order.
const SteerableRead kSteerableOrder[14] = {
    {LX, false},   {LX, true},    {LXX, false},   {LXY, false},  {LXX, true},
    {LXXX, false}, {LXXY, false}, {LXXY, true},   {LXXX, true},  {LXXXX, false},
    {LXXXY, false}, {LXXYY, false}, {LXXXY, true}, {LXXXX, true}};

class SteerableSinglePixel : public ::testing::TestWithParam<int> {};

// A single bright pixel dx columns right and dy rows below the patch centre
// is weighted by the kernel element at the same offset from the kernel
// centre, whatever the patch size.
TEST_P(SteerableSinglePixel, WeightsByTheKernelAtTheOffsetFromTheCentre) {
  const int side = GetParam(), c = side / 2;
  const int dx = 7, dy = -3;
  auto patch = patches::make(side, [&](int r, int col) {
    return (r == c + dy && col == c + dx) ? 100.0f : 0.0f;
  });
  CornerDescriptor rec;
  computeSteerableFilters(patch.get(), &rec);
  ASSERT_EQ(rec.size, 14);
  for (int i = 0; i < 14; ++i) {
    const SteerableRead &k = kSteerableOrder[i];
    const double w = k.transposed ? k.kernel[20 + dx][20 + dy] : k.kernel[20 + dy][20 + dx];
    EXPECT_FLOAT_EQ(rec.vec[i], (float)(100.0 * w)) << "value " << i << " side " << side;
  }
}

INSTANTIATE_TEST_SUITE_P(PatchSides, SteerableSinglePixel, ::testing::Values(21, 31, 41));

TEST(Steerable, PixelSevenColumnsRightOfTheCentre) {
  auto patch = patches::make(41, [](int r, int c) { return (r == 20 && c == 27) ? 2.0f : 0.0f; });
  EXPECT_FLOAT_EQ(responseLX(patch.get()), (float)(2.0 * LX[20][27]));
  EXPECT_LT(responseLX(patch.get()), 0.0f);
  EXPECT_FLOAT_EQ(responseLY(patch.get()), 0.0f);
}

TEST(Steerable, ZeroPatchGivesZeroInvariants) {
  auto zero = synthetic::constant(31, 31, 0.0f);
  CornerDescriptor rec;
  computeDiffInvariants(zero.get(), &rec);
  ASSERT_EQ(rec.size, 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(rec.vec[i], 0.0f) << i;
}

class InvariantRotation : public ::testing::TestWithParam<int> {};

// The kernels sit on the patch centre, so an exact quarter turn of the patch
// leaves the rotation invariants unchanged for every patch size.
TEST_P(InvariantRotation, QuarterTurnKeepsTheInvariants) {
  expectQuarterTurnAgrees(computeDiffInvariants, GetParam(), 5, 12, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(PatchSides, InvariantRotation, ::testing::Values(21, 31, 41));

// ---- moments ----------------------------------------------------------------

struct MomentCase {
  const char *name;
  float (*moment)(ImageContent *, int);
  double ofConstant2;  // value on a 31 x 31 image of 2
  double ofColumnRamp;  // value on I(row, col) = col - 15
};

class Moments : public ::testing::TestWithParam<MomentCase> {};

TEST_P(Moments, SumsOverTheSquareFromTheTopLeft) {
  const MomentCase &m = GetParam();
  auto two = synthetic::constant(31, 31, 2.0f);
  auto ramp = patches::make(31, [](int, int c) { return (float)(c - 15); });
  EXPECT_DOUBLE_EQ(m.moment(two.get(), 15), m.ofConstant2) << m.name;
  EXPECT_DOUBLE_EQ(m.moment(ramp.get(), 15), m.ofColumnRamp) << m.name;
}

// Sums over x in -15..15 (31 values): sum x^2 = 2480, sum x^4 = 356624.
INSTANTIATE_TEST_SUITE_P(
    Table, Moments,
    ::testing::Values(MomentCase{"one", moment_1, 961, 961},
                      MomentCase{"I", moment_I, 1922, 0},
                      MomentCase{"II", moment_II, 3844, 31 * 2480},
                      MomentCase{"xI", moment_xI, 0, 76880},
                      MomentCase{"yI", moment_yI, 0, 0},
                      MomentCase{"xyI", moment_xyI, 0, 0},
                      MomentCase{"xxI", moment_xxI, 2 * 76880, 0},
                      MomentCase{"yyI", moment_yyI, 2 * 76880, 0},
                      MomentCase{"xxII", moment_xxII, 4 * 76880, 31 * 356624},
                      MomentCase{"yyII", moment_yyII, 4 * 76880, 2480.0 * 2480},
                      MomentCase{"xII", moment_xII, 0, 0},
                      MomentCase{"xxxI", moment_xxxI, 0, 31 * 356624}),
    [](const ::testing::TestParamInfo<MomentCase> &info) { return std::string(info.param.name); });

TEST(Moments, CountIsIndependentOfTheImage) {
  auto small = synthetic::constant(5, 5, 1.0f);
  EXPECT_EQ(moment_1(small.get(), 15), 961.0f);
  EXPECT_EQ(moment_1(small.get(), 10), 441.0f);
}

TEST(Moments, UniformPatchGivesZeroDescriptor) {
  auto flat = synthetic::constant(31, 31, 90.0f);
  CornerDescriptor rec;
  computeMoments(flat.get(), &rec);
  ASSERT_EQ(rec.size, 20);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(rec.vec[i], 0.0f) << i;
}

TEST(Moments, HorizontalRampFillsOnlyTheEvenXDerivativeMoments) {
  // Dx = 6 inside the border, Dy = 0: of the x-derivative moments only the
  // even ones (yyI, xxI, yyII, xxII) are non-zero; every y one is 0.
  auto ramp = patches::make(31, [](int, int c) { return 3.0f * c; });
  CornerDescriptor rec;
  computeMoments(ramp.get(), &rec);
  ASSERT_EQ(rec.size, 20);
  for (int i = 0; i < 20; ++i) {
    const bool even = (i == 5 || i == 6 || i == 8 || i == 9);
    if (even) EXPECT_NE(rec.vec[i], 0.0f) << i;
    else EXPECT_EQ(rec.vec[i], 0.0f) << i;
  }
}

// ---- complex filters ----------------------------------------------------------

class ComplexRotation : public ::testing::TestWithParam<int> {};

TEST_P(ComplexRotation, QuarterTurnGivesTheSameDescriptor) {
  expectQuarterTurnAgrees(computeComplexFilters, GetParam(), 9, 15, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(PatchSides, ComplexRotation, ::testing::Values(21, 31, 41));

TEST(ComplexFilters, SamplesOutsideTheImageCountAsZero) {
  auto ones = synthetic::constant(41, 41, 1.0f);
  double quadrant = 0, whole = 0;
  for (int j = 0; j <= 20; ++j)
    for (int i = 0; i <= 20; ++i) quadrant += Kr00[20 + j][20 + i];
  for (int j = 0; j < 41; ++j)
    for (int i = 0; i < 41; ++i) whole += Kr00[j][i];
  EXPECT_NEAR(responseKr00(0, 0, ones.get()), quadrant, 1e-4);
  EXPECT_NEAR(responseKr00(20, 20, ones.get()), whole, 1e-4);
  // Kr11 is a Laplacian-like filter: a flat image gives almost nothing.
  EXPECT_NEAR(responseKr11(20, 20, ones.get()), 0.0, 0.01 * whole);
}

TEST(ComplexFilters, FirstOrderResponseSeesAGradient) {
  auto ramp = patches::make(31, [](int, int c) { return (float)c; });
  auto flat = synthetic::constant(31, 31, 50.0f);
  EXPECT_GT(responseK10(15, 15, ramp.get()), 1.0f);
  // A flat patch has no first-order response at its centre.
  EXPECT_NEAR(responseK10(15, 15, flat.get()), 0.0f, 1e-3f);
}

// ---- spin -----------------------------------------------------------------

class Spin : public ::testing::TestWithParam<int> {};

TEST_P(Spin, GreyPatchPutsEveryRingAtLevelFive) {
  const int side = GetParam();
  initPatchMask(side);
  auto grey = synthetic::constant(side, side, 128.0f);
  CornerDescriptor rec;
  computeSpin(grey.get(), &rec);
  ASSERT_EQ(rec.size, 50);
  for (int ring = 0; ring < 5; ++ring)
    for (int level = 0; level < 10; ++level)
      EXPECT_EQ(rec.vec[10 * ring + level], level == 5 ? 512.0f : 0.0f)
          << "ring " << ring << " level " << level;
}

TEST_P(Spin, ValuesOfTwoHundredFiftySixAreNotCounted) {
  const int side = GetParam();
  initPatchMask(side);
  auto bright = synthetic::constant(side, side, 256.0f);
  CornerDescriptor rec;
  computeSpin(bright.get(), &rec);
  ASSERT_EQ(rec.size, 50);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(rec.vec[i], 0.0f);  // empty rings stay 0
}

TEST_P(Spin, RingsAreTruncatedIntegersSummingToAtMost512) {
  const int side = GetParam();
  initPatchMask(side);
  auto patch = patches::random(side, 3);
  CornerDescriptor rec;
  computeSpin(patch.get(), &rec);
  ASSERT_EQ(rec.size, 50);
  for (int ring = 0; ring < 5; ++ring) {
    float sum = 0;
    for (int level = 0; level < 10; ++level) {
      const float v = rec.vec[10 * ring + level];
      EXPECT_EQ(v, std::floor(v));
      EXPECT_GE(v, 0.0f);
      sum += v;
    }
    EXPECT_LE(sum, 512.0f);
    EXPECT_GT(sum, 500.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(PatchSides, Spin, ::testing::Values(21, 31, 41));

// ---- gradient PCA -----------------------------------------------------------

struct PcaFill {
  int side;
  int filled;  // values the inner pixels provide
};

class GradientPcaInput : public ::testing::TestWithParam<PcaFill> {};

TEST_P(GradientPcaInput, FillsTheLeadingValuesInOrderAndZerosTheRest) {
  const PcaFill p = GetParam();
  auto ramp = patches::make(p.side, [](int r, int c) { return 2.0f * c + 3.0f * r; });
  std::vector<float> g(GPLEN, -1.0f);
  gradientPcaInput(ramp.get(), g.data());
  for (int i = 0; i < GPLEN; ++i) {
    const float expected = i >= p.filled ? 0.0f : (i % 2 == 0 ? 4.0f : 6.0f);
    ASSERT_EQ(g[i], expected) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(PatchSides, GradientPcaInput,
                         ::testing::Values(PcaFill{21, 722}, PcaFill{31, 1682},
                                           PcaFill{41, 3042}));

TEST(GradientPca, PixelOrderIsRowByRow) {
  // One bright pixel at (row 1, col 3). Inner pixel k of the layout is
  // (1 + k / 29, 1 + k % 29); its x difference is value 2k, its y
  // difference value 2k + 1.
  auto patch = patches::make(31, [](int r, int c) { return (r == 1 && c == 3) ? 200.0f : 0.0f; });
  std::vector<float> g(GPLEN);
  gradientPcaInput(patch.get(), g.data());
  EXPECT_EQ(g[2 * 1], 200.0f);    // pixel (1, 2): right neighbour bright
  EXPECT_EQ(g[2 * 3], -200.0f);   // pixel (1, 4): left neighbour bright
  EXPECT_EQ(g[2 * (29 + 2) + 1], -200.0f);  // pixel (2, 3): upper neighbour bright
}

// ---- edge-gradient images -----------------------------------------------------

TEST(EdgeGradientImages, StepKeepsOneColumnOfMagnitude) {
  // Step from 0 to 100 between columns 9 and 10: columns 9 and 10 both have
  // magnitude 100; column 9 survives (equal to its forward sample), column
  // 10 does not (not above its backward sample).
  auto step = patches::make(20, [](int, int c) { return c >= 10 ? 100.0f : 0.0f; });
  ImageContent M(20, 20), O(20, 20);
  edgeGradientImages(step.get(), &M, &O, 10.0f, 30.0f);
  for (int r = 0; r < 20; ++r) {
    for (int c = 0; c < 20; ++c) {
      const bool edge = c == 9 && r >= 1 && r <= 17;
      EXPECT_EQ(M.fel[r][c], edge ? 100.0f : 0.0f) << r << "," << c;
      EXPECT_EQ(O.fel[r][c], 0.0f);
    }
  }
}

TEST(EdgeGradientImages, WeakEdgesNeedAStrongNeighbour) {
  // A step whose height grows down the rows (6 per row): the edge column 10
  // has magnitude sqrt((6 r)^2 + 12^2). Rows 2..4 are weak (between 10 and
  // 30) and come before the first strong row in raster order: they are kept
  // because their label touches the strong part.
  auto growing = patches::make(20, [](int r, int c) { return c >= 10 ? 6.0f * r : 0.0f; });
  ImageContent M(20, 20), O(20, 20);
  edgeGradientImages(growing.get(), &M, &O, 10.0f, 30.0f);
  for (int r = 2; r <= 17; ++r) {
    EXPECT_NEAR(M.fel[r][10], std::sqrt(36.0 * r * r + 144.0), 1e-4) << r;
    EXPECT_EQ(M.fel[r][9], 0.0f) << r;
    EXPECT_NEAR(O.fel[r][10], std::atan2(12.0, 6.0 * r), 1e-6) << r;
    // Column 11 has a gradient (down the rows) but is no edge: no
    // orientation either.
    EXPECT_EQ(M.fel[r][11], 0.0f) << r;
    EXPECT_EQ(O.fel[r][11], 0.0f) << r;
  }
  // The same weak step alone is dropped.
  auto weak = patches::make(20, [](int, int c) { return c >= 10 ? 20.0f : 0.0f; });
  edgeGradientImages(weak.get(), &M, &O, 10.0f, 30.0f);
  for (int k = 0; k < 400; ++k) EXPECT_EQ(M.fel[0][k], 0.0f);
}

// ---- every family ---------------------------------------------------------

struct Family {
  const char *name;
  int (*routine)(ImageContent *, CornerDescriptor *);
  int length;
};

const Family kFamilies[] = {
    {"stf", computeSteerableFilters, 14}, {"dinv", computeDiffInvariants, 12},
    {"mom", computeMoments, 20},          {"cf", computeComplexFilters, 15},
    {"spin", computeSpin, 50},            {"sift", computeSift, 128},
    {"gloh", computeGloh, 128},           {"sc", computeShapeContext, 36},
    {"pca", computeGradientPca, 36}};

TEST(EveryFamily, ConstantPatchesGiveFiniteValues) {
  for (int side : {21, 31, 41}) {
    initPatchMask(side);
    for (float value : {0.0f, 128.0f, 255.0f}) {
      auto patch = synthetic::constant(side, side, value);
      for (const Family &f : kFamilies) {
        CornerDescriptor rec;
        EXPECT_EQ(f.routine(patch.get(), &rec), 0);
        ASSERT_EQ(rec.size, f.length) << f.name;
        for (int i = 0; i < rec.size; ++i)
          ASSERT_TRUE(std::isfinite(rec.vec[i])) << f.name << " side " << side << " value " << value;
      }
    }
  }
}

TEST(EveryFamily, RandomPatchesGiveFiniteValues) {
  initPatchMask(31);
  auto patch = patches::random(31, 21);
  for (const Family &f : kFamilies) {
    CornerDescriptor rec;
    f.routine(patch.get(), &rec);
    ASSERT_EQ(rec.size, f.length) << f.name;
    for (int i = 0; i < rec.size; ++i) ASSERT_TRUE(std::isfinite(rec.vec[i])) << f.name;
  }
}

TEST(EveryFamily, MissingPatchGivesAZeroVectorAndFailure) {
  for (const Family &f : kFamilies) {
    CornerDescriptor rec;
    EXPECT_EQ(f.routine(nullptr, &rec), -1) << f.name;
    ASSERT_EQ(rec.size, f.length) << f.name;
    for (int i = 0; i < rec.size; ++i) EXPECT_EQ(rec.vec[i], 0.0f);
  }
}

}  // namespace
