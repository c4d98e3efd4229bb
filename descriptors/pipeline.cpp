#include "descriptors/pipeline.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "ImageContent/vectorPaths.h"
#include "descriptors/orientationVotes_avx2.h"
#include "features/orientation.h"
#include "features/patchMask.h"
#include "features/photometric.h"
#include "gauss_iir/recursive_gauss.h"

namespace {

const double kTwoPi = 6.2831853072;  // the circle the orientation bins divide
// Beyond this distance from the origin a float position no longer tells
// neighbouring pixels apart, so no window can be sampled around it; such a
// centre lies far outside any image.
const float kMaxCentreCoordinate = 1e7f;
bool isSetAngle(float angle) { return (double)angle > -M_PI && (double)angle < M_PI; }

// A fresh output record: creation defaults, then the source's fields.
CornerDescriptor *newCopyOf(const CornerDescriptor *source) {
  CornerDescriptor *record = new CornerDescriptor();
  record->copy(source);
  return record;
}

void interpolateAffine(ImageContent *dst, ImageContent *src, float x, float y, float a11,
                       float a12, float a21, float a22) {
  dst->interpolate(src, x, y, a11, a12, a21, a22);
}

void interpolateRotated(ImageContent *dst, ImageContent *src, float x, float y, float sx, float sy,
                        float angleDegrees) {
  dst->interpolate(src, x, y, sx, sy, angleDegrees);
}

void describe(PatchDescriptorRoutine routine, ImageContent *patch, CornerDescriptor *record) {
  if (routine) routine(patch, record);
}

}  // namespace

const PatchSampling kFeatcraftSampling = {4.242, 6.0f, 1.0f, interpolateAffine, interpolateRotated,
                                          0.95, newCopyOf};

void createPatchMask2() {
  delete patch_mask;
  patch_mask = new ImageContent((uint)kFeatcraftPatchSize, (uint)kFeatcraftPatchSize, "float", 0.0f);
}

int affineWindowHalfWidth(float scale, double windowPerScale) {
  if (!std::isfinite(scale) || scale < 0) return -1;
  const double h = windowPerScale * (double)scale;
  if (h > kMaxWindowHalfWidth) return -1;
  return (int)h;
}

namespace {

// The rows of a window that interpolateRotated reads when it shrinks the
// window's centre into the patch without rotation: row i of the patch
// lies at y = h + (1 / (1 / ratio)) * (i - centre), worked out as it does,
// and is read from the two rows around it.
std::vector<int> rowsReadIntoPatch(int h, float ratio, const ImageContent &patch) {
  const float step = 1.0f / (1 / ratio);
  const long centre = (long)patch.y() / 2;
  std::vector<int> rows;
  for (long r = 0; r < (long)patch.y(); r++) {
    const double y = (double)(float)h + (double)step * (double)(r - centre);
    if (!(y >= 0)) continue;
    const int below = (int)y;
    if (rows.empty() || rows.back() < below) rows.push_back(below);
    if (rows.back() < below + 1) rows.push_back(below + 1);
  }
  return rows;
}

// normalizeAffinePatch; with patchOnly, the window is left smoothed only
// where the patch reads it (the caller does not read the window).
ImageContent *samplePatch(ImageContent *image, float x, float y, float scale, float angle,
                          float mi11, float mi12, float mi21, float mi22, float &ratio,
                          ImageContent *patch, const PatchSampling &sampling, bool patchOnly) {
  const int h = affineWindowHalfWidth(scale, sampling.windowPerScale);
  const bool finite = std::isfinite(x) && std::isfinite(y) && std::isfinite(mi11) &&
                      std::isfinite(mi12) && std::isfinite(mi21) && std::isfinite(mi22);
  if (h < 0 || !finite || !image || !image->fel || !patch || !patch->fel) {
    ratio = 0;
    if (patch && patch->fel) patch->set(0.0f);
    return nullptr;
  }
  ratio = (sampling.ratioPerScale * scale + 1) / (float)patch->x();

  // Rotate by -angle when an orientation is known; 1000 marks none.
  float c = 1, s = 0;
  if (isSetAngle(angle)) {
    c = cosf(-angle);
    s = sinf(-angle);
  }
  const float a11 = mi11 * c - mi12 * s, a12 = mi11 * s + mi12 * c;
  const float a21 = mi21 * c - mi22 * s, a22 = mi21 * s + mi22 * c;

  ImageContent *window = new ImageContent(2 * h + 1, 2 * h + 1);
  sampling.warp(window, image, x, y, a11, a12, a21, a22);

  // An undersampled window is smoothed before it is shrunk into the patch,
  // in place: the filter's first pass has read the whole window before the
  // second writes it, so no second window is made and copied back.
  // Shrunk by featcraft's sampler, a large window is read on a few of its
  // rows only: the smoothing along x runs on those.
  if (ratio > 1) {
    if (patchOnly && sampling.resample == interpolateRotated)
      smoothRows(window, window, ratio / sampling.smoothingDivisor,
                 rowsReadIntoPatch(h, ratio, *patch));
    else
      smooth(window, window, ratio / sampling.smoothingDivisor);
  }
  sampling.resample(patch, window, (float)h, (float)h, 1 / ratio, 1 / ratio, 0);
  return window;
}

}  // namespace

