#include "features/orientation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ImageContent/arcTangent.h"
#include "ImageContent/imageContent.h"
#include "ImageContent/vectorPaths.h"
#include "features/corner.h"
#include "features/maskedGradients_avx2.h"
#include "features/orientationBins_avx2.h"
#include "features/patchMask.h"
#include "gauss_iir/fixed_kernels.h"
#include "gauss_iir/gauss_masks.h"

namespace {

const double kTwoPi = 6.2831853072;  // the angle unit of the orientation votes

bool validTriple(ImageContent *p, ImageContent *m, ImageContent *o) {
  return ImageContent::sameSize(p, m) && ImageContent::sameSize(p, o) && p->x() > 0 && p->y() > 0;
}

// Gaussian weight of pixel (row i, col j) around the sub-pixel centre.
float gaussWeight(int i, int j, float cx, float cy, float s) {
  const float d2 = (i - cy) * (i - cy) + (j - cx) * (j - cx);
  if (s == 0) return d2 == 0 ? 1.0f : 0.0f;
  return (float)std::exp(d2 / (-2 * s * s));
}

// First bin holding the largest positive value, -1 when no bin is positive.
int peakBin(const float *hist, int n) {
  int peak = -1;
  float best = 0;
  for (int i = 0; i < n; i++) {
    if (hist[i] > best) {
      best = hist[i];
      peak = i;
    }
  }
  return peak;
}

}  // namespace

int orientationHistogramBin(float orientation) {
  int bin = (int)((orientation + M_PI + 0.001) * kOrientationBins / (2 * M_PI));
  if (bin > kOrientationBins - 1) bin = kOrientationBins - 1;
  if (bin < 0) bin = 0;
  return bin;
}

namespace {

// Central (or doubled one-sided) differences at (r, c) of a w x h plane.
inline void patchGradient(float **p, int w, int h, int r, int c, float &dx, float &dy) {
  if (w < 2) dx = 0;
  else if (c == 0) dx = 2 * (p[r][1] - p[r][0]);
  else if (c == w - 1) dx = 2 * (p[r][c] - p[r][c - 1]);
  else dx = p[r][c + 1] - p[r][c - 1];
  if (h < 2) dy = 0;
  else if (r == 0) dy = 2 * (p[1][c] - p[0][c]);
  else if (r == h - 1) dy = 2 * (p[r][c] - p[r - 1][c]);
  else dy = p[r + 1][c] - p[r - 1][c];
}

}  // namespace

void GradOriImages(ImageContent *patch, ImageContent *magnitude, ImageContent *orientation) {
  if (!validTriple(patch, magnitude, orientation)) return;
  const int w = (int)patch->x(), h = (int)patch->y();
  float **p = patch->fel;
  std::vector<float> gx(w), gy(w);
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) patchGradient(p, w, h, r, c, gx[c], gy[c]);
    gradientMagnitudes(gx.data(), gy.data(), magnitude->fel[r], w);
    arcTangents(gy.data(), gx.data(), orientation->fel[r], w);
  }
}

void GradOriImagesUnderMask(ImageContent *patch, ImageContent *magnitude,
                            ImageContent *orientation) {
  if (!validTriple(patch, magnitude, orientation)) return;
  const int w = (int)patch->x(), h = (int)patch->y();
  float **p = patch->fel;
  const int maskRows = patch_mask ? (int)patch_mask->y() : 0;
  const int maskCols = patch_mask ? std::min((int)patch_mask->x(), w) : 0;
  std::vector<float> gx(w), gy(w);
  const bool vector = vectorPathsEnabled();
  for (int r = 0; r < h; r++) {
    if (r > 0 && r < h - 1 && w > 2) {
      // Interior rows: plain central differences between the end columns.
      const float *above = p[r - 1], *row = p[r], *below = p[r + 1];
      if (!vector || !centralDifferencesAvx2(above, row, below, gx.data(), gy.data(), w))
        for (int c = 1; c < w - 1; c++) {
          gx[c] = row[c + 1] - row[c - 1];
          gy[c] = below[c] - above[c];
        }
      patchGradient(p, w, h, r, 0, gx[0], gy[0]);
      patchGradient(p, w, h, r, w - 1, gx[w - 1], gy[w - 1]);
    } else {
      for (int c = 0; c < w; c++) patchGradient(p, w, h, r, c, gx[c], gy[c]);
    }
    float *mag = magnitude->fel[r], *ori = orientation->fel[r];
    gradientMagnitudes(gx.data(), gy.data(), mag, w);
    // The arc tangent is the costly part and is never read off the mask: it
    // is taken over the columns from the first to the last one inside the
    // mask, and kept only where the mask is positive.
    const float *mask = r < maskRows ? patch_mask->fel[r] : nullptr;
    int first = 0, end = mask ? maskCols : 0;
    while (first < end && !(mask[first] > 0)) first++;
    while (end > first && !(mask[end - 1] > 0)) end--;
    for (int c = 0; c < first; c++) ori[c] = 0.0f;
    arcTangents(gy.data() + first, gx.data() + first, ori + first, end - first);
    if (!vector || !keepUnderMaskAvx2(ori, mask, first, end))
      for (int c = first; c < end; c++) ori[c] = mask[c] > 0 ? ori[c] : 0.0f;
    for (int c = end; c < w; c++) ori[c] = 0.0f;
  }
}

