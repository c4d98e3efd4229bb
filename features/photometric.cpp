#include "features/photometric.h"

#include <algorithm>
#include <cmath>

#include "ImageContent/imageContent.h"
#include "ImageContent/vectorPaths.h"
#include "features/patchMask.h"
#include "features/photometric_avx2.h"

namespace {

// A spread at the level of the rounding of the mean is no contrast: a
// constant patch would otherwise be stretched from its rounding noise.
bool hasSpread(double sd, double mean) {
  return std::isfinite(sd) && sd > 1e-4 * (std::fabs(mean) + 1);
}

}  // namespace

void normalize(ImageContent *patch, int, int, float) {
  if (patch == nullptr || patch->size() == 0) return;
  // Statistics over the pixels that the patch and the mask share.
  const int h = std::min((int)patch->y(), patch_mask ? (int)patch_mask->y() : 0);
  const int w = std::min((int)patch->x(), patch_mask ? (int)patch_mask->x() : 0);
  double sum = 0;
  long count = 0;
  // The sum in row order, or in any order where every partial sum is exact.
  if (!(h > 0 && w > 0 && vectorPathsEnabled() &&
        exactMaskedSumAvx2(patch->fel, patch_mask->fel, h, w, sum, count))) {
    for (int r = 0; r < h; r++)
      for (int c = 0; c < w; c++)
        if (patch_mask->fel[r][c] > 0) {
          sum += patch->fel[r][c];
          count++;
        }
  }
  double sd = 0, mean = 0;
  if (count > 0) {
    mean = sum / count;
    double var = 0;
    for (int r = 0; r < h; r++)
      for (int c = 0; c < w; c++)
        if (patch_mask->fel[r][c] > 0) {
          const double d = mean - patch->fel[r][c];
          var += d * d;
        }
    sd = std::sqrt(var / count);
  }
  const uint n = patch->size();
  float *p = patch->fel[0];
  if (!hasSpread(sd, mean)) {
    // No contrast to stretch: the patch becomes the neutral grey.
    std::fill(p, p + n, 128.0f);
    return;
  }
  const double gain = 50 / sd;
  uint i = 0;
  if (vectorPathsEnabled()) i = (uint)stretchPixelsAvx2(p, (long)n, gain, mean);
  for (; i < n; i++) {
    const double v = gain * (p[i] - mean) + 128;
    p[i] = (float)std::min(255.0, std::max(0.0, v));
  }
}

void normalize1(ImageContent *patch, int x, int y, float r) {
  if (patch == nullptr || patch->size() == 0 || !std::isfinite(r)) return;
  const int w = (int)patch->x(), hgt = (int)patch->y();
  // Offsets -half..half around (x, y), limited to the patch.
  auto rowFrom = [&](int half) { return std::max(-half, -y); };
  auto rowTo = [&](int half) { return std::min(half, hgt - 1 - y); };
  auto colFrom = [&](int half) { return std::max(-half, -x); };
  auto colTo = [&](int half) { return std::min(half, w - 1 - x); };
  if (r > 4.0f * (w + hgt)) r = 4.0f * (w + hgt);  // keeps the half-sizes in int range

  // Gaussian-weighted mean over the square of half-size ceil(r/2).
  const int h = (int)std::ceil(r / 2);
  float wsum = 0, vsum = 0;
  for (int i = rowFrom(h); i <= rowTo(h); i++)
    for (int k = colFrom(h); k <= colTo(h); k++) {
      const float wgt = h > 0 ? (float)std::exp(-(i * i + k * k) / (0.25 * h * h)) : 1.0f;
      wsum += wgt;
      vsum += wgt * patch->fel[y + i][x + k];
    }
  const float mean = wsum > 0 ? vsum / wsum : 0;

  // Spread over the disc of radius ceil(0.8 r).
  const int e = (int)std::ceil(0.8 * r);
  double var = 0;
  long count = 0;
  for (int i = rowFrom(e); i <= rowTo(e); i++)
    for (int k = colFrom(e); k <= colTo(e); k++) {
      if ((long)i * i + (long)k * k >= (long)e * e) continue;
      const double d = mean - patch->fel[y + i][x + k];
      var += d * d;
      count++;
    }
  const double sd = count > 0 ? std::sqrt(var / count) : 0;

  const int t = (int)r;
  for (int i = rowFrom(t); i <= rowTo(t); i++)
    for (int k = colFrom(t); k <= colTo(t); k++) {
      float &v = patch->fel[y + i][x + k];
      v = hasSpread(sd, mean) ? (float)(100 / sd * (v - mean) + 128) : 128.0f;
    }
}
