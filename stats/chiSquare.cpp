// The gamma function for integer and half-integer arguments, the chi-square
// density, its cumulative probability and its quantile on a grid of step 0.1.

#include <cmath>

#include "stats/stats.h"

namespace {

const float kStep = 0.1f;

// Regularised lower incomplete gamma function P(a, z) for 0 < a < 1 by its
// power series; beyond z = 50 it equals 1 to double precision.
double lowerGammaRatio(double a, double z) {
  if (z <= 0.0) return 0.0;
  if (z > 50.0) return 1.0;
  double term = 1.0 / a, sum = term;
  for (int n = 1; n < 1000 && term > sum * 1e-17; n++) {
    term *= z / (a + n);
    sum += term;
  }
  return std::fmin(1.0, sum * std::exp(a * std::log(z) - z - std::lgamma(a)));
}

// Grid end beyond which the sums are not pursued: far in the tail for every
// degree of freedom, and small enough for the float grid to keep advancing.
float gridLimit(float k) { return std::fmax(200.0f, 20.0f * k); }

}  // namespace

float gamma(float x) {
  float y = std::rint(2.0f * x) / 2.0f;
  if (!std::isfinite(y)) return y;
  if (y > 1000.0f) return INFINITY;  // far beyond the float range
  float result = 1.0f;
  if (y == std::trunc(y)) {
    int n = static_cast<int>(y);
    for (int k = 1; k <= n - 1; k++) result *= k;
    return result;
  }
  // Half-integer: gamma(y) = sqrt(pi) * 0.5 * 1.5 * ... * (y - 1).
  int n = static_cast<int>(std::floor(y));
  for (int k = 0; k <= n - 1; k++) result *= k + 0.5f;
  return result * std::sqrt(static_cast<float>(M_PI));
}

float chi2(float x, float k) {
  float factor = static_cast<float>(1.0 / (std::sqrt(std::pow(2.0, k)) * gamma(k / 2.0f)));
  return static_cast<float>(std::pow(x, (k - 2.0) / 2.0) * std::exp(-x / 2.0) * factor);
}

// Left Riemann sum of the density over the cells [t, t + 0.1) from 0 up to the
// cell that holds x. Below 2 degrees of freedom the density is unbounded at 0,
// so the exact mass of those same cells is returned instead.
float probChi2(float x, float k) {
  if (!(k > 0.0f)) return 0.0f;
  float limit = gridLimit(k);
  float t = 0.0f, s = 0.0f;
  while (x > t && t < limit) {
    if (k >= 2.0f) s += chi2(t, k);
    t += kStep;
  }
  if (k < 2.0f) return static_cast<float>(lowerGammaRatio(k / 2.0, t / 2.0));
  return s / 10.0f;
}

// First grid point at which the cumulative sum reaches p (the grid end when p
// is never reached).
float thresChi2(float p, float k) {
  if (!(k > 0.0f)) return 0.0f;
  float limit = gridLimit(k);
  float t = 0.0f, s = 0.0f;
  if (k >= 2.0f) {
    while (10.0f * p > s && t < limit) {
      s += chi2(t, k);
      t += kStep;
    }
  } else {
    while (p > lowerGammaRatio(k / 2.0, t / 2.0) && t < limit) t += kStep;
  }
  return t;
}
