#include "detectors/scalePyramid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ImageContent/imageContent.h"
#include "ImageContent/parallelFor.h"
#include "ImageContent/report.h"
#include "detectors/pyramidAffine.h"
#include "features/orientation.h"
#include "gauss_iir/fixed_kernels.h"

namespace {

// Side of the next level: the integer part of side / step + 0.5, with the
// quotient kept in double precision (in float, 57 / 1.2f rounds up to 47.5
// and the level would get 48 pixels instead of 47).
long nextSide(long side, float step) { return (long)((double)side / (double)step + 0.5); }

// The Laplacian sample of one level at input position (x, y), or false when
// the point lies within `border` pixels of that level's border.
bool sampleLaplacian(ImageContent *L, float scale, float x, float y, float border, float &value) {
  if (!ImageContent::isGreyFloat(L) || !(scale > 0)) return false;
  const float xi = x / scale, yi = y / scale;
  const float right = (float)((int)L->x()) - border, bottom = (float)((int)L->y()) - border;
  if (!(xi > border && xi < right && yi > border && yi < bottom)) return false;
  value = L->getValue(xi, yi);
  return true;
}

bool levelHasImage(const std::vector<ImageContent *> &images, size_t level) {
  return level < images.size() && ImageContent::isGreyFloat(images[level]);
}

// Reach of the Laplacian window the scanners pass to getLapMax2.
const unsigned kBelow = 2, kAbove = 7;
// A region's scale over the scale of its Laplacian peak (scaleSelectedRecord).
const float kRegionPerPeakScale = 2;

}  // namespace

void buildPyramid(ImageContent *image, std::vector<ImageContent *> &levels,
                  std::vector<float> &scales, float step, size_t maxLevels) {
  if (!ImageContent::isGreyFloat(image)) return;
  const size_t first = levels.size();
  long w = image->x(), h = image->y();
  levels.push_back(new ImageContent((uint)h, (uint)w));
  scales.push_back(1.0f);
  if (std::isfinite(step) && step > 1) {
    while (w > 12 && h > 12 && (maxLevels == 0 || levels.size() - first < maxLevels)) {
      const long nw = nextSide(w, step), nh = nextSide(h, step);
      // A step so close to 1 that no side shrinks would never end; a huge
      // one would leave no pixel.
      if ((nw >= w && nh >= h) || nw < 1 || nh < 1) break;
      w = nw;
      h = nh;
      levels.push_back(new ImageContent((uint)h, (uint)w));
      scales.push_back(step * scales.back());
    }
  }
  // Even levels descend from level 0, odd ones from level 1, each with one
  // resampling per two levels.
  // The two chains run side by side.
  const float step2 = step * step;
  smooth5(image, levels[first]);
  parallelFor(2, [&](size_t chain) {
    for (size_t k = first + 1 + chain; k < levels.size(); k += 2) {
      if (k == first + 1)
        levels[k]->scale(levels[first], step, step);
      else
        levels[k]->scale(levels[k - 2], step2, step2);
    }
  });
}

void secondMomentImages(ImageContent *dx, ImageContent *dy, ImageContent *xx, ImageContent *xy,
                        ImageContent *yy) {
  if (!ImageContent::sameSizeGreyFloat(dx, dy) || !ImageContent::sameSizeGreyFloat(dx, xx) ||
      !ImageContent::sameSizeGreyFloat(dx, xy) || !ImageContent::sameSizeGreyFloat(dx, yy))
    return;
  const uint h = dx->y(), w = dx->x(), n = dx->size();
  ImageContent gxx(h, w), gxy(h, w), gyy(h, w);
  const float *gx = dx->fel[0], *gy = dy->fel[0];
  float *pxx = gxx.fel[0], *pxy = gxy.fel[0], *pyy = gyy.fel[0];
  for (uint i = 0; i < n; i++) {
    pxx[i] = gx[i] * gx[i];
    pyy[i] = gy[i] * gy[i];
    pxy[i] = gx[i] * gy[i];
  }
  smoothSqrt(&gxx, xx);
  smoothSqrt(&gyy, yy);
  smoothSqrt(&gxy, xy);
}