void GradOriImages_s1(ImageContent *patch, ImageContent *magnitude, ImageContent *orientation) {
  if (!validTriple(patch, magnitude, orientation)) return;
  ImageContent dx(patch->y(), patch->x());
  ImageContent dy(patch->y(), patch->x());
  dX6(patch, &dx);
  dY6(patch, &dy);
  const uint n = patch->size();
  for (uint i = 0; i < n; i++) {
    const float gx = dx.fel[0][i], gy = dy.fel[0][i];
    magnitude->fel[0][i] = std::sqrt(gx * gx + gy * gy);
    orientation->fel[0][i] = std::atan2(gy, gx);
  }
}

void LapOriImages(ImageContent *patch, ImageContent *magnitude, ImageContent *orientation) {
  if (!validTriple(patch, magnitude, orientation)) return;
  const int w = (int)patch->x(), h = (int)patch->y();
  float **p = patch->fel;
  auto clampTo = [](int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); };
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      float lx = 0, ly = 0;
      if (c > 0 && c < w - 1) lx = p[r][clampTo(c - 2, w)] + p[r][clampTo(c + 2, w)] - 2 * p[r][c];
      if (r > 0 && r < h - 1) ly = p[clampTo(r - 2, h)][c] + p[clampTo(r + 2, h)][c] - 2 * p[r][c];
      magnitude->fel[r][c] = std::fabs(lx + ly);
      orientation->fel[r][c] = std::atan2(ly, lx);
    }
  }
}

void smoothHistogram(float *hist, int n) {
  if (hist == nullptr || n <= 0) return;
  float prevOld = hist[n - 1];  // bin 0's left neighbour: the old last bin
  const float first = hist[0];
  for (int i = 0; i < n; i++) {
    const float own = hist[i];
    const float right = (i == n - 1) ? (n == 1 ? first : hist[0]) : hist[i + 1];
    hist[i] = (prevOld + own + right) / 3;
    prevOld = own;
  }
}

float interpPeak(float a, float b, float c) {
  if (b < 0) {
    a = -a;
    b = -b;
    c = -c;
  }
  const float denom = a - 2 * b + c;
  if (denom == 0) return 0.0f;
  return (float)(0.5 * (a - c) / denom);
}

void Corner::computeHistAngle(ImageContent *magnitude, ImageContent *orientation) {
  if (!ImageContent::sameSize(magnitude, orientation)) return;
  const int w = (int)magnitude->x(), h = (int)magnitude->y();
  // First the bin and the vote of every pixel that votes, which do not
  // depend on each other, then the votes added in row order.
  // The vector path takes the bins of a whole row at once, the scalar one
  // only those of the pixels that vote; the votes are added in row order.
  const bool vector = vectorPathsEnabled() && w > 2;
  thread_local std::vector<int> rowBins;
  if (vector) rowBins.resize((size_t)w);
  float hist[kOrientationBins] = {0};
  for (int r = 1; r < h - 1; r++) {
    const float *ori = orientation->fel[r];
    if (vector) {
      int c = 1 + orientationHistogramBinsAvx2(ori + 1, rowBins.data() + 1, w - 2,
                                               kOrientationBins);
      for (; c < w - 1; c++) rowBins[c] = orientationHistogramBin(ori[c]);
    }
    for (int c = 1; c < w - 1; c++) {
      const float m = magnitude->fel[r][c];
      const float weight = patchMaskAt(r, c);
      if (!(m > 1) || !(weight > 0)) continue;
      hist[vector ? rowBins[c] : orientationHistogramBin(ori[c])] += m * weight;
    }
  }
  for (int pass = 0; pass < 6; pass++) smoothHistogram(hist, kOrientationBins);
  const int peak = peakBin(hist, kOrientationBins);
  if (peak < 0) {
    // No gradient strong enough under the mask: a flat patch has no
    // preferred direction; 0 keeps every later rotation well defined.
    angle = 0;
    return;
  }
  const float before = hist[(peak + kOrientationBins - 1) % kOrientationBins];
  const float after = hist[(peak + 1) % kOrientationBins];
  angle = (float)((peak + 0.5 + interpPeak(before, hist[peak], after)) * 2 * M_PI /
                      kOrientationBins -
                  M_PI);
}

