#ifndef DETECTORS_RESPONSES_H
#define DETECTORS_RESPONSES_H

// Interest-point response images: the Harris second-moment measure, the
// Hessian determinant and trace, and the Laplacian. Every image is a grey
// float image; outputs are allocated by the caller with the input's size.

#include "features/corner.h"

class ImageContent;

// Harris response at derivation scale dscale and integration scale iscale:
// A B - C^2 - alpha (A + B)^2 with A, B, C the iscale-smoothed products of the
// dscale-normalised recursive Gaussian derivatives (A from Ix^2, B from Iy^2,
// C from Ix Iy).
void harris(ImageContent *image, ImageContent *out, float dscale, float iscale, float alpha);
// The response above, then its local maxima (findMax with scale dscale and
// point type 1) appended to the list.
void harris(ImageContent *image, FeatureList &list, float threshold, float dscale, float iscale,
            float alpha);
// The smoothed products xx, xy, yy of the Harris response below, without
// the response; the outputs are its only planes.
void harrisMoments(ImageContent *image, ImageContent *xx, ImageContent *xy, ImageContent *yy);
// The Harris response of smoothed products xx, yy, xy:
// xx yy - xy^2 - 0.05 (xx + yy)^2.
inline float harrisResponse(float xx, float yy, float xy) {
  const float sum = xx + yy;
  return (float)(xx * yy - xy * xy - 0.05 * sum * sum);
}
// Fixed-kernel Harris response of one pyramid level (dX6 / dY6 gradients,
// products smoothed with smoothSqrt into xx, xy and yy, weight 0.05).
void harris(ImageContent *image, ImageContent *out, ImageContent *xx, ImageContent *xy,
            ImageContent *yy);

// Scale-normalised Hessian determinant s^4 (Lxx Lyy - Lxy^2) at scale s.
void hessian(ImageContent *image, ImageContent *out, float scale);
// The determinant above, then findMax with the scale and point type 2.
void hessian(ImageContent *image, FeatureList &list, float threshold, float scale);
// Fixed-kernel Hessian determinant and trace of one pyramid level
// (dXX9, dYY9, dXY7).
void hessian(ImageContent *image, ImageContent *determinant, ImageContent *trace);

// The trace alone, in the output alone.
void hessianTrace(ImageContent *image, ImageContent *trace);

// Fixed-kernel Laplacian dXX7 + dYY7 of one pyramid level.
void laplacian(ImageContent *image, ImageContent *out);

#endif
