// Summary statistics of a list of floats: mean, extremes, variance, sorting,
// median, quantile, histogram and rounding.

#include <algorithm>
#include <cmath>

#include "stats/stats.h"

float mean(std::vector<float> &v) {
  if (v.empty()) return 0.0f;
  long double s = 0.0L;
  for (float x : v) s += x;
  return static_cast<float>(s / v.size());
}

float max(std::vector<float> &v) {
  if (v.empty()) return 0.0f;
  float r = v[0];
  for (float x : v)
    if (x > r) r = x;
  return r;
}

float min(std::vector<float> &v) {
  if (v.empty()) return 0.0f;
  float r = v[0];
  for (float x : v)
    if (x < r) r = x;
  return r;
}

// Sample variance; a list of fewer than two values has none, 0 is returned.
float variance(std::vector<float> &v, float m) {
  if (v.size() < 2) return 0.0f;
  long double s = 0.0L;
  for (float x : v) {
    long double d = static_cast<long double>(x) - m;
    s += d * d;
  }
  return static_cast<float>(s / (v.size() - 1));
}

float stdev(std::vector<float> &v, float m) { return std::sqrt(variance(v, m)); }

// Ascending order as repeated extraction of the first smallest element would
// give it. Without NaN that is a stable sort; with NaN the extraction itself
// runs (quadratic), since NaN compares false with everything.
void sort(std::vector<float> &v) {
  bool hasNaN = std::any_of(v.begin(), v.end(), [](float x) { return std::isnan(x); });
  if (!hasNaN) {
    std::stable_sort(v.begin(), v.end());
    return;
  }
  std::vector<float> sorted;
  sorted.reserve(v.size());
  while (!v.empty()) {
    size_t best = 0;
    for (size_t j = 1; j < v.size(); j++)
      if (v[j] < v[best]) best = j;
    sorted.push_back(v[best]);
    v.erase(v.begin() + best);
  }
  v = sorted;
}

float median(std::vector<float> &v) {
  size_t n = v.size();
  if (n == 0) return 0.0f;
  if (n == 1) return v[0];
  std::vector<float> sorted(v);
  sort(sorted);
  float result = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0f;
  sorted.resize((n + 1) / 2);  // the smaller half is left in v
  v = sorted;
  return result;
}

float median2(std::vector<float> &v, float p) {
  if (v.empty()) return 0.0f;
  float b = v.size() * p;
  long last = static_cast<long>(v.size()) - 1;
  auto clampIndex = [last](float x) {
    if (!(x > 0.0f)) return 0L;
    if (x >= last) return last;
    return static_cast<long>(x);
  };
  long i = clampIndex(std::floor(b)), j = clampIndex(std::ceil(b));
  if (i == j) return v[i];
  return v[i] + (v[j] - v[i]) * (b - i);
}

std::vector<float> hist(std::vector<float> &v, float lo, float hi, int nbins) {
  std::vector<float> bins;
  if (nbins <= 0 || v.empty()) return bins;
  size_t n = v.size(), k = 0;
  float w = (hi - lo) / nbins;
  float e = lo + w;
  while (k < n && v[k] < lo) k++;
  while (k < n && v[k] < hi) {
    size_t count = 0;
    // When e can no longer grow (w too small against it) the last bin takes
    // every remaining element below hi, so the loop always ends.
    bool stuck = !(e + w > e);
    while (k < n && v[k] < hi && (stuck || v[k] < e)) {
      count++;
      k++;
    }
    bins.push_back(100.0f * count / n);
    e += w;
  }
  return bins;
}

float round(float x, int k) {
  float s = std::pow(10.0f, static_cast<float>(k));
  return std::rint(s * x) / s;
}
