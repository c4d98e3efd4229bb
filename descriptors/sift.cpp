// SIFT descriptor: 4 x 4 cells x 8 orientations of the patch gradients,
// clipped and quantised to bytes.

#include <cmath>

#include "descriptors/descriptors.h"
#include "descriptors/familyUtil.h"
#include "features/orientation.h"

using descriptor_detail::isFloatImage;
using descriptor_detail::rejectInput;
using descriptor_detail::sameSize;

namespace {

// The record's angle, or 0 when it holds no orientation (outside -pi..pi,
// e.g. 1000).
float recordAngle(const CornerDescriptor *record) {
  const float a = record->angle;
  return (a < -M_PI || a > M_PI || !std::isfinite(a)) ? 0.0f : a;
}

void siftFromGradients(ImageContent *magnitude, ImageContent *orientation, float angle,
                       CornerDescriptor *record) {
  record->allocVec(SiftSize);
  gradientHistogram(record->vec, magnitude, orientation, angle, OriSize, IndexSize);
  normalizeAndClip(record->vec, SiftSize, MaxIndexVal);
  quantizeHistogram(record->vec, SiftSize);
}

}  // namespace

int computeSift(ImageContent *patch, CornerDescriptor *record) {
  if (!record) return -1;
  if (!isFloatImage(patch)) return rejectInput(record, SiftSize, "computeSift");
  ImageContent *M = new ImageContent(patch->y(), patch->x());
  ImageContent *O = new ImageContent(patch->y(), patch->x());
  GradOriImages(patch, M, O);
  // The patch is already rotated to the record's orientation.
  siftFromGradients(M, O, 0.0f, record);
  delete M;
  delete O;
  return 0;
}

void computeSiftGrad(ImageContent *magnitude, ImageContent *orientation,
                     CornerDescriptor *record) {
  if (!record) return;
  if (!isFloatImage(magnitude) || !isFloatImage(orientation) ||
      !sameSize(magnitude, orientation)) {
    rejectInput(record, SiftSize, "computeSiftGrad");
    return;
  }
  siftFromGradients(magnitude, orientation, recordAngle(record), record);
}