void Corner::computeHistAngle(ImageContent *image) {
  ImageContent patch(kPatchMaskSize, kPatchMaskSize);
  ImageContent magnitude(kPatchMaskSize, kPatchMaskSize);
  ImageContent orientation(kPatchMaskSize, kPatchMaskSize);
  normalizeAffine(image, &patch);  // computes the angle first when it is missing
  // The histogram of the turned patch measures the orientation relative to
  // the turn; the region's orientation is the turn plus that residual.
  const double turn = angle <= 2 * M_PI ? angle : 0.0;
  // The histogram reads orientations only under the patch mask.
  GradOriImagesUnderMask(&patch, &magnitude, &orientation);
  computeHistAngle(&magnitude, &orientation);
  double total = turn + angle;
  while (total > M_PI) total -= 2 * M_PI;
  while (total <= -M_PI) total += 2 * M_PI;
  angle = (float)total;
}

void Corner::computeAngleOrivote(ImageContent *magnitude, ImageContent *orientationBins) {
  if (!ImageContent::sameSize(magnitude, orientationBins)) return;
  const int R = (int)(3 * cornerScale + 2);
  if (!isOK(R, (int)magnitude->x() - R, (int)magnitude->y() - R)) return;
  const int nbins = 73;
  float hist[nbins] = {0};
  const int cx = (int)x, cy = (int)y;
  for (int i = cy - R; i < cy + R; i++) {
    for (int j = cx - R; j < cx + R; j++) {
      int bin = (int)orientationBins->fel[i][j];
      if (bin < 0 || bin >= nbins) continue;  // not an orientation bin number
      hist[bin] += magnitude->fel[i][j] * gaussWeight(i, j, x, y, cornerScale);
    }
  }
  const int best = peakBin(hist, nbins);
  if (best >= 0) angle = (float)(best * kTwoPi / 72);
  ok = 1;
}

void Corner::computeAngleSimple(ImageContent *magnitude, ImageContent *orientationBins) {
  if (!ImageContent::sameSize(magnitude, orientationBins)) return;
  const int R = (int)(3 * cornerScale + 2);
  if (!isOK(R, (int)magnitude->x() - R, (int)magnitude->y() - R)) return;
  angle = (float)(orientationBins->fel[(int)y][(int)x] * kTwoPi / 72);
}

void Corner::computeAngleMean(ImageContent *magnitude, ImageContent *angles) {
  if (!ImageContent::sameSize(magnitude, angles)) return;
  int R = (int)(3 * cornerScale + 2);
  if (!isOK(R, (int)magnitude->x() - R, (int)magnitude->y() - R)) return;
  R /= 2;
  if (R < 1) return;
  const int cx = (int)x, cy = (int)y;
  double sum = 0;
  for (int i = cy - R; i < cy + R; i++)
    for (int j = cx - R; j < cx + R; j++) sum += angles->fel[i][j];
  angle = (float)(sum / ((2 * R) * (2 * R)));
  ok = 1;
}

void Corner::computeAngleAtan2(ImageContent *image) {
  if (image == nullptr) return;
  const int R = (int)(3 * cornerScale + 2);
  if (!isOK(R, (int)image->x() - R, (int)image->y() - R)) return;
  const float gy = dYf((int)x, (int)y, image, cornerScale);
  const float gx = dXf((int)x, (int)y, image, cornerScale);
  angle = std::atan2(gy, gx);
  ok = 1;
}

void Corner::computeAngle(ImageContent *angles) {
  if (angles == nullptr) return;
  const int R = (int)(3 * cornerScale + 2) / 2;
  if (!isOK(R, (int)angles->x() - R, (int)angles->y() - R)) return;
  if (R < 1) return;
  const int cx = (int)x, cy = (int)y;
  const float a0 = angles->fel[cy][cx];
  double sum = 0;
  for (int i = cy - R; i < cy + R; i++) {
    for (int j = cx - R; j < cx + R; j++) {
      double diff = a0 - angles->fel[i][j];
      if (diff > M_PI) diff -= kTwoPi;
      else if (diff < -M_PI) diff += kTwoPi;
      sum += diff * gaussWeight(i, j, x, y, cornerScale);
    }
  }
  angle = (float)(a0 - sum / ((2 * R) * (2 * R)));
  ok = 1;
}
