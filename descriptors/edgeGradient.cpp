// Gradient images restricted to edge pixels: the plain-difference gradient
// of an image, non-maximum suppression along the gradient and hysteresis by
// raster passes over a label image.

#include <cmath>
#include <vector>

#include "ImageContent/arcTangent.h"
#include "ImageContent/report.h"
#include "descriptors/descriptors.h"
#include "descriptors/familyUtil.h"
#include "detectors/hysteresis.h"
#include "gauss_iir/fixed_kernels.h"

namespace {

const float kMarked = 185.0f;

}  // namespace

void edgeGradientImages(ImageContent *image, ImageContent *magnitude, ImageContent *orientation,
                        float low, float high) {
  if (!ImageContent::sameSizeGreyFloat(image, magnitude) ||
      !ImageContent::sameSizeGreyFloat(image, orientation)) {
    reportErr() << "edgeGradientImages: the image and the two outputs must be float images of "
                 "one size"
              << std::endl;
    return;
  }
  const int h = (int)image->y(), w = (int)image->x();
  ImageContent dx(image->y(), image->x()), dy(image->y(), image->x());
  ImageContent state(image->y(), image->x());
  state.set(0.0f);
  dX2(image, &dx);
  dY2(image, &dy);
  float **X = dx.fel, **Y = dy.fel, **M = magnitude->fel, **S = state.fel;

  // Gradient magnitude; below 1 the gradient counts as none.
  for (int i = 0; i < h; ++i) {
    for (int j = 0; j < w; ++j) {
      M[i][j] = std::sqrt(X[i][j] * X[i][j] + Y[i][j] * Y[i][j]);
      if (M[i][j] < 1.0f) M[i][j] = X[i][j] = Y[i][j] = 0.0f;
    }
  }

  HysteresisMarks hysteresis(&state, kMarked, low, high);
  for (int i = 1; i <= h - 3; ++i) {
    for (int j = 1; j <= w - 3; ++j) {
      const float m = M[i][j];
      // Without a gradient there is no direction to compare along.
      if (m < low || !(m > 0.0f)) continue;
      const float ux = X[i][j] / m, uy = Y[i][j] / m;
      const float forward = magnitude->valueAt(j + ux, i + uy);
      const float backward = magnitude->valueAt(j - ux, i - uy);
      if (!(m >= forward && m > backward)) continue;
      hysteresis.add(i, j, m);
    }
  }
  hysteresis.spread();

  // Pixels off the edges lose their magnitude. The orientation is only of
  // use where an edge keeps it: the arc tangents of a row's edge pixels are
  // taken together, the rest is 0.
  std::vector<float> edgeY(w), edgeX(w), edgeAngle(w);
  std::vector<int> edgeColumn(w);
  for (int i = 0; i < h; ++i) {
    float *angles = orientation->fel[i];
    int edges = 0;
    for (int j = 0; j < w; ++j) {
      angles[j] = 0.0f;
      if (S[i][j] != kMarked) M[i][j] = 0.0f;
      if (M[i][j] == 0.0f) continue;
      edgeY[edges] = Y[i][j];
      edgeX[edges] = X[i][j];
      edgeColumn[edges++] = j;
    }
    arcTangents(edgeY.data(), edgeX.data(), edgeAngle.data(), edges);
    for (int k = 0; k < edges; ++k) angles[edgeColumn[k]] = edgeAngle[k];
  }
}