void harris_grad(ImageContent *dx, ImageContent *dy, ImageContent *response, ImageContent *xx,
                 ImageContent *xy, ImageContent *yy) {
  if (!ImageContent::sameSizeGreyFloat(dx, response)) return;
  secondMomentImages(dx, dy, xx, xy, yy);
  if (!ImageContent::sameSizeGreyFloat(dx, xx) || !ImageContent::sameSizeGreyFloat(dx, xy) ||
      !ImageContent::sameSizeGreyFloat(dx, yy) || !ImageContent::sameSizeGreyFloat(dx, dy))
    return;
  const uint n = dx->size();
  const float *a = xx->fel[0], *b = yy->fel[0], *c = xy->fel[0];
  float *o = response->fel[0];
  for (uint i = 0; i < n; i++) {
    const float sum = a[i] + b[i];
    o[i] = (float)(a[i] * b[i] - c[i] * c[i] - 0.05 * sum * sum);
  }
}

void GradOriImages2(ImageContent *image, ImageContent *dx, ImageContent *dy,
                    ImageContent *magnitude, ImageContent *orientation) {
  const bool withOrientation = orientation != nullptr;
  if (!ImageContent::sameSizeGreyFloat(image, dx) || !ImageContent::sameSizeGreyFloat(image, dy) ||
      !ImageContent::sameSizeGreyFloat(image, magnitude) ||
      (withOrientation && !ImageContent::sameSizeGreyFloat(image, orientation)))
    return;
  dX2(image, dx);
  dY2(image, dy);
  const uint n = image->size();
  const float *gx = dx->fel[0], *gy = dy->fel[0];
  float *m = magnitude->fel[0];
  for (uint i = 0; i < n; i++) m[i] = std::sqrt(gx[i] * gx[i] + gy[i] * gy[i]);
  if (!withOrientation) return;
  float *o = orientation->fel[0];
  for (uint i = 0; i < n; i++) o[i] = std::atan2(gy[i], gx[i]);
}

size_t levelsForRegionsBelow(float step, float regionScale) {
  if (!std::isfinite(step) || !(step > 1)) return 0;
  // A peak at level i lies above the scale of level i - 1 (its vertex is at
  // most half a level off), so the peaks of regions finer than regionScale
  // lie at levels up to the first level j with kRegionPerPeakScale times
  // its scale at or above regionScale. Finding a peak at j reads the
  // Laplacians up to j + 2; the levels scanned up to j + 2 can take it (their
  // window starts kBelow levels below them), and the scanners skip the last
  // level.
  size_t j = 0;
  for (float scale = 1; kRegionPerPeakScale * scale < regionScale; scale *= step) j++;
  return j + kBelow + 2;
}

const LaplacianPeakRule kFeatcraftPeakRule = {5, 10, false, true};

int findLaplacianPeak(const std::vector<ImageContent *> &laplacians,
                      const std::vector<float> &scales, int level, unsigned below,
                      unsigned above, float x, float y, const LaplacianPeakRule &rule,
                      float &scale, int &extremumType) {
  // No window starts below level 0: decide before sampling anything.
  if (rule.needsLevelsBelow && (long)level < (long)below) return -1;
  const long end = (long)level + (long)above;  // levels considered: below end
  const long available = (long)std::min(laplacians.size(), scales.size());
  float L[64];
  std::vector<float> more;  // only for pyramids of more than 64 levels
  float *samples = L;
  const long wanted = std::min(end, available);
  if (wanted > 64) {
    more.resize((size_t)wanted);
    samples = more.data();
  }
  long n = 0;
  while (n < wanted && sampleLaplacian(laplacians[n], scales[n], x, y, rule.border, samples[n]))
    n++;

  const float high = rule.minMagnitude, low = -rule.minMagnitude;
  long i = (long)level - (long)below;
  if (i < 2) i = 2;
  for (; i < end && i + 2 < n; i++) {
    const float *s = samples;
    const bool isMax = s[i] > high && s[i - 2] < s[i - 1] && s[i - 1] < s[i] && s[i] > s[i + 1] &&
                       s[i + 1] > s[i + 2];
    const bool isMin = !isMax && s[i] < low && s[i - 2] > s[i - 1] && s[i - 1] > s[i] &&
                       s[i] < s[i + 1] && s[i + 1] < s[i + 2];
    if (!isMax && !isMin) continue;
    const float off = interpPeak(s[i - 1], s[i], s[i + 1]);
    if (off > 0)
      scale = scales[i] + off * (scales[i + 1] - scales[i]);
    else if (rule.mirroredFinerOffset)
      scale = scales[i - 1] + (1 - off) * (scales[i] - scales[i - 1]);
    else
      scale = scales[i] + off * (scales[i] - scales[i - 1]);
    extremumType = isMax ? 1 : -1;
    return (int)i;
  }
  return -1;
}

