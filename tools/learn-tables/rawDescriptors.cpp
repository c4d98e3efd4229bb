/*
 * Builds gradient magnitude and orientation images of the patch size, then fills out with their
 * histogram.
 */
#include "tools/learn-tables/rawDescriptors.h"

#include "ImageContent/imageContent.h"
#include "features/orientation.h"

void rawGloh(ImageContent *patch, float *out) {
  ImageContent M(patch->y(), patch->x()), O(patch->y(), patch->x());
  GradOriImages(patch, &M, &O);
  rawGlohHistogram(&M, &O, 0.0f, out);
}
