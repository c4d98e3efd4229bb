// The vector sums of the steerable filters give the extended-precision
// steps bit for bit: steps landing on, next to and far from float midpoints,
// sums cancelling huge products, zeros of both signs, subnormal, huge and
// non-finite operands, the float overflow threshold, long chains of
// patch-like values, and the descriptors of real patches with the vector
// paths forbidden and allowed.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "ImageContent/vectorPaths.h"
#include "descriptors/descriptors.h"
#include "descriptors/rawStages.h"
#include "descriptors/steerableSums_avx2.h"
#include "features/corner.h"
#include "tests/support/scalarAndVector.h"
#include "tests/support/synthetic.h"

namespace {

uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Runs count pixels over sixteen lanes from the given sums both ways and
// expects the same bits in every lane. Returns the lane steps redone.
long expectExtendedSums(const std::vector<float> &values, const std::vector<double> &weights,
                        const float (&start)[kSteerableLanes]) {
  const int count = (int)values.size();
  float expected[kSteerableLanes], got[kSteerableLanes];
  for (int u = 0; u < kSteerableLanes; ++u) {
    expected[u] = start[u];
    got[u] = start[u];
  }
  for (int i = 0; i < count; ++i)
    for (int u = 0; u < kSteerableLanes; ++u)
      expected[u] = extendedStep(expected[u], values[i], weights[(size_t)i * kSteerableLanes + u]);
  // Each lane's largest weight magnitude (NaN when a weight is NaN).
  double largest[kSteerableLanes] = {};
  for (int i = 0; i < count; ++i)
    for (int u = 0; u < kSteerableLanes; ++u) {
      const double k = std::fabs(weights[(size_t)i * kSteerableLanes + u]);
      if (!(k <= largest[u])) largest[u] = k;
    }
  const long redone = steerableSumsAvx2(values.data(), weights.data(), largest, count, got);
  for (int u = 0; u < kSteerableLanes; ++u)
    EXPECT_EQ(bitsOf(expected[u]), bitsOf(got[u]))
        << "lane " << u << " from " << start[u] << ": expected " << expected[u] << ", got "
        << got[u] << " (value " << values[0] << ", first weight "
        << weights[(size_t)u] << ")";
  return redone;
}

class SteerableSums : public testing::Test {
 protected:
  void SetUp() override {
    setVectorPaths(true);
    if (!steerableSumsVectorReady()) GTEST_SKIP() << "no AVX2 and FMA on this processor";
  }
  std::mt19937_64 random_{20261216};

