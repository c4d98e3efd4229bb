// Shape-context descriptor: the SIFT-like histogram of the edge pixels of
// the patch (edge magnitudes binned by gradient orientation), clipped,
// quantised and projected to 36 values.

#include <cmath>

#include "ImageContent/arcTangent.h"
#include "descriptors/descriptors.h"
#include "descriptors/edgeMap.h"
#include "descriptors/familyUtil.h"
#include "descriptors/rawStages.h"
#include "gauss_iir/fixed_kernels.h"

using descriptor_detail::rejectInput;

namespace {

// Edge thresholds on the plain differences of a normalised patch.
const float kEdgeLow = 5.0f;
const float kEdgeHigh = 15.0f;

}  // namespace

void rawShapeContext(ImageContent *patch, float *out) {
  for (int i = 0; i < ShapeSize; ++i) out[i] = 0.0f;
  if (!ImageContent::isGreyFloat(patch)) return;
  const uint rows = patch->y(), cols = patch->x();
  ImageContent *Dx = new ImageContent(rows, cols);
  ImageContent *Dy = new ImageContent(rows, cols);
  ImageContent *E = new ImageContent(rows, cols);
  ImageContent *A = new ImageContent(rows, cols);
  dX2(patch, Dx);
  dY2(patch, Dy);
  gradientMagnitudes(Dx->fel[0], Dy->fel[0], E->fel[0], (int)patch->size());
  arcTangents(Dy->fel[0], Dx->fel[0], A->fel[0], (int)patch->size());
  ImageContent *edges = new ImageContent(rows, cols);
  edges->set(0.0f);  // the edge map adds to a cleared output
  edgeMap(Dx, Dy, E, edges, kEdgeLow, kEdgeHigh);
  delete Dx;
  delete Dy;
  delete E;

  gradientHistogram(out, edges, A, 0.0f, SOriSize, SIndexSize);
  delete edges;
  delete A;

  normalizeAndClip(out, ShapeSize, SMaxIndexVal);
  quantizeHistogram(out, ShapeSize);
}

int computeShapeContext(ImageContent *patch, CornerDescriptor *record) {
  if (!record) return -1;
  if (!ImageContent::isGreyFloat(patch))
    return rejectInput(record, SC_PCA_DIM, "computeShapeContext");
  record->allocVec(ShapeSize);
  rawShapeContext(patch, record->vec);
  record->pca(SC_PCA_DIM, sc_pca_avg, &sc_pca_base[0][0]);
  return 0;
}
