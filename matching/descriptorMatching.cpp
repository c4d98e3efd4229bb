// Descriptor matchers and the patch distance of two regions.
#include "matching/descriptorMatching.h"

#include <cmath>
#include <iostream>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "matching/matchChecks.h"
#include "matrix/matrix.h"
#include "stats/stats.h"

namespace {

const float kGeometryTolerance = 5.0f;  // pixels from the epipolar line or the image
const int kPatchHalf = 30;             // SSD patches: 2 x 30 + 3 = 63 pixels a side
const float kPatchScale = 10;

// Photometric normalisation of a square patch over the disc inscribed in it:
// mean m and standard deviation s of the pixels under the disc, then every
// pixel v becomes 128 + 50 (v - m) / s clipped to 0..255; a patch without
// contrast under the disc becomes 128. The disc is where the circular weight
// mask of the patch's side is above 0.
void normalizeOverDisc(ImageContent *patch) {
  const int side = (int)patch->x(), c = side / 2, r2 = c * c;
  auto inside = [&](int row, int col) { return (row - c) * (row - c) + (col - c) * (col - c) < r2; };
  double sum = 0;
  long n = 0;
  for (int row = 0; row < (int)patch->y(); row++)
    for (int col = 0; col < side; col++)
      if (inside(row, col)) {
        sum += patch->fel[row][col];
        n++;
      }
  if (n == 0) return;
  const double mean = sum / n;
  double var = 0;
  for (int row = 0; row < (int)patch->y(); row++)
    for (int col = 0; col < side; col++)
      if (inside(row, col)) var += (patch->fel[row][col] - mean) * (patch->fel[row][col] - mean);
  const double sd = std::sqrt(var / n);
  const bool contrast = std::isfinite(sd) && sd > 1e-4 * (std::fabs(mean) + 1);
  for (int row = 0; row < (int)patch->y(); row++)
    for (int col = 0; col < side; col++) {
      const double v = contrast ? 128 + 50 * (patch->fel[row][col] - mean) / sd : 128.0;
      patch->fel[row][col] = (float)std::fmin(255.0, std::fmax(0.0, v));
    }
}

// Best candidate of list2 for a, below maxD, passing the geometric test;
// previous is the best one before it (both -1 when none).
template <class Geometry>
void bestCandidate(const CornerDescriptor *a, const FeatureList &list2, size_t n2, float maxD,
                   Geometry passes, long &best, long &previous) {
  best = previous = -1;
  float bestD = maxD;
  for (size_t j = 0; j < n2; j++) {
    float d;
    if (!descriptorDistance(a, list2[j], d)) continue;
    // The geometric test runs only for a candidate that beats the best so far.
    if (d < bestD && passes(list2[j])) {
      previous = best;
      best = (long)j;
      bestD = d;
    }
  }
}

// Keeps each record in its first pair only, in both lists.
void keepFirstPairs(FeatureList &list1, FeatureList &list2) {
  removeFloatMatches(list1, list2);
  removeFloatMatches(list2, list1);
}

}  // namespace

bool descriptorDistance(const CornerDescriptor *a, const CornerDescriptor *b, float &d) {
  if (!a || !b || a->size <= 0 || a->size != b->size || !a->vec || !b->vec) return false;
  d = distEuc(a->vec, b->vec, b->size);
  return true;
}

void getNormPoint(ImageContent *image, const CornerDescriptor *region, ImageContent *patch,
                  float f) {
  const float k = region->cornerScale / f;
  const float c = std::cos(region->angle), s = std::sin(region->angle);
  const float w11 = k * (region->mi11 * c + region->mi12 * s);
  const float w12 = k * (region->mi12 * c - region->mi11 * s);
  const float w21 = k * (region->mi21 * c + region->mi22 * s);
  const float w22 = k * (region->mi22 * c - region->mi21 * s);
  patch->interpolate(image, region->x, region->y, w11, w12, w21, w22);
  normalizeOverDisc(patch);
}

