// SIFT descriptor: 4 x 4 cells x 8 orientations of the patch gradients,
// clipped and quantised to bytes.

#include "descriptors/descriptors.h"
#include "descriptors/familyUtil.h"

using descriptor_detail::describeGivenGradients;
using descriptor_detail::describePatchGradients;

namespace {

// Shared by both entry points. The record's angle goes to gradientHistogram, so the bins are taken
// relative to the region's orientation.
void siftFromGradients(ImageContent *magnitude, ImageContent *orientation, float angle,
                       CornerDescriptor *record) {
  record->allocVec(SiftSize);
  gradientHistogram(record->vec, magnitude, orientation, angle, OriSize, IndexSize);
  // Normalisation and clipping at MaxIndexVal come before quantisation, so the quantised values
  // come from the clipped vector.
  normalizeAndClip(record->vec, SiftSize, MaxIndexVal);
  quantizeHistogram(record->vec, SiftSize);
}

}  // namespace

int computeSift(ImageContent *patch, CornerDescriptor *record) {
  // describePatchGradients derives the gradient images from the patch and passes them to
  // siftFromGradients.
  return describePatchGradients(patch, record, SiftSize, "computeSift", siftFromGradients);
}

void computeSiftGrad(ImageContent *magnitude, ImageContent *orientation,
                     CornerDescriptor *record) {
  // Here the gradient images come from the caller, matching GradientDescriptorRoutine.
  describeGivenGradients(magnitude, orientation, record, SiftSize, "computeSiftGrad",
                         siftFromGradients);
}