int getLapMax2(const std::vector<ImageContent *> &laplacians, const std::vector<float> &scales,
               int level, unsigned below, unsigned above, float x, float y, float &scale,
               int &extremumType) {
  return findLaplacianPeak(laplacians, scales, level, below, above, x, y, kFeatcraftPeakRule,
                           scale, extremumType);
}

namespace {

// The record of a candidate of the level at (x, y) with response v when the
// Laplacians have a scale maximum over it (its scale is scaleFactor times the
// selected scale), counted as accepted; nullptr, counted as rejected,
// otherwise.
CornerDescriptor *scaleSelectedRecord(const std::vector<ImageContent *> &laplacians,
                                      const std::vector<float> &scales, int level, float x,
                                      float y, float v, float scaleFactor, int type,
                                      ScanCounts &counts,
                                      const LaplacianPeakRule &rule = kFeatcraftPeakRule) {
  float s = 0;
  int e = 0;
  const int m = findLaplacianPeak(laplacians, scales, level, kBelow, kAbove, x, y, rule, s, e);
  if (m <= 0) {
    counts.rejected++;
    return nullptr;
  }
  counts.accepted++;
  CornerDescriptor *rec = new CornerDescriptor(x, y, v, scaleFactor * s);
  rec->extremum_type = e;
  rec->point_type = type;
  rec->lapLevel = m;
  rec->pyrLevel = level;
  return rec;
}

}  // namespace

void scanHarrisLevel(ImageContent *response, ImageContent *xx, ImageContent *xy, ImageContent *yy,
                     const std::vector<ImageContent *> &laplacians,
                     const std::vector<float> &scales, int level, FeatureList &list,
                     float threshold, int type, ScanCounts &counts) {
  scanHarrisLevelRows(response, xx, xy, yy, laplacians, scales, level, list, threshold, type,
                      counts, 0, std::numeric_limits<int>::max());
}

void scanHarrisLevelRows(ImageContent *response, ImageContent *xx, ImageContent *xy,
                         ImageContent *yy, const std::vector<ImageContent *> &laplacians,
                         const std::vector<float> &scales, int level, FeatureList &list,
                         float threshold, int type, ScanCounts &counts, int rowFrom, int rowTo) {
  if (!ImageContent::isGreyFloat(response) || level < 0 || (size_t)level >= scales.size()) return;
  const bool withShape = type == 1 && ImageContent::sameSizeGreyFloat(response, xx) &&
                         ImageContent::sameSizeGreyFloat(response, xy) &&
                         ImageContent::sameSizeGreyFloat(response, yy);
  const bool subPixel = type == 2;  // only Hessian points move off the level's grid
  const float f = scales[level];
  float **R = response->fel;
  const int h = (int)response->y(), w = (int)response->x();
  for (int r = std::max(5, rowFrom); r + 5 < h && r < rowTo; r++) {
    for (int c = 5; c + 5 < w; c++) {
      if (!isHarrisCandidate(R, r, c, threshold)) continue;
      const float v = R[r][c];
      float x = c * f, y = r * f;
      if (subPixel) {
        const float dx = interpPeak(R[r][c - 1], v, R[r][c + 1]);
        const float dy = interpPeak(R[r - 1][c], v, R[r + 1][c]);
        x = (c + dx) * f;
        y = (r + dy) * f;
      }
      CornerDescriptor *rec = scaleSelectedRecord(laplacians, scales, level, x, y, v,
                                                  kRegionPerPeakScale, type, counts);
      if (!rec) continue;
      if (withShape) {
        float a = xx->fel[r][c], b = xy->fel[r][c], cc = yy->fel[r][c], e1, e2;
        // A moment matrix without an inverse square root gives no shape: the
        // region keeps the identity rather than the raw moments.
        if (invSqrRoot(a, b, cc, e1, e2)) {
          rec->mi11 = a;
          rec->mi12 = rec->mi21 = b;
          rec->mi22 = cc;
        }
      }
      list.push_back(rec);
    }
  }
}

