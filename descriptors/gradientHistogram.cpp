// The spatial-by-orientation gradient histogram shared by SIFT, GLOH and
// shape context, and the vector normalisations.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ImageContent/vectorPaths.h"
#include "descriptors/descriptors.h"
#include "descriptors/familyUtil.h"
#include "descriptors/gradientHistogram_avx2.h"
#include "features/patchMask.h"

namespace {

// Full turn as a double: the comparisons and steps below are made in double
// precision and stored back as float.
const double kTwoPi = 6.2831853072;

// Integer part rounded toward minus infinity for the histogram positions
// (which are above -1): truncation after subtracting 1 from negatives.
int lowerCell(float value) { return value < 0.0f ? (int)(value - 1.0f) : (int)value; }

}  // namespace

namespace {

// The weight of a sample at grid position (ir + fr, ic + fc) and orientation
// position opos spread over the two neighbouring rows, columns and
// orientation bins (wrapped at the top; a negative bin takes nothing).
__attribute__((always_inline)) inline void spreadSample(float *hist, float weight, float opos,
                                                        int ir, int ic, float fr, float fc,
                                                        int oriBins, int n) {
  const int io = lowerCell(opos);
  const float fo = opos - io;
  const float rowWeight[2] = {weight * (1.0f - fr), weight * fr};
  const float colFactor[2] = {1.0f - fc, fc};
  const float oriFactor[2] = {1.0f - fo, fo};
  if (ir >= 0 && ir + 1 < n && ic >= 0 && ic + 1 < n && io >= 0 && io + 1 < oriBins) {
    // All four cells and both bins inside: the same products and sums
    // without the tests.
    float *cell = hist + (ir * n + ic) * OriSize + io;
    float *below = cell + n * OriSize;
    const float c00 = rowWeight[0] * colFactor[0], c01 = rowWeight[0] * colFactor[1];
    const float c10 = rowWeight[1] * colFactor[0], c11 = rowWeight[1] * colFactor[1];
    cell[0] += c00 * oriFactor[0];
    cell[1] += c00 * oriFactor[1];
    cell[OriSize] += c01 * oriFactor[0];
    cell[OriSize + 1] += c01 * oriFactor[1];
    below[0] += c10 * oriFactor[0];
    below[1] += c10 * oriFactor[1];
    below[OriSize] += c11 * oriFactor[0];
    below[OriSize + 1] += c11 * oriFactor[1];
    return;
  }
  int bin[2] = {io, io + 1};
  for (int &o : bin)
    if (o >= oriBins) o = 0;
#pragma GCC unroll 2
  for (int dr = 0; dr < 2; ++dr) {
    const int r = ir + dr;
    if (r < 0 || r >= n) continue;
#pragma GCC unroll 2
    for (int dc = 0; dc < 2; ++dc) {
      const int c = ic + dc;
      if (c < 0 || c >= n) continue;
      const float cweight = rowWeight[dr] * colFactor[dc];
      float *cell = hist + (r * n + c) * OriSize;
      if (bin[0] >= 0) cell[bin[0]] += cweight * oriFactor[0];
      if (bin[1] >= 0) cell[bin[1]] += cweight * oriFactor[1];
    }
  }
}

// Orientation position of an angle in [0, 2 pi] for oriBins bins.
__attribute__((always_inline)) inline float orientationPosition(float angle, int oriBins) {
  return (float)(oriBins * angle / kTwoPi);
}

// The bodies of addToHistogram and addGradientSample, inlined into the
// histogram loop so that its checks fold away.
__attribute__((always_inline)) inline void addToHistogramInline(float *hist, float weight,
                                                                float angle, float rpos,
                                                                float cpos, int oriBins, int n) {
  if (!hist || oriBins <= 0 || n <= 0) return;
  if (!std::isfinite(weight) || !std::isfinite(angle) || !std::isfinite(rpos) ||
      !std::isfinite(cpos))
    return;
  const float opos = orientationPosition(angle, oriBins);
  // Positions far outside the grid would not fit an int; they add nothing.
  if (std::fabs(rpos) > 1e6f || std::fabs(cpos) > 1e6f || std::fabs(opos) > 1e6f) return;
  const int ir = lowerCell(rpos), ic = lowerCell(cpos);
  spreadSample(hist, weight, opos, ir, ic, rpos - ir, cpos - ic, oriBins, n);
}

// A sample's orientation turned by -angle into [0, 2 pi]; false when it is
// not finite.
__attribute__((always_inline)) inline bool turnedOrientation(float orientation, float angle,
                                                             float &o) {
  o = orientation - angle;
  if (!std::isfinite(o)) return false;
  if (std::fabs(o) > 64.0f) o = (float)std::fmod((double)o, kTwoPi);
  while (o > kTwoPi) o = (float)(o - kTwoPi);
  while (o < 0.0f) o = (float)(o + kTwoPi);
  return true;
}

// A sample of the given weight and orientation, turned by -angle into
// [0, 2 pi], added to the histogram.
__attribute__((always_inline)) inline void addOrientedSample(float *hist, float weight,
                                                             float orientation, float angle,
                                                             float rpos, float cpos, int oriBins,
                                                             int n) {
  float o;
  if (!turnedOrientation(orientation, angle, o)) return;
  addToHistogramInline(hist, weight, o, rpos, cpos, oriBins, n);
}

__attribute__((always_inline)) inline void addGradientSampleInline(
    float *hist, ImageContent *magnitude, ImageContent *orientation, float angle, int row,
    int col, float rpos, float cpos, int oriBins, int n) {
  if (!hist || !magnitude || !orientation || !magnitude->fel || !orientation->fel) return;
  if (row < 0 || col < 0 || row >= (int)magnitude->y() || col >= (int)magnitude->x()) return;
  if (row >= (int)orientation->y() || col >= (int)orientation->x()) return;
  const float weight = magnitude->fel[row][col] * patchMaskAt(row, col);
  // A zero weight would add only zeros.
  if (weight == 0.0f) return;
  addOrientedSample(hist, weight, orientation->fel[row][col], angle, rpos, cpos, oriBins, n);
}

// Where a patch pixel falls on the histogram grid: its pixel row and column,
// the grid cell (ir, ic) and the fractions (fr, fc) toward the next cell.
struct GridPlace {
  int row, col, ir, ic;
  float fr, fc;
};

// The places of a patch, and for the vector steps, side by side: fr and fc
// of each place, its cell pair (ir, ic) as one number, and the offsets in
// the histogram of its four cells (ir, ic), (ir, ic + 1), (ir + 1, ic),
// (ir + 1, ic + 1), -1 for a cell outside the grid.
struct GridPlaces {
  std::vector<GridPlace> at;
  std::vector<float> rowFraction, colFraction;
  std::vector<int> cellKey, cellOffsets;
};

// The pixels of a patch of radius R that fall inside the n x n grid turned by
// -angle, in row order, within the first rows x cols pixels. They depend only
// on these numbers, so the list of the last call is kept and reused: every
// patch of a descriptor loop has the same size and mostly the same angle.
const GridPlaces &gridPlaces(int R, int n, float angle, int rows, int cols) {
  struct Key {
    int R, n, rows, cols;
    float angle;
    bool operator==(const Key &o) const {
      return R == o.R && n == o.n && rows == o.rows && cols == o.cols &&
             std::memcmp(&angle, &o.angle, sizeof angle) == 0;
    }
  };
  thread_local Key kept{-1, 0, 0, 0, 0.0f};
  thread_local GridPlaces places;
  const Key key{R, n, rows, cols, angle};
  if (key == kept) return places;
  kept = key;
  places.at.clear();
  places.rowFraction.clear();
  places.colFraction.clear();
  places.cellKey.clear();
  places.cellOffsets.clear();
  // Cell coordinates: the patch diameter spans n + 1 cells, so the
  // interpolation reaches half a cell beyond the grid on each side.
  const float spacing = (float)(n + 1) / (float)(2 * R);
  const float s = std::sin(-angle), c = std::cos(-angle);
  const float centre = (n - 1) / 2.0f;
  for (int i = -R; i <= R && R + i < rows; ++i) {
    for (int j = -R; j <= R && R + j < cols; ++j) {
      const float rx = (s * j + c * i) * spacing;
      const float ry = (c * j - s * i) * spacing;
      const float rpos = centre + rx, cpos = centre + ry;
      if (!(rpos > -1.0f && rpos < n && cpos > -1.0f && cpos < n)) continue;
      const int ir = lowerCell(rpos), ic = lowerCell(cpos);
      places.at.push_back({R + i, R + j, ir, ic, rpos - ir, cpos - ic});
      places.rowFraction.push_back(rpos - ir);
      places.colFraction.push_back(cpos - ic);
      places.cellKey.push_back((ir + 1) * (n + 2) + (ic + 1));
      for (int dr = 0; dr < 2; ++dr)
        for (int dc = 0; dc < 2; ++dc) {
          const int r = ir + dr, c = ic + dc;
          places.cellOffsets.push_back(r >= 0 && r < n && c >= 0 && c < n ? (r * n + c) * OriSize
                                                                          : -1);
        }
    }
  }
  return places;
}

}  // namespace

