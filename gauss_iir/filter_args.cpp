/*
 * Validates a whole-image filter's image pair, naming the first failed check and zeroing any
 * usable grey float output.
 */
#include "gauss_iir/filter_args.h"

#include <cstring>

#include "ImageContent/report.h"

bool checkFilterImages(const char *operation, const ImageContent *input, ImageContent *output) {
  const char *reason = nullptr;
  if (!ImageContent::isGreyFloat(input))
    reason = "input is not a grey float image";
  else if (!ImageContent::isGreyFloat(output))
    reason = "output is not a grey float image";
  else if (!ImageContent::sameSize(input, output))
    reason = "input and output sizes differ";
  if (reason == nullptr) return true;
  reportErr() << operation << ": " << reason << std::endl;
  // Zeroes size() floats from fel[0] as one contiguous plane, the same flat layout the filters
  // index.
  if (ImageContent::isGreyFloat(output))
    memset(output->fel[0], 0, (size_t)output->size() * sizeof(float));
  return false;
}
