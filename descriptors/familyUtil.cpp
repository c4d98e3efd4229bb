/*
 * Shared entry points of the gradient descriptors: describePatchGradients turns a grey float patch
 * into magnitude and orientation planes under the patch mask and passes them to the descriptor
 * with angle 0, while describeGivenGradients checks given planes and passes the record's angle.
 * Unusable input of either goes to rejectInput, which sizes the record's vector and reports.
 */
#include "descriptors/familyUtil.h"

#include <cmath>
#include <memory>

#include "ImageContent/report.h"
#include "features/orientation.h"

namespace descriptor_detail {

namespace {

float recordAngle(const CornerDescriptor *record) {
  const float a = record->angle;
  // Outside -pi..pi or not finite means no angle is held, e.g. 1000 gives 0.
  return (a < -M_PI || a > M_PI || !std::isfinite(a)) ? 0.0f : a;
}

}  // namespace

int describePatchGradients(ImageContent *patch, CornerDescriptor *record, int length,
                           const char *routine, GradientDescriptor describe) {
  // A null record returns -1 with no message.
  if (!record) return -1;
  if (!ImageContent::isGreyFloat(patch)) return rejectInput(record, length, routine);
  // Gradient planes of the patch's size, kept by the thread from one patch
  // to the next (every pixel is written).
  thread_local std::unique_ptr<ImageContent> magnitude, orientation;
  // Planes are rebuilt only on a size change; the constructor takes rows, then columns.
  if (!magnitude || magnitude->x() != patch->x() || magnitude->y() != patch->y()) {
    magnitude.reset(new ImageContent(patch->y(), patch->x()));
    orientation.reset(new ImageContent(patch->y(), patch->x()));
  }
  // The gradient descriptors weight every sample by the patch mask.
  GradOriImagesUnderMask(patch, magnitude.get(), orientation.get());
  describe(magnitude.get(), orientation.get(), 0.0f, record);
  return 0;
}

void describeGivenGradients(ImageContent *magnitude, ImageContent *orientation,
                            CornerDescriptor *record, int length, const char *routine,
                            GradientDescriptor describe) {
  // A null record returns with no message.
  if (!record) return;
  if (!ImageContent::isGreyFloat(magnitude) || !ImageContent::isGreyFloat(orientation) ||
      !ImageContent::sameSize(magnitude, orientation)) {
    rejectInput(record, length, routine);
    return;
  }
  describe(magnitude, orientation, recordAngle(record), record);
}

int rejectInput(CornerDescriptor *record, int length, const char *routine) {
  if (record) record->allocVec(length);
  reportErr() << routine << ": missing or empty patch, descriptor set to 0" << std::endl;
  return -1;
}

}  // namespace descriptor_detail