void addToHistogram(float *hist, float weight, float angle, float rpos, float cpos, int oriBins,
                    int n) {
  addToHistogramInline(hist, weight, angle, rpos, cpos, oriBins, n);
}

void addGradientSample(float *hist, ImageContent *magnitude, ImageContent *orientation,
                       float angle, int row, int col, float, float, float rpos, float cpos,
                       int oriBins, int n) {
  addGradientSampleInline(hist, magnitude, orientation, angle, row, col, rpos, cpos, oriBins, n);
}

void gradientHistogram(float *hist, ImageContent *magnitude, ImageContent *orientation,
                       float angle, int oriBins, int n) {
  if (!hist || !ImageContent::isGreyFloat(magnitude) || !ImageContent::isGreyFloat(orientation) ||
      n <= 0)
    return;
  const int R = (int)magnitude->x() / 2;
  if (R < 1 || oriBins <= 0) return;
  // Only pixels that the gradient images and the mask share can add
  // anything: a zero mask value makes a zero (or, from a non-finite
  // magnitude, a non-finite) weight, and neither is added. Rows and columns
  // are therefore cut to that common block and zero mask values skipped
  // before the sample is turned; the samples that remain are added in the
  // same order as over the whole patch.
  const int rows = std::min({(int)magnitude->y(), (int)orientation->y(),
                             patch_mask ? (int)patch_mask->y() : 0});
  const int cols = std::min({(int)magnitude->x(), (int)orientation->x(),
                             patch_mask ? (int)patch_mask->x() : 0});
  float **mask = patch_mask ? patch_mask->fel : nullptr;
  const GridPlaces &grid = gridPlaces(R, n, angle, rows, cols);
  const std::vector<GridPlace> &places = grid.at;
  // First the weight and orientation position of every pixel, which do not
  // depend on each other, then their spreading in row order. A weight of 0
  // marks a pixel that adds nothing.
  thread_local std::vector<float> weights, orientations, positions;
  const int count = (int)places.size();
  weights.resize(places.size());  // every entry written below
  orientations.resize(places.size());  // counts only where the weight is not 0
  positions.resize(places.size());
  for (int k = 0; k < count; ++k) {
    const GridPlace &p = places[k];
    weights[k] = 0.0f;
    const float maskValue = mask[p.row][p.col];
    if (maskValue == 0.0f) continue;
    const float weight = magnitude->fel[p.row][p.col] * maskValue;
    if (weight == 0.0f || !std::isfinite(weight)) continue;
    weights[k] = weight;
    orientations[k] = orientation->fel[p.row][p.col];
  }
  auto positionOf = [&](int k) {
    if (weights[k] == 0.0f) return;
    float o;
    const bool turned = turnedOrientation(orientations[k], angle, o);
    const float opos = turned ? orientationPosition(o, oriBins) : 0.0f;
    if (turned && !(std::fabs(opos) > 1e6f))
      positions[k] = opos;
    else
      weights[k] = 0.0f;
  };
  // The vector step stops before a group it leaves to the scalar one.
  const bool vector = vectorPathsEnabled();
  for (int k = 0; k < count;) {
    if (vector)
      k = orientationPositionsAvx2(orientations.data(), weights.data(), positions.data(), k,
                                   count, angle, oriBins, kTwoPi);
    const int stop = vector ? std::min(k + 4, count) : count;
    for (; k < stop; ++k) positionOf(k);
  }
  // A vector step adds the samples it takes (gradientHistogram_avx2.h) and
  // stops before any other, which the scalar step spreads.
  const bool spreadVector = vector && oriBins < 64;
  for (int k = 0; k < count;) {
    if (spreadVector && oriBins == OriSize)
      k = spreadSamplesEightBinsAvx2(hist, n * n * OriSize, weights.data(), positions.data(),
                                     grid.rowFraction.data(), grid.colFraction.data(),
                                     grid.cellKey.data(), grid.cellOffsets.data(), k, count);
    else if (spreadVector)
      k = spreadSamplesAvx2(hist, weights.data(), positions.data(), grid.rowFraction.data(),
                            grid.colFraction.data(), grid.cellKey.data(),
                            grid.cellOffsets.data(), k, count, oriBins);
    const int stop = spreadVector ? std::min(k + 1, count) : count;
    for (; k < stop; ++k) {
      if (weights[k] == 0.0f) continue;
      const GridPlace &p = places[k];
      spreadSample(hist, weights[k], positions[k], p.ir, p.ic, p.fr, p.fc, oriBins, n);
    }
  }
}

