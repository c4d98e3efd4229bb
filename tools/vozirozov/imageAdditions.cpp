#include "imageAdditions.h"

#include <algorithm>
#include <cmath>

#include "ImageContent/imageContent.h"
#include "gauss_iir/fixed_kernels.h"

namespace {

bool isGreyFloat(const ImageContent *image) {
  return image && image->getType() == 2 && image->fel && image->size() > 0;
}

bool sameGreyFloatSize(const ImageContent *a, const ImageContent *b) {
  return isGreyFloat(a) && isGreyFloat(b) && a->x() == b->x() && a->y() == b->y();
}

// floor(v) as an int, kept within lo - 1 .. hi + 1 so that huge or
// non-finite positions clamp to the border instead of overflowing.
int clampedFloor(double v, int lo, int hi) {
  if (!(v >= lo - 1)) return lo - 1;  // NaN lands here too
  if (v > hi + 1) return hi + 1;
  return (int)std::floor(v);
}

}  // namespace

void interpolateClamped(ImageContent *dst, ImageContent *src, float x, float y, float a11,
                        float a12, float a21, float a22) {
  if (!isGreyFloat(dst) || !isGreyFloat(src)) return;
  const int W = (int)dst->x(), H = (int)dst->y();
  const int hx = W / 2 - (W % 2 == 0 ? 1 : 0), hy = H / 2 - (H % 2 == 0 ? 1 : 0);
  const int F = (int)src->x() - 1, G = (int)src->y() - 1;
  float **s = src->fel;
  for (int row = 0; row < H; row++) {
    const int j = row - hy;
    float *out = dst->fel[row];
    for (int col = 0; col < W; col++) {
      const int i = col - hx;
      const float u = x + a11 * i + a12 * j, v = y + a21 * i + a22 * j;
      float value;
      // Inside, truncation is the floor: no floor call on the common path.
      if (u >= 0 && u < F && v >= 0 && v < G) {
        const int c = (int)u, r = (int)v;
        const float du = u - c, dv = v - r;
        value = (1 - dv) * ((1 - du) * s[r][c] + du * s[r][c + 1]) +
                dv * ((1 - du) * s[r + 1][c] + du * s[r + 1][c + 1]);
      } else {
        const int c = clampedFloor(u, 0, F), r = clampedFloor(v, 0, G);
        value = s[std::clamp(r, 0, G)][std::clamp(c, 0, F)];
      }
      out[col] = value;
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
  if (image->getType() == 2 && image->fel) {
    float *p = image->fel[0];
    float lo = *std::min_element(p, p + n), hi = *std::max_element(p, p + n);
    const float factor = hi > lo ? 255.0f / (hi - lo) : 0.0f;
    for (uint i = 0; i < n; i++) p[i] = factor * (p[i] - lo);
  } else if (image->getType() == 1 && image->bel) {
    unsigned char *p = image->bel[0];
    int lo = *std::min_element(p, p + n), hi = *std::max_element(p, p + n);
    const float factor = hi > lo ? 255.0f / (float)(hi - lo) : 0.0f;
    for (uint i = 0; i < n; i++) p[i] = (unsigned char)(int)(factor * (float)(p[i] - lo));
  }
}

bool GradOriImages_xy(ImageContent *dx, ImageContent *dy, ImageContent *magnitude,
                      ImageContent *orientation) {
  if (!sameGreyFloatSize(dx, dy) || !sameGreyFloatSize(dx, magnitude) ||
      !sameGreyFloatSize(dx, orientation))
    return false;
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
  if (!sameGreyFloatSize(image, dx) || !sameGreyFloatSize(image, dy) ||
      !sameGreyFloatSize(image, magnitude) || !sameGreyFloatSize(image, orientation))
    return false;
  dX6(image, dx);
  dY6(image, dy);
  return GradOriImages_xy(dx, dy, magnitude, orientation);
}

bool GradOriImages3(ImageContent *image, ImageContent *first, ImageContent *second) {
  if (!sameGreyFloatSize(image, first) || !sameGreyFloatSize(image, second)) return false;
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
