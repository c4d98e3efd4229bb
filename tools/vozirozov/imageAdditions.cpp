#include "imageAdditions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ImageContent/imageContent.h"
#include "ImageContent/vectorPaths.h"
#include "gauss_iir/fixed_kernels.h"
#include "imageAdditions_avx2.h"

namespace {

// floor(v) as an int, kept within lo - 1 .. hi + 1 so that huge or
// non-finite positions clamp to the border instead of overflowing.
int clampedFloor(double v, int lo, int hi) {
  if (!(v >= lo - 1)) return lo - 1;  // NaN lands here too
  if (v > hi + 1) return hi + 1;
  return (int)std::floor(v);
}

// One clamped sample at (u, v) of a source with last column F and last row G.
inline float sampleClamped(float **s, int F, int G, float u, float v) {
  // Inside, truncation is the floor: no floor call on the common path.
  if (u >= 0 && u < F && v >= 0 && v < G) {
    const int c = (int)u, r = (int)v;
    const float du = u - c, dv = v - r;
    return (1 - dv) * ((1 - du) * s[r][c] + du * s[r][c + 1]) +
           dv * ((1 - du) * s[r + 1][c] + du * s[r + 1][c + 1]);
  }
  const int c = clampedFloor(u, 0, F), r = clampedFloor(v, 0, G);
  return s[std::clamp(r, 0, G)][std::clamp(c, 0, F)];
}

}  // namespace

void interpolateClamped(ImageContent *dst, ImageContent *src, float x, float y, float a11,
                        float a12, float a21, float a22) {
  if (!ImageContent::isGreyFloat(dst) || !ImageContent::isGreyFloat(src)) return;
  const int W = (int)dst->x(), H = (int)dst->y();
  const int hx = W / 2 - (W % 2 == 0 ? 1 : 0), hy = H / 2 - (H % 2 == 0 ? 1 : 0);
  const int F = (int)src->x() - 1, G = (int)src->y() - 1;
  float **s = src->fel;
  // x + a11 i and y + a21 i are the same on every row; adding the row terms
  // afterwards keeps the scalar evaluation order (x + a11 i) + a12 j.
  // Padded to whole groups of eight for the vector row, repeating the last
  // column's position so the padding is inside whenever that column is.
  const int padded = (W + 7) / 8 * 8;
  std::vector<float> colU(padded), colV(padded);
  for (int col = 0; col < W; col++) {
    colU[col] = x + a11 * (col - hx);
    colV[col] = y + a21 * (col - hx);
  }
  for (int col = W; col < padded && W > 0; col++) {
    colU[col] = colU[W - 1];
    colV[col] = colV[W - 1];
  }
  // The vector path indexes the source plane with 32-bit offsets.
  const bool vector = vectorPathsEnabled() && (double)src->x() * src->y() < 2e9;
  for (int row = 0; row < H; row++) {
    const int j = row - hy;
    const float rowU = a12 * j, rowV = a22 * j;
    float *out = dst->fel[row];
    // The vector row stops at a group of eight with a lane outside; that
    // group is sampled here and the vector row goes on after it, so a region
    // crossing the border keeps the vector path for its inside part.
    int col = 0;
    while (col < W) {
      if (vector)
        col += sampleClampedRowAvx2(s[0], (int)src->x(), colU.data() + col, colV.data() + col,
                                    rowU, rowV, (float)F, (float)G, out + col, W - col);
      const int stop = vector ? std::min(col + 8, W) : W;
      for (; col < stop; col++)
        out[col] = sampleClamped(s, F, G, colU[col] + rowU, colV[col] + rowV);
    }
  }
}

void interpolateClamped(ImageContent *dst, ImageContent *src, float x, float y, float sx,
                        float sy, float angleDegrees) {
  const float p = (float)(angleDegrees * 6.283185307179586 / 360.0);
  interpolateClamped(dst, src, x, y, std::cos(p) / sx, std::sin(p) / sy, -std::sin(p) / sx,
                     std::cos(p) / sy);
}

void normalizeMinMax(ImageContent *image) {
  if (!image || image->size() == 0) return;
  const uint n = image->size();
  if (image->getType() == ImageContent::kGreyFloats && image->fel) {
    float *p = image->fel[0];
    float lo = *std::min_element(p, p + n), hi = *std::max_element(p, p + n);
    const float factor = hi > lo ? 255.0f / (hi - lo) : 0.0f;
    for (uint i = 0; i < n; i++) p[i] = factor * (p[i] - lo);
  } else if (image->getType() == ImageContent::kGreyBytes && image->bel) {
    unsigned char *p = image->bel[0];
    int lo = *std::min_element(p, p + n), hi = *std::max_element(p, p + n);
    const float factor = hi > lo ? 255.0f / (float)(hi - lo) : 0.0f;
    for (uint i = 0; i < n; i++) p[i] = (unsigned char)(int)(factor * (float)(p[i] - lo));
  }
}

bool GradOriImages_xy(ImageContent *dx, ImageContent *dy, ImageContent *magnitude,
                      ImageContent *orientation) {
  for (const ImageContent *other : {dy, magnitude, orientation})
    if (!ImageContent::sameSizeGreyFloat(dx, other)) return false;
  const float *gx = dx->fel[0], *gy = dy->fel[0];
  float *m = magnitude->fel[0], *o = orientation->fel[0];
  for (uint i = 0; i < dx->size(); i++) {
    const float a = gx[i], b = gy[i];  // read first: an output may be an input
    m[i] = std::sqrt(a * a + b * b);
    o[i] = std::atan2(b, a);
  }
  return true;
}

bool GradOriImages_d6(ImageContent *image, ImageContent *dx, ImageContent *dy,
                      ImageContent *magnitude, ImageContent *orientation) {
  for (const ImageContent *output : {dx, dy, magnitude, orientation})
    if (!ImageContent::sameSizeGreyFloat(image, output)) return false;
  dX6(image, dx);
  dY6(image, dy);
  return GradOriImages_xy(dx, dy, magnitude, orientation);
}

bool GradOriImages3(ImageContent *image, ImageContent *first, ImageContent *second) {
  if (!ImageContent::sameSizeGreyFloat(image, first) ||
      !ImageContent::sameSizeGreyFloat(image, second))
    return false;
  dX2(image, first);
  dY2(image, second);
  return GradOriImages_xy(first, second, first, second);
}

float distEucBounded(const float *a, const float *b, int n, float bound) {
  float s = 0;
  int i = 0;
  for (const int checkpoint : {10, 25}) {
    for (; i < std::min(checkpoint, n); i++) s += (a[i] - b[i]) * (a[i] - b[i]);
    if (i == n) return s;
    if (s > bound) return s;
  }
  for (; i < n; i++) s += (a[i] - b[i]) * (a[i] - b[i]);
  return s;
}