void normalizeVector(float *v, int n) {
  if (!v || n <= 0) return;
  long double sum = 0.0L;
  for (int i = 0; i < n; ++i) sum += (long double)v[i] * v[i];
  const long double norm = std::sqrt(sum);
  // A zero vector has no direction and stays zero.
  if (!(norm > 0.0L) || !std::isfinite((double)norm)) return;
  const float factor = (float)(1.0L / norm);
  for (int i = 0; i < n; ++i) v[i] *= factor;
}

void normalizeMeanAbs(float *v, int n) {
  if (!v || n <= 0) return;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += std::fabs(v[i]);
  const float mean = (float)(sum / n);
  if (!(mean > 0.0f) || !std::isfinite(mean)) return;
  for (int i = 0; i < n; ++i) v[i] = v[i] / mean * 100.0f;
}

void normalizeAndClip(float *v, int n, float maxValue) {
  normalizeVector(v, n);
  bool clipped = false;
  for (int i = 0; i < n; ++i) {
    if (v[i] > maxValue) {
      v[i] = maxValue;
      clipped = true;
    }
  }
  if (clipped) normalizeVector(v, n);
}

void quantizeHistogram(float *v, int n) {
  for (int i = 0; i < n; ++i) {
    const float scaled = 512.0f * v[i];
    if (!std::isfinite(scaled)) {
      v[i] = 0.0f;
      continue;
    }
    const int q = scaled >= 255.0f ? 255 : scaled <= -1e9f ? -1000000000 : (int)scaled;
    v[i] = (float)q;
  }
}
