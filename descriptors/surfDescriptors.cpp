/*
 * Builds a SURF-style descriptor from a patch. Each inner pixel's 3x3 box differences dx and dy
 * are weighted by a Gaussian centred on the patch, shared bilinearly among a 4x4 grid of cells,
 * and added into that cell's 4 or 8 values. The result is normalised and copied into the record.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "ImageContent/imageContent.h"
#include "descriptors/descriptors.h"
#include "features/corner.h"

namespace {

const int kCells = 4;

// Adds one pixel's box differences to the cell sums; values per cell is 4
// (SURF64) or 8 (SURF128).
void addResponse(std::vector<float> &out, int valuesPerCell, int cell, float w, float dx,
                 float dy) {
  float *v = &out[(size_t)cell * valuesPerCell];
  if (valuesPerCell == 4) {
    v[0] += w * dx;
    v[1] += w * dy;
    v[2] += w * std::fabs(dx);
    v[3] += w * std::fabs(dy);
    return;
  }
  // In the 8-value layout, the dx sums are split by the sign of dy, and the dy sums by the sign of
  // dx.
  const int ySide = dy < 0 ? 0 : 1, xSide = dx < 0 ? 0 : 1;
  v[ySide] += w * dx;
  v[2 + ySide] += w * std::fabs(dx);
  v[4 + xSide] += w * dy;
  v[6 + xSide] += w * std::fabs(dy);
}

// The SURF sums over the patch, unit length. A patch too small for one
// inner pixel gives zeros.
int surfOnPatch(ImageContent *patch, CornerDescriptor *record, int valuesPerCell) {
  const int length = kCells * kCells * valuesPerCell;
  record->allocVec(length);
  // The record's vector is allocated before this check, so a rejected patch still has length
  // entries, and the call returns -1.
  if (!patch || !patch->fel || patch->x() < 3 || patch->y() < 3) return -1;
  const int cx = (int)patch->x() / 2, cy = (int)patch->y() / 2;
  // Keeping one pixel clear of each border lets the 3x3 differences read x±1 and y±1 safely. For a
  // 5x5 patch: cx = cy = 2, reach = 1, side = 3, cellWidth = 0.75.
  const int reach = std::min(cx, cy) - 1;  // inner pixels: |x - cx|, |y - cy| <= reach
  const float side = 2.0f * reach + 1, cellWidth = side / kCells;
  const float sigma = side / 4;
  std::vector<float> sums((size_t)length, 0.0f);
  float **p = patch->fel;
  for (int y = cy - reach; y <= cy + reach; y++)
    for (int x = cx - reach; x <= cx + reach; x++) {
      const float dx = (p[y - 1][x + 1] + p[y][x + 1] + p[y + 1][x + 1]) -
                       (p[y - 1][x - 1] + p[y][x - 1] + p[y + 1][x - 1]);
      const float dy = (p[y + 1][x - 1] + p[y + 1][x] + p[y + 1][x + 1]) -
                       (p[y - 1][x - 1] + p[y - 1][x] + p[y - 1][x + 1]);
      const float u = (float)(x - cx), v = (float)(y - cy);
      const float g = std::exp(-(u * u + v * v) / (2 * sigma * sigma));
      // Bilinear share among the (up to) four nearest cell centres.
      const float fc = u / cellWidth + kCells / 2.0f - 0.5f;
      // For example, u = 0 with cellWidth 0.75 gives fc = 1.5, so c0 = 1 and tc = 0.5: columns 1
      // and 2 each get half.
      const float fr = v / cellWidth + kCells / 2.0f - 0.5f;
      const int c0 = (int)std::floor(fc), r0 = (int)std::floor(fr);
      const float tc = fc - c0, tr = fr - r0;
      for (int dr = 0; dr <= 1; dr++)
        for (int dc = 0; dc <= 1; dc++) {
          const int r = r0 + dr, c = c0 + dc;
          // Near the border, only the shares that fall inside the grid are kept.
          if (r < 0 || r >= kCells || c < 0 || c >= kCells) continue;
          const float w = g * (dr ? tr : 1 - tr) * (dc ? tc : 1 - tc);
          addResponse(sums, valuesPerCell, r * kCells + c, w, dx, dy);
        }
    }
  normalizeVector(sums.data(), length);
  // Any non-finite value left after normalising is stored as 0.
  for (int i = 0; i < length; i++) record->vec[i] = std::isfinite(sums[(size_t)i]) ? sums[(size_t)i] : 0;
  return 0;
}

}  // namespace

int computeSurf64(ImageContent *patch, CornerDescriptor *record) {
  return surfOnPatch(patch, record, 4);
}

int computeSurf128(ImageContent *patch, CornerDescriptor *record) {
  return surfOnPatch(patch, record, 8);
}
