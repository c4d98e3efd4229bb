/*
 * Builds two descriptors from a square patch: a half-resolution copy with its mean removed, and a
 * half-resolution map of gradient magnitudes. squarePlane copies the patch into a row-major plane,
 * halfResolution smooths it and keeps the odd pixels, and store writes the values into the record,
 * with non-finite ones as 0. A patch under 3 pixels a side gets a one-value record and -1.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "ImageContent/imageContent.h"
#include "descriptors/descriptors.h"
#include "features/corner.h"

namespace {

// Side of the half-resolution patch of a patch of side n.
int halfSide(int n) { return (n - 1) / 2; }

// The plane (row-major, side n) smoothed by [1 2 1] / 4 in both directions
// and sampled at its odd pixels.
std::vector<float> halfResolution(const std::vector<float> &plane, int n) {
  const int h = halfSide(n);
  std::vector<float> out((size_t)h * h);
  // With n = 41, h = 20: centres 1..39, whose neighbours reach at most 2h <= n - 1, so no read
  // leaves the plane.
  for (int k = 0; k < h; k++)
    for (int j = 0; j < h; j++) {
      const int y = 2 * k + 1, x = 2 * j + 1;
      float sum = 0;
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++)
          sum += (dy ? 1.0f : 2.0f) * (dx ? 1.0f : 2.0f) * plane[(size_t)(y + dy) * n + x + dx];
      // The weights sum to 16: 4 for the centre, 2 for each edge neighbour and 1 for each corner.
      out[(size_t)k * h + j] = sum / 16;
    }
  return out;
}

// A square patch as a row-major plane; false when it is too small for one
// half-resolution pixel.
bool squarePlane(ImageContent *patch, std::vector<float> &plane, int &n) {
  if (!patch || !patch->fel) return false;
  // A non-square patch is cut to the top-left square of its shorter side.
  n = (int)std::min(patch->x(), patch->y());
  if (n < 3) return false;
  plane.resize((size_t)n * n);
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) plane[(size_t)y * n + x] = patch->fel[y][x];
  return true;
}

void store(const std::vector<float> &values, CornerDescriptor *record) {
  record->allocVec((int)values.size());
  for (size_t i = 0; i < values.size(); i++)
    record->vec[i] = std::isfinite(values[i]) ? values[i] : 0;
}

}  // namespace

int computePatchHalfZeroMean(ImageContent *patch, CornerDescriptor *record) {
  std::vector<float> plane;
  int n = 0;
  if (!squarePlane(patch, plane, n)) {
    record->allocVec(1);
    return -1;
  }
  std::vector<float> half = halfResolution(plane, n);
  double mean = 0;
  for (float v : half) mean += v;
  // Accumulated in double; h >= 1 because n >= 3, so the division is never by zero.
  mean /= (double)half.size();
  for (float &v : half) v = (float)(v - mean);
  store(half, record);
  return 0;
}

int computePatchHalfGradient(ImageContent *patch, CornerDescriptor *record) {
  std::vector<float> plane;
  int n = 0;
  if (!squarePlane(patch, plane, n)) {
    record->allocVec(1);
    return -1;
  }
  std::vector<float> magnitude(plane.size());
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      // At the border the difference is one-sided and divided by 1; inside it spans two pixels and
      // is divided by 2.
      const int xl = std::max(x - 1, 0), xr = std::min(x + 1, n - 1);
      const int yu = std::max(y - 1, 0), yd = std::min(y + 1, n - 1);
      const float gx = (plane[(size_t)y * n + xr] - plane[(size_t)y * n + xl]) / (float)(xr - xl);
      const float gy = (plane[(size_t)yd * n + x] - plane[(size_t)yu * n + x]) / (float)(yd - yu);
      magnitude[(size_t)y * n + x] = std::sqrt(gx * gx + gy * gy);
    }
  store(halfResolution(magnitude, n), record);
  return 0;
}
