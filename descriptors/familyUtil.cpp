#include "descriptors/familyUtil.h"

#include <iostream>

#include "features/orientation.h"

namespace descriptor_detail {

void describePatchGradients(ImageContent *patch, CornerDescriptor *record,
                            GradientDescriptor describe) {
  ImageContent magnitude(patch->y(), patch->x()), orientation(patch->y(), patch->x());
  GradOriImages(patch, &magnitude, &orientation);
  describe(&magnitude, &orientation, 0.0f, record);
}

int rejectInput(CornerDescriptor *record, int length, const char *routine) {
  if (record) record->allocVec(length);
  std::cerr << routine << ": missing or empty patch, descriptor set to 0" << std::endl;
  return -1;
}

}  // namespace descriptor_detail