float SSD(ImageContent *image1, const CornerDescriptor *region1, ImageContent *image2,
          const CornerDescriptor *region2) {
  const int side = 2 * kPatchHalf + 3;
  ImageContent p1(side, side), p2(side, side);
  getNormPoint(image1, region1, &p1, kPatchScale);
  getNormPoint(image2, region2, &p2, kPatchScale);
  float sum = 0;
  for (int row = 0; row < side; row++)
    for (int col = 0; col < side; col++) {
      const float d = p1.fel[row][col] - p2.fel[row][col];
      sum += d * d;
    }
  return std::sqrt(sum);
}

void SSD(ImageContent *image1, FeatureList &list1, ImageContent *image2, FeatureList &list2,
         float max) {
  for (size_t i = 0; i < list1.size() && i < list2.size();) {
    const float d = SSD(image1, list1[i], image2, list2[i]);
    reportOut() << "\rSSD " << i << " of " << list1.size() << " ssd  " << d << "   "
                << std::flush;
    if (d > max) {
      list1.erase(list1.begin() + i);
      list2.erase(list2.begin() + i);
    } else {
      i++;
    }
  }
}

void matchDescriptors(const FeatureList &list1, const FeatureList &list2, const Matrix &,
                      const Matrix &F, FeatureList &out1, FeatureList &out2, FeatureList &out3,
                      float maxD) {
  // The sizes at the start: an output may be one of the input lists.
  const size_t n1 = list1.size(), n2 = list2.size();
  for (size_t i = 0; i < n1; i++) {
    reportOut() << "\rdescriptor " << i << std::flush;
    CornerDescriptor *a = list1[i];
    long best, previous;
    float dist;
    bestCandidate(a, list2, n2, maxD,
                  [&](const CornerDescriptor *b) { return checkEpip(a, b, F, kGeometryTolerance, dist); },
                  best, previous);
    if (best < 0) continue;
    out1.push_back(a);
    out2.push_back(list2[best]);
    out3.push_back(list2[previous >= 0 ? previous : best]);
  }
}

void checkMatchDescriptors(FeatureList &list1, FeatureList &list2, const Matrix &,
                           const Matrix &H, float maxD) {
  FeatureList found1, found2;
  for (size_t i = 0; i < list1.size(); i++) {
    reportOut() << "\rdescriptor " << i << std::flush;
    CornerDescriptor *a = list1[i];
    long best, previous;
    float dist;
    bestCandidate(a, list2, list2.size(), maxD,
                  [&](const CornerDescriptor *b) { return checkHomog(a, b, H, kGeometryTolerance, dist); },
                  best, previous);
    if (best < 0) continue;
    found1.push_back(a);
    found2.push_back(list2[best]);
  }
  list1.swap(found1);
  list2.swap(found2);
}

void matchDescriptorsSimilar(FeatureList &list1, FeatureList &list2, const Matrix &,
                             const Matrix &, float maxD) {
  FeatureList found1, found2;
  for (size_t i = 0; i < list1.size(); i++) {
    reportOut() << "\rdescriptor " << i << std::flush;
    for (CornerDescriptor *b : list2) {
      float d;
      if (descriptorDistance(list1[i], b, d) && d < maxD) {
        found1.push_back(list1[i]);
        found2.push_back(b);
      }
    }
  }
  keepFirstPairs(found1, found2);
  list1.swap(found1);
  list2.swap(found2);
}

void matchDescriptorsNearest(FeatureList &list1, FeatureList &list2, const Matrix &,
                             const Matrix &F, float thr) {
  FeatureList a1, b1, c1, a2, b2, c2;
  matchDescriptors(list1, list2, F, F, a1, b1, c1, thr);
  const Matrix Ft = F.transpose();
  matchDescriptors(list2, list1, Ft, Ft, a2, b2, c2, thr);
  FeatureList result1, result2;
  for (size_t k = 0; k < a1.size(); k++)
    for (size_t m = 0; m < a2.size(); m++) {
      const bool agrees =
          b2[m] == a1[k] && (a2[m] == b1[k] || a2[m] == c1[k] || c2[m] == a1[k]);
      if (agrees) {
        result1.push_back(a1[k]);
        result2.push_back(b1[k]);
      }
    }
  keepFirstPairs(result1, result2);
  list1.swap(result1);
  list2.swap(result2);
}