void scanEdgeLevel(ImageContent *edges, ImageContent *xx, ImageContent *xy, ImageContent *yy,
                   const std::vector<ImageContent *> &laplacians, const std::vector<float> &scales,
                   int level, FeatureList &list, float threshold, int type, ScanCounts &counts,
                   const EdgePeakRule *edgePeaks) {
  if (!ImageContent::isGreyFloat(edges) || level < 0 || (size_t)level >= scales.size()) return;
  const bool withShape = type == 1 && ImageContent::sameSizeGreyFloat(edges, xx) &&
                         ImageContent::sameSizeGreyFloat(edges, xy) &&
                         ImageContent::sameSizeGreyFloat(edges, yy);
  const float f = scales[level];
  float **E = edges->fel;
  const int h = (int)edges->y(), w = (int)edges->x();
  for (int r = 5; r + 5 < h; r++) {
    for (int c = 5; c + 5 < w; c++) {
      const float v = E[r][c];
      if (!(v > threshold)) continue;
      const float x = c * f, y = r * f;
      LaplacianPeakRule rule = kFeatcraftPeakRule;
      if (edgePeaks)
        rule.minMagnitude =
            std::max(edgePeaks->floor, std::min(edgePeaks->cap, edgePeaks->perGradient * v));
      CornerDescriptor *rec =
          scaleSelectedRecord(laplacians, scales, level, x, y, v, 1, type, counts, rule);
      if (!rec) continue;
      if (withShape) {
        float a = xx->fel[r][c], b = xy->fel[r][c], cc = yy->fel[r][c], e1, e2;
        if (invSqrRoot(a, b, cc, e1, e2)) {
          rec->featureA = e2;
          rec->featureB = e1 / e2;
        }
      }
      list.push_back(rec);
    }
  }
}

void printHarrisLapCounts(const FeatureList &list, const ScanCounts &counts) {
  reportOut() << list.size() << " cgood " << counts.accepted << " cbad " << counts.rejected << " all "
            << counts.accepted + counts.rejected << std::endl;
}

void printEdgeLapCounts(const ScanCounts &counts) {
  reportOut() << "cgood " << counts.accepted << " cbad " << counts.rejected << " all "
            << counts.accepted + counts.rejected << std::endl;
}

namespace {

ImageContent *levelOf(const std::vector<ImageContent *> &images, size_t level) {
  return level < images.size() ? images[level] : nullptr;
}

}  // namespace

void harris_lap2(const std::vector<ImageContent *> &responses,
                 const std::vector<ImageContent *> &xx, const std::vector<ImageContent *> &xy,
                 const std::vector<ImageContent *> &yy,
                 const std::vector<ImageContent *> &laplacians, const std::vector<float> &scales,
                 FeatureList &list, float threshold, int type) {
  ScanCounts counts;
  // The first and the last level have no level on one side: never scanned.
  for (size_t l = 1; l + 1 < responses.size(); l++) {
    if (!levelHasImage(responses, l)) continue;
    scanHarrisLevel(responses[l], levelOf(xx, l), levelOf(xy, l), levelOf(yy, l), laplacians,
                    scales, (int)l, list, threshold, type, counts);
  }
  printHarrisLapCounts(list, counts);
}

void edge_lap(const std::vector<ImageContent *> &edges, const std::vector<ImageContent *> &xx,
              const std::vector<ImageContent *> &xy, const std::vector<ImageContent *> &yy,
              const std::vector<ImageContent *> &laplacians, const std::vector<float> &scales,
              FeatureList &list, float threshold, int type) {
  ScanCounts counts;
  for (size_t l = 1; l + 1 < edges.size(); l++) {
    if (!levelHasImage(edges, l)) continue;
    scanEdgeLevel(edges[l], levelOf(xx, l), levelOf(xy, l), levelOf(yy, l), laplacians, scales,
                  (int)l, list, threshold, type, counts);
  }
  printEdgeLapCounts(counts);
}

void deleteImages(std::vector<ImageContent *> &images) {
  for (ImageContent *image : images) delete image;
  images.clear();
}
