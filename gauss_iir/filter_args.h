#ifndef GAUSS_IIR_FILTER_ARGS_H
#define GAUSS_IIR_FILTER_ARGS_H

// Argument checks shared by the whole-image filters (internal header).
#include "ImageContent/imageContent.h"

// True when both images are non-empty grey float images of equal size.
// Otherwise writes "<operation>: <reason>" to standard error, fills `output`
// with 0 when it is a usable grey float image, and returns false.
bool checkFilterImages(const char *operation, const ImageContent *input, ImageContent *output);

#endif
