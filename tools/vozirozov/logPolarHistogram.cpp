/*
 * Builds log-polar histograms of gradient orientation around a square patch. gradientHistogram2
 * maps every offset of the (2h + 1) square to a fractional ring (log of the radius) and sector
 * (angle against the region angle). addGradientSample2 weights that pixel by the patch mask and
 * spreads it through addToHistogram2. computeShapeContextGrad runs this on an edge map of the
 * derivative images.
 */
#include "logPolarHistogram.h"

#include <cmath>

#include "ImageContent/imageContent.h"
#include "descriptors/descriptors.h"
#include "descriptors/edgeMap.h"
#include "features/corner.h"
#include "features/patchMask.h"

namespace {
const double kTwoPi = 6.2831853072;
const float kEdgeLow = 5.0f, kEdgeHigh = 15.0f;
}  // namespace

// Each (ring, sector) cell holds eight slots whatever O is. With O = 8, orientation pi / 2 gives u
// = 2, so bin 2 takes the full weight; q = 1.3 gives ring 1 weight 0.7 and ring 2 weight 0.3.
void addToHistogram2(float *hist, float weight, float orientation, float q, float s, int O,
                     int R, int A) {
  const float u = (float)(O * orientation / kTwoPi);
  const float r0 = std::floor(q), s0 = std::floor(s), u0 = std::floor(u);
  const float dq = q - r0, ds = s - s0, du = u - u0;
  for (int dr = 0; dr <= 1; dr++) {
    const int ring = (int)r0 + dr;
    if (ring < 0 || ring >= R) continue;
    const float wr = dr ? dq : 1 - dq;
    for (int da = 0; da <= 1; da++) {
      int sector = (int)s0 + da;
      if (sector < 0) continue;
      sector %= A;
      const float wa = da ? ds : 1 - ds;
      for (int dor = 0; dor <= 1; dor++) {
        // An orientation of exactly 2 pi is the first bin again.
        const int bin = ((int)u0 + dor) % O;
        const float wo = dor ? du : 1 - du;
        hist[(ring * A + sector) * 8 + bin] += weight * wr * wa * wo;
      }
    }
  }
}

void addGradientSample2(float *hist, ImageContent *weights, ImageContent *orientations,
                        float angle, int row, int col, float q, float s, int O, int R, int A) {
  if (row < 0 || col < 0 || row >= (int)weights->y() || col >= (int)weights->x() ||
      row >= (int)orientations->y() || col >= (int)orientations->x())
    return;
  const float weight = weights->fel[row][col] * patchMaskAt(row, col);
  float orientation = orientations->fel[row][col] - angle;
  // Dropping non-finite values also keeps the wrapping loops below from running forever on an
  // infinite orientation.
  if (!std::isfinite(weight) || !std::isfinite(orientation)) return;
  while (orientation > kTwoPi) orientation = (float)(orientation - kTwoPi);
  while (orientation < 0) orientation = (float)(orientation + kTwoPi);
  addToHistogram2(hist, weight, orientation, q, s, O, R, A);
}

void gradientHistogram2(float *hist, ImageContent *weights, ImageContent *orientations,
                        float angle, int O, int R, int A) {
  if (!hist || !weights || !orientations || !weights->fel || !orientations->fel || O <= 0 ||
      R <= 0 || A <= 0 || O > 8)
    return;
  const float cs = std::cos(-angle), sn = std::sin(-angle);
  const int h = (int)weights->x() / 2;
  if (h <= 0) return;
  for (int i = -h; i <= h; i++) {
    for (int j = -h; j <= h; j++) {
      const float theta = std::atan2(i * cs + j * sn, j * cs - i * sn);
      const float s = (float)((theta + M_PI) * A / kTwoPi);
      // q grows as R ln(r / h + 1): 0 at the centre, about 0.88 R at the corners.
      const float q = (float)(std::log(std::sqrt((double)(i * i + j * j)) / h + 1) * R);
      if (q > -1 && q < R && s > -1 && s < A)
        addGradientSample2(hist, weights, orientations, angle, h + i, h + j, q, s, O, R, A);
    }
  }
}

void computeShapeContextGrad(ImageContent *dx, ImageContent *dy, ImageContent *magnitude,
                             ImageContent *orientation, CornerDescriptor *record) {
  // The vector is allocated before the input checks, so a non-null record gets its slots even when
  // an input is missing.
  if (!record) return;
  record->allocVec(kShapeContextGradLength);
  if (!dx || !dy || !magnitude || !orientation || !dx->fel) return;
  ImageContent edges(dx->y(), dx->x(), "float", 0.0f);
  edgeMap(dx, dy, magnitude, &edges, kEdgeLow, kEdgeHigh);
  float t = record->angle;
  if (t < -M_PI || t > M_PI) t = 0;
  // 8 orientations, 3 rings and 4 sectors give the 96 values, weighted by edge strength rather
  // than by gradient magnitude.
  gradientHistogram2(record->vec, &edges, orientation, t, 8, 3, 4);
  normalizeAndClip(record->vec, kShapeContextGradLength, 0.2f);
  quantizeHistogram(record->vec, kShapeContextGradLength);
}

int computeShapeContext2(ImageContent *patch, CornerDescriptor *record) {
  return computeShapeContext(patch, record);
}