ImageContent *normalizeAffinePatch(ImageContent *image, float x, float y, float scale, float angle,
                                   float mi11, float mi12, float mi21, float mi22, float &ratio,
                                   ImageContent *patch, const PatchSampling &sampling) {
  return samplePatch(image, x, y, scale, angle, mi11, mi12, mi21, mi22, ratio, patch, sampling,
                     false);
}

void computeHistAngles(ImageContent *magnitude, ImageContent *orientation,
                       std::vector<float> &angles, double peakFraction) {
  if (!magnitude || !orientation || !magnitude->fel || !orientation->fel) return;
  if (magnitude->x() != orientation->x() || magnitude->y() != orientation->y()) return;
  float hist[kOrientationBins] = {0};
  // One pixel's vote: its two bins and shares, added in row order.
  auto vote = [&](int r, int c) {
    const float m = magnitude->fel[r][c];
    const float w = patchMaskAt(r, c);
    if (!(m > 1) || !(w > 0) || !std::isfinite(m)) return;
    const float shifted = (float)(orientation->fel[r][c] + M_PI);
    const float f = (float)((double)shifted * kOrientationBins / kTwoPi);
    if (!std::isfinite(f)) return;
    const float b = std::floor(f);
    const float t = f - b;
    // Orientations lie in (-pi, pi], so f lies in [0, 36]; the bins wrap.
    // fmod leaves a bin number already in [0, 36) unchanged.
    const double whole = b;
    int bin = whole >= 0 && whole < kOrientationBins
                  ? (int)whole
                  : (int)std::fmod(whole, (double)kOrientationBins);
    if (bin < 0) bin += kOrientationBins;
    const int next = (bin + 1) % kOrientationBins;
    hist[bin] += m * (1 - t) * w;
    hist[next] += m * t * w;
  };
  const int rows = (int)magnitude->y(), cols = (int)magnitude->x();
  const bool vector = vectorPathsEnabled() && patch_mask && patch_mask->fel;
  for (int r = 1; r <= rows - 2; ++r) {
    // The vector step reads the mask row directly: only columns the mask has.
    const bool maskRow = vector && r < (int)patch_mask->y();
    const int vectorEnd = maskRow ? std::min(cols, (int)patch_mask->x()) : 0;
    for (int c = 1; c <= cols - 1;) {
      if (maskRow)
        c = orientationVotesAvx2(magnitude->fel[r], orientation->fel[r], patch_mask->fel[r], c,
                                 vectorEnd, hist, kOrientationBins, kTwoPi);
      // The vector step stops before a group it leaves to the scalar one.
      const int stop = maskRow ? std::min(c + 4, cols) : cols;
      for (; c < stop; ++c) vote(r, c);
    }
  }
  for (int pass = 0; pass < 6; ++pass) smoothHistogram(hist, kOrientationBins);

  float top = 0;
  for (float v : hist)
    if (v > top) top = v;
  for (int i = 0; i < kOrientationBins; ++i) {
    const int p = i == 0 ? kOrientationBins - 1 : i - 1;
    const int n = i == kOrientationBins - 1 ? 0 : i + 1;
    if (hist[i] > hist[p] && hist[i] > hist[n] && hist[i] / top > peakFraction) {
      const float offset = interpPeak(hist[p], hist[i], hist[n]);
      angles.push_back((float)((i + 0.5 + offset) * kTwoPi / kOrientationBins - M_PI));
    }
  }
}

