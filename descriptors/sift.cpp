// SIFT descriptor: 4 x 4 cells x 8 orientations of the patch gradients,
// clipped and quantised to bytes.

#include "descriptors/descriptors.h"
#include "descriptors/familyUtil.h"

using descriptor_detail::describePatchGradients;
using descriptor_detail::isFloatImage;
using descriptor_detail::recordAngle;
using descriptor_detail::rejectInput;
using descriptor_detail::sameSize;

namespace {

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
  describePatchGradients(patch, record, siftFromGradients);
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
