// Properties of the derivative kernels and the complex-filter kernels, and
// reproducibility of their generated sources.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "descriptors/descriptorTables.h"

namespace {

// A pointer to rows of KERNEL_SIDE doubles, so a table is read as k[row][col]; the mirrors below
// use 40 - c, so each side is 41 with centre 20.
typedef const double (*Kernel)[KERNEL_SIDE];
const int C = 20;  // kernel centre

// ---- Derivative kernels ----------------------------------------------------

TEST(DerivativeKernels, KnownValues) {
  EXPECT_DOUBLE_EQ(LX[20][13], 0.090756);
  EXPECT_DOUBLE_EQ(LX[C][C], 0.0);
  // The second derivative at the centre is -1 / s^2 = -9 / 400 = -0.0225 for s = 20/3.
  EXPECT_DOUBLE_EQ(LXX[C][C], -0.0225);
  // Centre values of the even kernels: (1/s^4) He_p(0) He_q(0), s = 20/3.
  const double s4 = std::pow(20.0 / 3.0, 4);
  EXPECT_NEAR(LXXYY[C][C], 1.0 / s4, 5e-7);
  EXPECT_NEAR(LXXXX[C][C], 3.0 / s4, 5e-7);
  // LXX one sigma (about 6.67 px) to the side crosses zero; at 7 px it is
  // already positive.
  EXPECT_GT(LXX[C][C + 7], 0.0);
  // LXX is proportional to x^2 - s^2, which changes sign between 6 and 7 pixels when s is about
  // 6.67.
  EXPECT_LT(LXX[C][C + 6], 0.0);
}

struct ParityCase {
  const char *name;
  Kernel kernel;
  int xSign;  // -1: odd in x, +1: even in x
  int ySign;
};

class DerivativeKernelParity : public ::testing::TestWithParam<ParityCase> {};

TEST_P(DerivativeKernelParity, SymmetryInXAndY) {
  const ParityCase &p = GetParam();
  for (int r = 0; r < KERNEL_SIDE; ++r) {
    for (int c = 0; c < KERNEL_SIDE; ++c) {
      // The comparisons are exact, so each table must hold exactly mirrored values, not merely
      // equal ones after rounding.
      ASSERT_EQ(p.kernel[r][c], p.xSign * p.kernel[r][40 - c]) << p.name << " " << r << "," << c;
      ASSERT_EQ(p.kernel[r][c], p.ySign * p.kernel[40 - r][c]) << p.name << " " << r << "," << c;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllKernels, DerivativeKernelParity,
    ::testing::Values(ParityCase{"LX", LX, -1, 1}, ParityCase{"LXX", LXX, 1, 1},
                      ParityCase{"LXY", LXY, -1, -1}, ParityCase{"LXXX", LXXX, -1, 1},
                      ParityCase{"LXXY", LXXY, 1, -1}, ParityCase{"LXXXX", LXXXX, 1, 1},
                      ParityCase{"LXXXY", LXXXY, -1, -1}, ParityCase{"LXXYY", LXXYY, 1, 1}),
    [](const ::testing::TestParamInfo<ParityCase> &info) { return std::string(info.param.name); });

// d^p/dx^p d^q/dy^q exp(-(x^2 + y^2) / (2 s^2)) written out per order.
double gaussDerivative(int p, int q, double x, double y) {
  // s^2 = 400 / 9, the same s of 20/3 as in the known values.
  const double s2 = (20.0 / 3.0) * (20.0 / 3.0);
  auto d1 = [&](int n, double t) {  // n-th derivative of exp(-t^2/(2 s2)) over it
    switch (n) {
      case 0: return 1.0;
      case 1: return -t / s2;
      case 2: return (t * t - s2) / (s2 * s2);
      case 3: return -(t * t * t - 3 * s2 * t) / (s2 * s2 * s2);
      // Only order 4 reaches the default; no read in the tests asks for more.
      default: return (t * t * t * t - 6 * s2 * t * t + 3 * s2 * s2) / (s2 * s2 * s2 * s2);
    }
  };
  // There is no normalising constant: at row 20, col 13 (x = -7, y = 0) this gives 7 * 9 / 400 *
  // exp(-49 * 9 / 800), about 0.1575 * 0.576 = 0.090756, the known value of LX.
  return d1(p, x) * d1(q, y) * std::exp(-(x * x + y * y) / (2 * s2));
}

struct RuleCase {
  const char *name;
  Kernel kernel;
  bool transposed;
  int p, q;  // orders along x and y of the derivative the read gives
};

class DerivativeKernelRule : public ::testing::TestWithParam<RuleCase> {};

// Every read, direct or transposed, is the named derivative rounded to 6
// decimals: LY(row, col) = LX(col, row) is d/dy, and so on.
TEST_P(DerivativeKernelRule, ReadMatchesTheDerivative) {
  const RuleCase &k = GetParam();
  for (int r = 0; r < KERNEL_SIDE; ++r) {
    for (int c = 0; c < KERNEL_SIDE; ++c) {
      // A transposed read swaps row and column, so the table built for x gives the matching
      // derivative in y.
      const double v = k.transposed ? k.kernel[c][r] : k.kernel[r][c];
      // x is the column and y the row offset from the centre; a tolerance just over 5e-7 allows
      // rounding to 6 decimals.
      ASSERT_NEAR(v, gaussDerivative(k.p, k.q, c - C, r - C), 5.0001e-7)
          << k.name << " row " << r << " col " << c;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllReads, DerivativeKernelRule,
    ::testing::Values(RuleCase{"Lx", LX, false, 1, 0}, RuleCase{"Ly", LX, true, 0, 1},
                      RuleCase{"Lxx", LXX, false, 2, 0}, RuleCase{"Lyy", LXX, true, 0, 2},
                      RuleCase{"Lxy", LXY, false, 1, 1}, RuleCase{"Lxxx", LXXX, false, 3, 0},
                      RuleCase{"Lyyy", LXXX, true, 0, 3}, RuleCase{"Lxxy", LXXY, false, 2, 1},
                      RuleCase{"Lxyy", LXXY, true, 1, 2}, RuleCase{"Lxxxx", LXXXX, false, 4, 0},
                      RuleCase{"Lyyyy", LXXXX, true, 0, 4}, RuleCase{"Lxxxy", LXXXY, false, 3, 1},
                      RuleCase{"Lxyyy", LXXXY, true, 1, 3}, RuleCase{"Lxxyy", LXXYY, false, 2, 2}),
    [](const ::testing::TestParamInfo<RuleCase> &info) { return std::string(info.param.name); });

TEST(DerivativeKernels, ValuesHaveSixDecimals) {
  Kernel all[] = {LX, LXX, LXY, LXXX, LXXY, LXXXX, LXXXY, LXXYY};
  // Covers all eight derivative tables; each value times 1e6 must be an integer within 1e-6.
  for (Kernel k : all)
    for (int r = 0; r < KERNEL_SIDE; ++r)
      for (int c = 0; c < KERNEL_SIDE; ++c)
        ASSERT_NEAR(k[r][c] * 1e6, std::round(k[r][c] * 1e6), 1e-6);
}

// ---- Complex-filter kernels ------------------------------------------------

struct ComplexKernel {
  const char *name;
  int m, n;
  Kernel re, im;  // im null for the real K_mm
};

// Each entry gives the orders m and n with the real and imaginary tables; diagonal orders have no
// imaginary table.
const ComplexKernel kComplexKernels[] = {
    {"K00", 0, 0, Kr00, nullptr}, {"K11", 1, 1, Kr11, nullptr}, {"K22", 2, 2, Kr22, nullptr},
    {"K33", 3, 3, Kr33, nullptr}, {"K10", 1, 0, Kr10, Ki10},    {"K21", 2, 1, Kr21, Ki21},
    {"K32", 3, 2, Kr32, Ki32},    {"K20", 2, 0, Kr20, Ki20},    {"K31", 3, 1, Kr31, Ki31},
    {"K42", 4, 2, Kr42, Ki42},    {"K30", 3, 0, Kr30, Ki30},    {"K41", 4, 1, Kr41, Ki41},
    {"K40", 4, 0, Kr40, Ki40},    {"K51", 5, 1, Kr51, Ki51},    {"K50", 5, 0, Kr50, Ki50},
    {"K60", 6, 0, Kr60, Ki60}};

// x is the column and y the row offset from the centre; a missing imaginary table reads as 0.
std::complex<double> valueAt(const ComplexKernel &k, int x, int y) {
  return {k.re[y + C][x + C], k.im ? k.im[y + C][x + C] : 0.0};
}

TEST(ComplexKernels, ZeroOrderIsAGaussianBump) {
  EXPECT_DOUBLE_EQ(Kr00[C][C], 0.098713);
  // Offset (5, 3) lies at radius 5.83: about half the peak.
  EXPECT_NEAR(Kr00[C + 3][C + 5] / Kr00[C][C], 0.5, 0.02);
  // The ratio at 6 pixels is exp(-36 / 49), a fall-off of exp(-r^2 / 49); the offset (5, 3) above
  // has r^2 = 34, giving exp(-34 / 49), about 0.50.
  EXPECT_NEAR(Kr00[C][C + 6] / Kr00[C][C], std::exp(-36.0 / 49.0), 1e-4);
  // Radially decreasing and rotation symmetric.
  for (int x = 1; x <= 20; ++x) {
    // Along the axis values never increase outwards, and they are equal on the column, on the row
    // and on the mirrored side.
    EXPECT_LE(Kr00[C][C + x], Kr00[C][C + x - 1]);
    EXPECT_DOUBLE_EQ(Kr00[C][C + x], Kr00[C + x][C]);
    EXPECT_DOUBLE_EQ(Kr00[C][C + x], Kr00[C][C - x]);
  }
}

TEST(ComplexKernels, FirstOrderPairIsOddWithOppositeSigns) {
  for (int r = 0; r < KERNEL_SIDE; ++r) {
    for (int c = 0; c < KERNEL_SIDE; ++c) {
      // Kr10 is odd in x and even in y, while Ki10 is odd in y and even in x.
      ASSERT_EQ(Kr10[r][c], -Kr10[r][40 - c]);
      ASSERT_EQ(Kr10[r][c], Kr10[40 - r][c]);
      ASSERT_EQ(Ki10[r][c], -Ki10[40 - r][c]);
      ASSERT_EQ(Ki10[r][c], Ki10[r][40 - c]);
      // The imaginary part is the real part turned by a quarter, negated.
      ASSERT_EQ(Ki10[r][c], -Kr10[c][r]);
    }
  }
  EXPECT_GT(Kr10[C][C + 5], 0.0);  // positive to the right
  EXPECT_LT(Ki10[C + 5][C], 0.0);  // negative below the centre
}

// Signs of K_mm along the radius to the right: one change per order.
struct RadialCase {
  const char *name;
  Kernel kernel;
  int changes;
  int firstSign;
};

class DiagonalKernelRadius : public ::testing::TestWithParam<RadialCase> {};

TEST_P(DiagonalKernelRadius, ChangesSignOncePerOrder) {
  const RadialCase &p = GetParam();
  int sign = 0, changes = 0, first = 0;
  for (int x = 0; x <= 20; ++x) {
    const double v = p.kernel[C][C + x];
    if (v == 0.0) continue;  // rounded away in the far tail
    const int s = v > 0 ? 1 : -1;
    if (first == 0) first = s;
    // A change is counted only between two non-zero samples, so zeros in the tail neither add nor
    // hide a change.
    if (sign != 0 && s != sign) ++changes;
    sign = s;
  }
  EXPECT_EQ(first, p.firstSign) << p.name;
  EXPECT_EQ(changes, p.changes) << p.name;
}

INSTANTIATE_TEST_SUITE_P(AllDiagonal, DiagonalKernelRadius,
                         ::testing::Values(RadialCase{"Kr00", Kr00, 0, 1},
                                           RadialCase{"Kr11", Kr11, 1, -1},
                                           RadialCase{"Kr22", Kr22, 2, 1},
                                           RadialCase{"Kr33", Kr33, 3, -1}),
                         [](const ::testing::TestParamInfo<RadialCase> &info) {
                           return std::string(info.param.name);
                         });

TEST(ComplexKernels, QuarterTurnMultipliesByThePhase) {
  // With z = x + i y, K_mn(i z) = i^(n - m) K_mn(z).
  for (const ComplexKernel &k : kComplexKernels) {
    std::complex<double> phase(1.0, 0.0);
    // (n - m) mod 4 kept non-negative: for K10, 0 - 1 = -1 gives 3 quarter turns, so the phase is
    // i^3 = -i.
    const int turns = ((k.n - k.m) % 4 + 4) % 4;
    for (int t = 0; t < turns; ++t) phase *= std::complex<double>(0.0, 1.0);
    for (int y = -20; y <= 20; ++y) {
      for (int x = -20; x <= 20; ++x) {
        // i z = -y + i x, so the turned value is read at column -y, row x.
        const std::complex<double> turned = valueAt(k, -y, x);
        const std::complex<double> expected = phase * valueAt(k, x, y);
        ASSERT_EQ(turned.real(), expected.real() + 0.0) << k.name << " " << x << "," << y;
        ASSERT_EQ(turned.imag(), expected.imag() + 0.0) << k.name << " " << x << "," << y;
      }
    }
  }
}

TEST(ComplexKernels, WindowedToTheDiscOfRadius20) {
  for (const ComplexKernel &k : kComplexKernels) {
    // The corner lies at radius 28.3, outside the disc, and must be exactly zero.
    EXPECT_EQ(k.re[0][0], 0.0) << k.name;
    EXPECT_EQ(k.re[C + 13][C + 16], 0.0) << k.name;  // radius 20.6
    // (20, 0) and (12, 16) both lie exactly at radius 20, so the disc includes its rim; the real
    // part alone may be zero there.
    EXPECT_NE(std::abs(valueAt(k, 20, 0)) + std::abs(valueAt(k, 12, 16)), 0.0) << k.name;
  }
}

TEST(ComplexKernels, SumMaskIsTheDiscWindowedGaussian) {
  EXPECT_DOUBLE_EQ(sumMask, 302.678749);
  double sum = 0.0;
  for (int y = -20; y <= 20; ++y)
    for (int x = -20; x <= 20; ++x)
      if (x * x + y * y <= 400) sum += std::exp(-(x * x + y * y) / (2.0 * 49.0));
  EXPECT_NEAR(sum, sumMask, 1e-6);
}

// ---- Generated sources -----------------------------------------------------

std::string readFile(const std::string &path) {
  // Binary mode keeps line endings byte for byte; a file that cannot be read gives an empty
  // string, which the check on the committed sources catches.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(GeneratedKernels, GeneratorReproducesTheCommittedSources) {
  // The generator, its output directory and the committed sources are found from the build's
  // TEST_BINARY_DIR and TEST_DATA_DIR.
  const std::string generator = std::string(TEST_BINARY_DIR) + "/tools/gen-kernels/gen-kernels";
  const std::string outDir = std::string(TEST_BINARY_DIR) + "/gen-kernels-check";
  const std::string sourceDir = std::string(TEST_DATA_DIR) + "/../../descriptors";
  ASSERT_EQ(std::system(("mkdir -p '" + outDir + "'").c_str()), 0);
  // The generator is run through the shell with the output directory as its only argument, and
  // must exit with 0.
  ASSERT_EQ(std::system(("'" + generator + "' '" + outDir + "'").c_str()), 0);
  for (const char *name : {"/steerableKernels.cpp", "/complexKernels.cpp"}) {
    const std::string committed = readFile(sourceDir + name);
    ASSERT_FALSE(committed.empty()) << name;
    // Each generated file must equal the committed one as a whole string.
    EXPECT_TRUE(readFile(outDir + name) == committed) << name << " differs from the generator";
  }
}

}  // namespace
