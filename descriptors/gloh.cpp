// GLOH descriptor: 5 x 5 cells x 12 orientations of the patch gradients,
// normalised to mean absolute value 100 and projected to 128 values.

#include "descriptors/descriptors.h"
#include "descriptors/familyUtil.h"
#include "descriptors/rawStages.h"

using descriptor_detail::describeGivenGradients;
using descriptor_detail::describePatchGradients;

namespace {

// The histogram uses a cell stride of 8 with 12 orientation bins, so it
// writes only the first 204 of its 300 values; the projection tables hold 0
// in the rest.
void glohFromGradients(ImageContent *magnitude, ImageContent *orientation, float angle,
                       CornerDescriptor *record) {
  record->allocVec(ESiftSize);
  rawGlohHistogram(magnitude, orientation, angle, record->vec);
  record->pca(ESIFT_PCA_DIM, esift_pca_avg, &esift_pca_base[0][0]);
}

}  // namespace

void rawGlohHistogram(ImageContent *magnitude, ImageContent *orientation, float angle,
                      float *out) {
  for (int i = 0; i < ESiftSize; ++i) out[i] = 0.0f;
  gradientHistogram(out, magnitude, orientation, angle, EOriSize, EIndexSize);
  normalizeMeanAbs(out, ESiftSize);
}

int computeGloh(ImageContent *patch, CornerDescriptor *record) {
  return describePatchGradients(patch, record, ESIFT_PCA_DIM, "computeGloh", glohFromGradients);
}

void computeGlohGrad(ImageContent *magnitude, ImageContent *orientation,
                     CornerDescriptor *record) {
  describeGivenGradients(magnitude, orientation, record, ESIFT_PCA_DIM, "computeGlohGrad",
                         glohFromGradients);
}
