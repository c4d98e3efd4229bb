// The clamped affine sampler that the shape adaptation and the affine
// descriptor loop read every patch with: its vector path must give the
// scalar formula's values bit for bit, inside and across the borders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ImageContent/imageContent.h"
#include "tools/vozirozov/imageAdditions.h"

namespace {

// The sampler's definition, one pixel at a time.
float reference(ImageContent *src, float u, float v) {
  const int F = (int)src->x() - 1, G = (int)src->y() - 1;
  float **s = src->fel;
  if (u >= 0 && u < F && v >= 0 && v < G) {
    const int c = (int)std::floor(u), r = (int)std::floor(v);
    const float du = u - c, dv = v - r;
    return (1 - dv) * ((1 - du) * s[r][c] + du * s[r][c + 1]) +
           dv * ((1 - du) * s[r + 1][c] + du * s[r + 1][c + 1]);
  }
  const int c = std::isnan(u) ? 0 : (int)std::clamp(std::floor(u), 0.0f, (float)F);
  const int r = std::isnan(v) ? 0 : (int)std::clamp(std::floor(v), 0.0f, (float)G);
  return s[r][c];
}

}  // namespace

TEST(InterpolateClampedVector, EqualsTheScalarDefinitionBitForBit) {
  ImageContent src(37, 53);
  uint32_t state = 12345;
  for (uint i = 0; i < src.size(); i++) {
    state = state * 1664525u + 1013904223u;
    src.fel[0][i] = (float)(state >> 8) / (1 << 16);
  }
  struct Warp {
    float x, y, a11, a12, a21, a22;
  } warps[] = {
      {26, 18, 1, 0, 0, 1},            // plain copy
      {26.3f, 17.8f, 0.9f, 0.4f, -0.3f, 1.1f},  // sheared, inside
      {3.2f, 5.7f, 1.3f, -0.2f, 0.25f, 0.8f},   // crosses the top-left border
      {50.5f, 35.1f, 0.7f, 0.7f, -0.7f, 0.7f},  // crosses the bottom-right border
      {-40, 80, 1, 0, 0, 1},           // entirely outside
      {10, 18, 1, 0, 0, 1},            // rows start outside, go on inside
      {42, 18, 1, 0.1f, 0, 1},         // rows run inside, then out on the right
  };
  for (int side : {19, 21, 25, 8, 41}) {
    ImageContent dst(side, side);
    for (const Warp &w : warps) {
      interpolateClamped(&dst, &src, w.x, w.y, w.a11, w.a12, w.a21, w.a22);
      const int h = side / 2 - (side % 2 == 0 ? 1 : 0);
      for (int r = 0; r < side; r++)
        for (int c = 0; c < side; c++) {
          const float u = w.x + w.a11 * (c - h) + w.a12 * (r - h);
          const float v = w.y + w.a21 * (c - h) + w.a22 * (r - h);
          ASSERT_EQ(dst.fel[r][c], reference(&src, u, v))
              << side << " " << w.x << " " << r << " " << c;
        }
    }
  }
}
