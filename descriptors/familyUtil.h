#ifndef DESCRIPTORS_FAMILYUTIL_H
#define DESCRIPTORS_FAMILYUTIL_H

// Small helpers shared by the descriptor family sources.

#include "ImageContent/imageContent.h"
#include "features/corner.h"

namespace descriptor_detail {

// Pixel (row, col), 0 outside the image.
inline float pixelOrZero(ImageContent *image, int row, int col) {
  if (row < 0 || col < 0 || row >= (int)image->y() || col >= (int)image->x()) return 0.0f;
  return image->fel[row][col];
}

// A descriptor computed from gradient magnitude and orientation images and
// the angle the orientations are measured from.
typedef void (*GradientDescriptor)(ImageContent *magnitude, ImageContent *orientation,
                                   float angle, CornerDescriptor *record);

// Entry points of a gradient-histogram family (descriptor length, routine
// name for the message). From a patch: its gradient images with angle 0, as
// the patch is already rotated to the record's orientation; returns 0, or -1
// for a missing record or unusable patch. From given gradient images: the
// record's angle, 0 when it holds none (outside -pi..pi, e.g. 1000). Unusable
// input gets a zero descriptor and a message.
int describePatchGradients(ImageContent *patch, CornerDescriptor *record, int length,
                           const char *routine, GradientDescriptor describe);
void describeGivenGradients(ImageContent *magnitude, ImageContent *orientation,
                            CornerDescriptor *record, int length, const char *routine,
                            GradientDescriptor describe);

// Gives the record a zero descriptor of the family's length, reports the
// unusable input on the error stream and returns -1.
int rejectInput(CornerDescriptor *record, int length, const char *routine);

}  // namespace descriptor_detail

#endif
