#include <cmath>

#include <gtest/gtest.h>

#include "stats/stats.h"

TEST(ChiSquare, GammaOnIntegersAndHalfIntegers) {
  const float sqrtPi = std::sqrt(static_cast<float>(M_PI));
  EXPECT_FLOAT_EQ(gamma(5.0f), 24);
  EXPECT_FLOAT_EQ(gamma(1.0f), 1);
  EXPECT_FLOAT_EQ(gamma(2.5f), 0.75f * sqrtPi);
  EXPECT_FLOAT_EQ(gamma(2.3f), gamma(2.5f));
  EXPECT_FLOAT_EQ(gamma(1.5f), 0.5f * sqrtPi);
  EXPECT_FLOAT_EQ(gamma(0.5f), sqrtPi);
}

TEST(ChiSquare, Density) {
  for (float x : {0.0f, 0.5f, 3.0f})
    EXPECT_FLOAT_EQ(chi2(x, 2), std::exp(-x / 2) / 2);
  EXPECT_NEAR(chi2(1, 1), std::exp(-0.5) / std::sqrt(2 * M_PI), 1e-7);
}

TEST(ChiSquare, CumulativeProbabilityOnTheGrid) {
  // Left Riemann sum with step 0.1 over the cells up to the one holding x.
  float s = 0, t = 0;
  while (3.84f > t) {
    s += chi2(t, 3);
    t += 0.1f;
  }
  EXPECT_FLOAT_EQ(probChi2(3.84f, 3), s / 10);
  EXPECT_NEAR(probChi2(3.84f, 2), 1 - std::exp(-3.9 / 2), 0.03);
  EXPECT_EQ(probChi2(0, 4), 0);
}

TEST(ChiSquare, OneDegreeOfFreedomIsFiniteAndCorrect) {
  // Exact mass of the cells up to the grid point that covers x.
  EXPECT_NEAR(probChi2(3.84f, 1), std::erf(std::sqrt(3.9 / 2)), 1e-5);
  EXPECT_NEAR(probChi2(1.0f, 1), std::erf(std::sqrt(1.0 / 2)), 1e-5);
  EXPECT_TRUE(std::isfinite(probChi2(0.05f, 1)));
  EXPECT_NEAR(thresChi2(0.95f, 1), 3.9f, 1e-4);
}

TEST(ChiSquare, Threshold) {
  EXPECT_EQ(thresChi2(0, 3), 0);
  float t = thresChi2(0.9f, 2);
  EXPECT_GE(probChi2(t - 0.05f, 2), 0.9f - 1e-6f);
  EXPECT_LT(probChi2(t - 0.15f, 2), 0.9f);
  // A probability that is never reached ends at the grid limit.
  EXPECT_TRUE(std::isfinite(thresChi2(2.0f, 3)));
  EXPECT_TRUE(std::isfinite(probChi2(1e9f, 3)));
}