void assignOrientations(ImageContent *window, ImageContent *patch, float ratio,
                        PatchDescriptorRoutine routine, CornerDescriptor *record,
                        FeatureList &out, const PatchSampling &sampling) {
  if (!window || !patch || !record) return;
  const int cx = (int)patch->x() / 2, cy = (int)patch->y() / 2;
  if (isSetAngle(record->angle)) {
    normalize(patch, cx, cy, (float)cx);
    CornerDescriptor *described = sampling.copyRecord(record);
    describe(routine, patch, described);
    out.push_back(described);
    return;
  }

  std::vector<float> angles;
  {
    // Gradient planes of the patch's size, kept by the thread from one
    // region to the next (every pixel is written).
    thread_local std::unique_ptr<ImageContent> magnitude, orientation;
    if (!magnitude || magnitude->x() != patch->x() || magnitude->y() != patch->y()) {
      magnitude.reset(new ImageContent(patch->y(), patch->x()));
      orientation.reset(new ImageContent(patch->y(), patch->x()));
    }
    // The histogram reads orientations only under the patch mask.
    GradOriImagesUnderMask(patch, magnitude.get(), orientation.get());
    computeHistAngles(magnitude.get(), orientation.get(), angles, sampling.peakFraction);
  }
  // Each orientation resamples the patch from the window, rotated.
  const float wx = (float)(window->x() / 2), wy = (float)(window->y() / 2);
  for (float a : angles) {
    sampling.resample(patch, window, wx, wy, 1 / ratio, 1 / ratio, (float)(-180.0 * a / M_PI));
    normalize(patch, cx, cy, (float)cx);
    CornerDescriptor *described = sampling.copyRecord(record);
    described->angle = a;
    describe(routine, patch, described);
    out.push_back(described);
  }
}

void assignOrientationsGrad(ImageContent *magnitude, ImageContent *orientation,
                            GradientDescriptorRoutine routine, CornerDescriptor *record,
                            FeatureList &out) {
  if (!record) return;
  std::vector<float> angles;
  computeHistAngles(magnitude, orientation, angles);
  for (float a : angles) {
    CornerDescriptor *described = newCopyOf(record);
    described->angle = a;
    if (routine) routine(magnitude, orientation, described);
    out.push_back(described);
  }
}

bool isDescribableRegion(const CornerDescriptor *record, double windowPerScale) {
  if (!record) return false;
  if (!(std::fabs(record->x) < kMaxCentreCoordinate && std::fabs(record->y) < kMaxCentreCoordinate))
    return false;
  if (!(record->cornerScale > 0) || affineWindowHalfWidth(record->cornerScale, windowPerScale) < 0)
    return false;
  return isSoundShape(record->mi11, record->mi12, record->mi21, record->mi22);
}

bool isSoundShape(float mi11, float mi12, float mi21, float mi22) {
  const double m11 = mi11, m12 = mi12, m21 = mi21, m22 = mi22;
  if (!std::isfinite(m11) || !std::isfinite(m12) || !std::isfinite(m21) || !std::isfinite(m22))
    return false;
  // A singular shape squeezes the region to a line: its ellipse is degenerate.
  const double det = m11 * m22 - m12 * m21;
  const double norm = m11 * m11 + m12 * m12 + m21 * m21 + m22 * m22;
  return std::fabs(det) > 1e-12 * norm && norm > 0;
}

void computeDescriptor(ImageContent *image, ImageContent *patch, PatchDescriptorRoutine routine,
                       CornerDescriptor *record, FeatureList &out,
                       const PatchSampling &sampling) {
  if (!isDescribableRegion(record, sampling.windowPerScale)) {
    reportErr() << "warning: region at (" << record->x << ", " << record->y << ") with scale "
              << record->cornerScale << " and shape " << record->mi11 << " " << record->mi12
              << " " << record->mi21 << " " << record->mi22
              << " skipped: not a valid region" << std::endl;
    return;
  }
  float ratio = 0;
  // A region with its orientation is described on the patch alone; without
  // one, the patch is resampled from the window at each orientation found.
  ImageContent *window = samplePatch(image, record->x, record->y, record->cornerScale,
                                     record->angle, record->mi11, record->mi12, record->mi21,
                                     record->mi22, ratio, patch, sampling,
                                     isSetAngle(record->angle));
  assignOrientations(window, patch, ratio, routine, record, out, sampling);
  delete window;
}

void computeDescriptors(ImageContent *image, FeatureList &list, PatchDescriptorRoutine routine,
                        int patchSize) {
  // Patches are sampled around a centre pixel: the side must be odd.
  if (patchSize < 3 || patchSize % 2 == 0 || patchSize > 4 * kMaxWindowHalfWidth) {
    reportErr() << "computeDescriptors: the patch side must be odd and at least 3, not "
              << patchSize << std::endl;
    return;
  }
  initPatchMask(patchSize);
  CornerDescriptor work;
  ImageContent patch(patchSize, patchSize);
  FeatureList out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (!list[i]) continue;
    work.copy(list[i]);
    computeDescriptor(image, &patch, routine, &work, out);
    if (i % 100 == 0) {
      reportOut() << "\rdescriptor " << i << " of " << list.size() << "    " << std::flush;
    }
  }
  list.clear();
  list.swap(out);
  reportOut() << list.size() << std::endl;
}
