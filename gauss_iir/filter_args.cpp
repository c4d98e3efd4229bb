#include "gauss_iir/filter_args.h"

#include <cstring>

#include "ImageContent/report.h"

bool isGreyFloatImage(const ImageContent *image) {
  return image != nullptr && image->fel != nullptr && image->x() > 0 && image->y() > 0;
}

bool checkFilterImages(const char *operation, const ImageContent *input, ImageContent *output) {
  const char *reason = nullptr;
  if (!isGreyFloatImage(input))
    reason = "input is not a grey float image";
  else if (!isGreyFloatImage(output))
    reason = "output is not a grey float image";
  else if (input->x() != output->x() || input->y() != output->y())
    reason = "input and output sizes differ";
  if (reason == nullptr) return true;
  reportErr() << operation << ": " << reason << std::endl;
  if (isGreyFloatImage(output)) memset(output->fel[0], 0, (size_t)output->size() * sizeof(float));
  return false;
}
