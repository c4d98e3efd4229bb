#include "descriptors/familyUtil.h"

#include <iostream>

namespace descriptor_detail {

int rejectInput(CornerDescriptor *record, int length, const char *routine) {
  if (record) record->allocVec(length);
  std::cerr << routine << ": missing or empty patch, descriptor set to 0" << std::endl;
  return -1;
}

}  // namespace descriptor_detail
