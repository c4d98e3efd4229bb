#include "tools/dorozuzud/regionDescriptors.h"

#include <cmath>

#include "ImageContent/imageContent.h"
#include "descriptors/descriptors.h"
#include "descriptors/pipeline.h"
#include "features/patchMask.h"
#include "features/photometric.h"
#include "gauss_iir/fixed_kernels.h"
#include "gauss_iir/gauss_masks.h"

namespace {

// Edge thresholds of the shape context on the plain differences of a
// normalised patch.
const float kEdgeLow = 5.0f;
const float kEdgeHigh = 15.0f;

// Builds the normalised patch, runs a built family on it and marks the
// record described.
void describeOnPatch(ImageContent *image, CornerDescriptor *record, PatchDescriptorRoutine family) {
  if (!image || !record) return;
  ImageContent *patch = regionPatch(image, record);
  family(patch, record);
  record->ok = 1;
  delete patch;
}

int diffInvariantsRoutine(ImageContent *patch, CornerDescriptor *record) {
  diffInvariantsOnPatch(patch, record);
  return 0;
}

int shapeContextRoutine(ImageContent *patch, CornerDescriptor *record) {
  shapeContextOnPatch(patch, record);
  return 0;
}

}  // namespace

ImageContent *regionPatch(ImageContent *image, CornerDescriptor *record, bool photometric) {
  ImageContent *patch = new ImageContent(kRegionPatchSide, kRegionPatchSide);
  record->normalizeAffine(image, patch);
  if (photometric) normalize(patch, kRegionPatchCentre, kRegionPatchCentre, 20.0f);
  return patch;
}

void describeSteerableFilters(ImageContent *image, CornerDescriptor *record) {
  // The 41 x 41 steerable kernels cover the whole patch.
  static_assert(2 * gsize + 1 == kRegionPatchSide, "steerable kernels must fit the patch");
  describeOnPatch(image, record, computeSteerableFilters);
}

void describeDiffInvariants(ImageContent *image, CornerDescriptor *record) {
  describeOnPatch(image, record, diffInvariantsRoutine);
}

void describeMoments(ImageContent *image, CornerDescriptor *record) {
  describeOnPatch(image, record, computeMoments);
}

void describeComplexFilters(ImageContent *image, CornerDescriptor *record) {
  describeOnPatch(image, record, computeComplexFilters);
}

void describeSift(ImageContent *image, CornerDescriptor *record) {
  describeOnPatch(image, record, computeSift);
}

void describeGloh(ImageContent *image, CornerDescriptor *record) {
  describeOnPatch(image, record, computeGloh);
}

void describeShapeContext(ImageContent *image, CornerDescriptor *record) {
  describeOnPatch(image, record, shapeContextRoutine);
}

void describeSpin(ImageContent *image, CornerDescriptor *record) {
  describeOnPatch(image, record, computeSpin);
}

void describeGradientPca(ImageContent *image, CornerDescriptor *record) {
  describeOnPatch(image, record, computeGradientPca);
}

void describeCrossCorrelation(ImageContent *image, CornerDescriptor *record) {
  if (!image || !record) return;
  // The samples are smoothed before the photometric step, so the patch is
  // warped without it and the smoothed copy is normalised instead.
  ImageContent *patch = regionPatch(image, record, false);
  ImageContent smoothed(kRegionPatchSide, kRegionPatchSide);
  smoothSqrt(patch, &smoothed);
  normalize(&smoothed, kRegionPatchCentre, kRegionPatchCentre, 20.0f);
  record->allocVec(CCSize * CCSize);
  crossCorrelationGrid(&smoothed, record->vec);
  record->ok = 1;
  delete patch;
}

void crossCorrelationGrid(ImageContent *smoothed, float *out) {
  const int step = kRegionPatchSide / CCSize;  // 4: rows 4 .. 36
  for (int i = 0; i < CCSize; ++i)
    for (int k = 0; k < CCSize; ++k)
      out[CCSize * i + k] = smoothed->fel[step * (i + 1)][step * (k + 1)];
  normalizeVector(out, CCSize * CCSize);
  quantizeHistogram(out, CCSize * CCSize);
}

void computeLocalJet(ImageContent *image, CornerDescriptor *record) {
  if (!image || !record) return;
  record->origScale = record->cornerScale;
  record->allocVec(kLocalJetLength);
  float *v = record->vec;
  const float s = record->cornerScale;
  // Outside the image no Gaussian window fits: the jet stays 0 there (and
  // the truncation to int is only done for positions that can be pixels).
  const bool inside = record->x >= 0 && record->y >= 0 && record->x < (float)image->x() &&
                      record->y < (float)image->y();
  if (inside) {
    const int x = (int)record->x, y = (int)record->y;
    // L, then the 2, 3, 4 and 5 derivatives of each order up to jetOrder,
    // all from one pass over the window.
    const int order = record->jetOrder;
    const int count = order <= 0 ? 1 : order == 1 ? 3 : order == 2 ? 6 : order == 3 ? 10 : 15;
    localJetAt(x, y, image, s, count, v);
  }
  record->ok = 1;
}

void diffInvariantsOnPatch(ImageContent *patch, CornerDescriptor *record) {
  const float x = record->x, y = record->y, scale = record->cornerScale;
  record->x = record->y = (float)kRegionPatchCentre;
  record->cornerScale = kInvariantJetScale;
  computeLocalJet(patch, record);
  record->x = x;
  record->y = y;
  record->cornerScale = scale;

  // The jet without its smoothed value is in the order of the steerable
  // responses, which the invariant formulas take.
  float invariants[12];
  diffInvariantsFromDerivatives(record->vec + 1, invariants);
  record->allocVec(12);
  for (int i = 0; i < 12; ++i) record->vec[i] = invariants[i];
  record->ok = 1;
  record->changeBase(dinv_base);
}

void shapeContextOnPatch(ImageContent *patch, CornerDescriptor *record) {
  ImageContent magnitude(patch->y(), patch->x()), orientation(patch->y(), patch->x());
  edgeGradientImages(patch, &magnitude, &orientation, kEdgeLow, kEdgeHigh);
  record->allocVec(ShapeSize);
  gradientHistogram(record->vec, &magnitude, &orientation, 0.0f, SOriSize, SIndexSize);
  normalizeAndClip(record->vec, ShapeSize, SMaxIndexVal);
  quantizeHistogram(record->vec, ShapeSize);
  record->pca(SC_PCA_DIM, sc_pca_avg, &sc_pca_base[0][0]);
}

float momentPow(ImageContent *patch, float a, float b, float c) {
  if (!patch || !patch->fel || patch->x() != patch->y()) return 0.0f;
  const int r = (int)patch->x() / 2;
  float sum = 0.0f;
  for (int i = -r; i <= r; ++i)
    for (int j = -r; j <= r; ++j)
      if (i * i + j * j < r * r)
        sum += powf((float)i, a) * powf((float)j, b) * powf(patch->fel[r + i][r + j], c);
  return sum;
}
