// Distances between descriptors and the Gaussian density of a vector.

#include <cmath>

#include "ImageContent/report.h"
#include "matrix/matrix.h"
#include "stats/stats.h"

namespace {

const double kPi = 3.141592653589793;

// Weight of an angle pair: 1 for equal angles, 0 for opposite ones. Angles
// outside [0, 2 pi) give a weight outside [0, 1], which is reported.
float angleWeight(float a, float b) {
  float d = std::fabs(a - b);
  if (d >= kPi) d = static_cast<float>(6.2831853072 - d);
  float c = 1.0f - static_cast<float>(d / kPi);
  if (c > 1.0f || c < 0.0f) reportOut() << std::endl << "angle error in distCSift" << std::endl;
  return c;
}

}  // namespace

float distEuc(float *a, float *b, int n) {
  long double s = 0.0L;
  for (int i = 0; i < n; i++) {
    long double d = static_cast<long double>(a[i]) - b[i];
    s += d * d;
  }
  return static_cast<float>(s);
}

// Pairs (magnitude, angle); a trailing unpaired value is ignored.
float distCSift(float *a, float *b, int n) {
  float s = 0.0f;
  for (int i = 0; i + 1 < n; i += 2) {
    float x = a[i], y = b[i];
    float c = angleWeight(a[i + 1], b[i + 1]);
    float term = ((x - c * y) * (x - c * y) + (c * x - y) * (c * x - y)) / (1.0f + c * c);
    s += term;
  }
  return s;
}

float distCSift1(float *a, float *b, int n) {
  float s = 0.0f;
  for (int i = 0; i + 1 < n; i += 2) {
    float x = a[i], y = b[i];
    float c = angleWeight(a[i + 1], b[i + 1]);
    s += c > 0.8f ? (x - y) * (x - y) : x * x + y * y;
  }
  return s;
}

float distHistogram(float *a, float *b, int n) {
  long double s = 0.0L;
  for (int i = 0; i < n; i++) s += std::trunc(std::fabs(static_cast<long double>(a[i]) - b[i]));
  return static_cast<float>(s);
}

float distChi(float *a, float *b, int n) {
  long double s = 0.0L;
  for (int i = 0; i < n; i++) {
    long double sum = static_cast<long double>(a[i]) + b[i];
    long double denominator = sum * sum;
    if (denominator == 0.0L) continue;
    long double d = static_cast<long double>(a[i]) - b[i];
    s += d * d / denominator;
  }
  return static_cast<float>(s);
}

float distMahalanobis(float *x, float *mu, Matrix *icov) {
  int d = icov->ncols;
  float s = 0.0f;
  for (int i = 0; i < d; i++) {
    float di = x[i] - mu[i];
    for (int j = 0; j < d; j++) {
      float dj = x[j] - mu[j];
      s = static_cast<float>(s + di * (*icov)(i + 1, j + 1) * dj);
    }
  }
  return s;
}

// A covariance without positive determinant has no density: 0 instead of NaN.
float densityMahalanobis(float *x, float *mu, Matrix *cov) {
  int d = cov->ncols;
  double det = cov->determinant();
  if (!(det > 0.0) || !std::isfinite(det)) return 0.0f;
  Matrix inverse = cov->inverse();
  float D = distMahalanobis(x, mu, &inverse);
  double density = std::exp(-D / 2.0) / std::sqrt(std::pow(6.283185307179586, d) * det);
  return std::isfinite(density) ? static_cast<float>(density) : 0.0f;
}