  double uniform(double lo, double hi) {
    return lo + (hi - lo) * (double)(random_() >> 11) * 0x1p-53;
  }
  int anyOf(int n) { return (int)(random_() % (uint64_t)n); }
};

// One step per lane, every lane from its own sum, towards a float midpoint
// M = halfway between a float a and the next: the weight is (M - s) / v
// moved by -3 .. +4 units in its last place, so that the exact sum falls on
// M or within the extended format's last bits of it, or moved far enough
// that most of those steps are clear of every midpoint.
TEST_F(SteerableSums, StepsOnAndNextToFloatMidpoints) {
  long redone = 0, lanes = 0;
  for (int round = 0; round < 4000; ++round) {
    // Pixel values: powers of two (exact products), small odd integers and
    // any float of a few binades.
    float v;
    switch (round % 3) {
      case 0: v = std::ldexp(1.0f, anyOf(40) - 20) * (anyOf(2) ? 1 : -1); break;
      case 1: v = (float)(2 * anyOf(50) + 1) * (anyOf(2) ? 1 : -1); break;
      default: v = (float)uniform(-8, 8); break;
    }
    if (v == 0) v = 1;
    float start[kSteerableLanes];
    std::vector<double> weights(kSteerableLanes);
    // The sum and the midpoint's float: near each other, or the sum much
    // larger (the product cancels most of it), or much smaller.
    const int scale = anyOf(60) - 30;
    const float s = (float)std::ldexp(uniform(-1, 1), scale);
    const int spread = (round / 3) % 4 == 0 ? anyOf(40) - 20 : anyOf(6) - 3;
    const float a = (float)std::ldexp(uniform(-1, 1), scale + spread);
    const double next = (double)std::nextafter(a, a < 0 ? -INFINITY : INFINITY);
    const double midpoint = ((double)a + next) / 2;
    const double k0 = (midpoint - (double)s) / (double)v;
    // Half the lanes within a few units of k0, the other half 2^18 to
    // 2^21 units away.
    for (int u = 0; u < kSteerableLanes; ++u) {
      start[u] = s;
      const int64_t far = (int64_t)(u - 6) * (int64_t(1) << 18);
      const int64_t steps = u < 8 ? u - 3 : (u % 2 ? far : -far);
      int64_t bits;
      std::memcpy(&bits, &k0, sizeof bits);
      bits += steps;
      std::memcpy(&weights[(size_t)u], &bits, sizeof bits);
    }
    redone += expectExtendedSums({v}, weights, start);
    lanes += kSteerableLanes;
    if (HasFailure()) return;
  }
  // The fallback was exercised, and it is not taken everywhere.
  EXPECT_GT(redone, lanes / 10);
  EXPECT_LT(redone, lanes);
}

// Steps where a sum nearly cancels the product (the sum 2^10 to 2^24 times
// the result) and rounding the exact result once gives another float than
// the extended step: there the extended product's own rounding, up to 2^-64
// of the product, decides. Found among random steps of that kind by
// comparing the extended step with a single rounding of the fused
// multiply-add; all of them run through the vector sums.
TEST_F(SteerableSums, CancellingStepsWhereTheProductsRoundingDecides) {
  std::vector<float> caseSums;
  std::vector<double> caseWeights;
  std::vector<float> caseValues;
  for (long trial = 0; trial < 4000000 && caseSums.size() < 96; ++trial) {
    const float v = (float)uniform(1, 2) * (trial % 2 ? 1 : -1);
    const double k = std::ldexp(uniform(-1, 1), anyOf(10) - 5);
    // The sum: the product's negation rounded to float and moved by a few
    // of its last places, so the result is 2^-24 to 2^-10 of it.
    float s = -(float)((double)v * k);
    for (int j = anyOf(9) - 4; j != 0; j += j > 0 ? -1 : 1)
      s = std::nextafter(s, j > 0 ? INFINITY : -INFINITY);
    if (extendedStep(s, v, k) != (float)std::fma((double)v, k, (double)s)) {
      caseSums.push_back(s);
      caseValues.push_back(v);
      caseWeights.push_back(k);
    }
  }
  ASSERT_GE(caseSums.size(), 32u);
  // One case a lane, the same value in every lane of a step: each case is
  // run in lane 0 with fifteen copies of it scaled by powers of two.
  for (size_t c = 0; c < caseSums.size(); ++c) {
    float start[kSteerableLanes];
    std::vector<double> w(kSteerableLanes);
    for (int u = 0; u < kSteerableLanes; ++u) {
      const int shift = u < 8 ? u : -u;
      start[u] = std::ldexp(caseSums[c], shift);
      w[(size_t)u] = std::ldexp(caseWeights[c], shift);
    }
    const long redone = expectExtendedSums({caseValues[c]}, w, start);
    EXPECT_EQ(redone, kSteerableLanes);
  }
}

// Sums, pixel values and weights taken from zeros of both signs, subnormal
// floats and doubles, the extremes of both formats, infinities and NaN, in
// every combination, one step and then a few more.
TEST_F(SteerableSums, SpecialOperandsInEveryCombination) {
  const float inf = INFINITY, nan = std::numeric_limits<float>::quiet_NaN();
  const float sums[] = {0.0f, -0.0f, 1e-45f, -1e-40f, 1e-38f, 1.0f, -3.5f,
                        FLT_MAX, -FLT_MAX, inf, -inf, nan, 0x1p-125f, 0x1p127f};
  const float values[] = {0.0f, -0.0f, 1e-45f, 1e-40f, 1.0f, -3.0f, 0.7f,
                          FLT_MAX, -FLT_MAX, inf, -inf, nan};
  const double weights[] = {0.0, -0.0, 4.9e-324, -1e-310, 1e-300, 1e300, -DBL_MAX, DBL_MAX,
                            1.0, -1.0, 0x1p-24, 0x1p103, -0x1p103, 0x1.0000000000001p103,
                            0x1.fffffffffffffp102, 1e-30, (double)INFINITY, -(double)INFINITY,
                            std::numeric_limits<double>::quiet_NaN(), 0.1};
  std::vector<std::pair<float, double>> cases;
  for (float s : sums)
    for (double k : weights) cases.push_back({s, k});
  for (float v : values)
    for (size_t first = 0; first < cases.size(); first += kSteerableLanes) {
      float start[kSteerableLanes];
      std::vector<double> w(kSteerableLanes * 3);
      for (int u = 0; u < kSteerableLanes; ++u) {
        const auto &c = cases[(first + u) % cases.size()];
        start[u] = c.first;
        // The same weight again, then its negation: a chain through the
        // special values and back.
        w[(size_t)u] = c.second;
        w[(size_t)(kSteerableLanes + u)] = c.second;
        w[(size_t)(2 * kSteerableLanes + u)] = -c.second;
      }
      std::vector<double> one(w.begin(), w.begin() + kSteerableLanes);
      expectExtendedSums({v}, one, start);
      expectExtendedSums({v, v, v}, w, start);
      expectExtendedSums({v, 0.5f, -v}, w, start);
      if (HasFailure()) return;
    }
}

// Sums beside the float overflow threshold (halfway between the largest
// float and 2^128) and the smallest normal float, reached by products of
// various pixel values.
TEST_F(SteerableSums, StepsBesideTheEndsOfTheFloatRange) {
  const double threshold = (double)FLT_MAX + 0x1p103;
  for (float v : {1.0f, 3.0f, -0.75f, 1e-20f, 7e25f}) {
    for (float s : {FLT_MAX, -FLT_MAX, 0x1.fffffcp127f, 0x1p-126f, -0x1p-125f, 0.0f}) {
      float start[kSteerableLanes];
      std::vector<double> w(kSteerableLanes);
      const double target = s < 0 ? -threshold : threshold;
      const double towards = std::abs(s) < 1 ? (s < 0 ? -0x1.8p-126 : 0x1.8p-126) : target;
      double k = (towards - (double)s) / (double)v;
      for (int u = 0; u < kSteerableLanes; ++u) {
        start[u] = s;
        w[(size_t)u] = k;
        k = std::nextafter(k, u % 2 ? INFINITY : -INFINITY);
        if (u % 4 == 3) k = k * (1 + 0x1p-40);
      }
      expectExtendedSums({v}, w, start);
    }
  }
}

// Long chains of values and weights like a normalised patch's and the
// derivative kernels', from zero sums: the result is the same, and almost
// every step takes the vector way.
TEST_F(SteerableSums, PatchLikeChainsRarelyFallBack) {
  long redone = 0, steps = 0;
  for (int chain = 0; chain < 40; ++chain) {
    const int count = 961;
    std::vector<float> values((size_t)count);
    std::vector<double> weights((size_t)count * kSteerableLanes);
    for (auto &v : values) v = (float)uniform(-3, 3);
    // Every few pixels a zero value, as masked parts of a patch have.
    for (int i = 0; i < count; i += 7) values[(size_t)i] = chain % 2 ? 0.0f : -0.0f;
    for (size_t i = 0; i < weights.size(); ++i)
      weights[i] = (i % kSteerableLanes) >= 14 ? 0.0 : std::ldexp(uniform(-1, 1), -anyOf(20));
    // Fourteen sums from zero, the two spare lanes at 1 (as the descriptor
    // runs them).
    float start[kSteerableLanes] = {};
    start[14] = start[15] = 1.0f;
    redone += expectExtendedSums(values, weights, start);
    steps += (long)count * 14;
    if (HasFailure()) return;
  }
  EXPECT_LT(redone, steps / 100);
}

// The fourteen responses and the invariants of real patches, of sizes under
// and beyond the kernels, also with odd values written over a few pixels.
TEST(SteerableVectorPath, DescriptorsMatchTheScalarSums) {
  synthetic::Image photo = synthetic::loadGrey("building_800x600.png");
  ASSERT_TRUE(ImageContent::isGreyFloat(photo.get()));
  scalar_and_vector::expectSameBytes([&] {
    scalar_and_vector::Bytes run;
    for (int side : {31, 41, 21, 30, 45, 7})
      for (float x : {120.5f, 400.0f, 650.25f})
        for (bool spoilt : {false, true}) {
          ImageContent patch(side, side);
          patch.interpolate(photo.get(), x, 0.4f * x + 90, 1.3f, 0.2f, -0.1f, 0.8f);
          if (spoilt) {
            const float odd[] = {NAN, INFINITY, 1e-42f, -1e38f, 0.0f, -0.0f};
            for (int i = 0; i < 6; ++i) patch.fel[side / 2 - 3 + i][side / 2 + 2 - i] = odd[i];
          }
          CornerDescriptor steerable, invariants;
          computeSteerableFilters(&patch, &steerable);
          computeDiffInvariants(&patch, &invariants);
          scalar_and_vector::append(run, steerable.vec, steerable.size * sizeof(float));
          scalar_and_vector::append(run, invariants.vec, invariants.size * sizeof(float));
        }
    return run;
  });
}

}  // namespace
