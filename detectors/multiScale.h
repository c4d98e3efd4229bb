#ifndef DETECTORS_MULTISCALE_H
#define DETECTORS_MULTISCALE_H

// Multi-scale Harris and Hessian detectors over a list of scales, and the
// pyramid detectors with Laplacian scale selection (Harris-Laplace,
// Hessian-Laplace) and optional pyramid affine adaptation (Harris-affine,
// Hessian-affine).

#include <vector>

#include "features/corner.h"

class ImageContent;

// Scales smin, smin step, smin step^2, ... while below smax (strictly).
// Empty when step <= 1 or an argument is not finite.
std::vector<float> scaleList(float smin, float smax, float step);

// Harris points (dscale s, iscale 1.4 s, alpha 0.05, type 1) at each scale.
void multi_harris(ImageContent *image, FeatureList &list, float threshold, float smin, float smax,
                  float step);
// Hessian determinant points (type 2) at each scale.
void multi_hessian(ImageContent *image, FeatureList &list, float threshold, float smin,
                   float smax, float step);
// Harris points at each scale restricted to the mask (findMaxMask).
void multi_harris_mask(ImageContent *image, ImageContent *mask, FeatureList &list,
                       float threshold, float smin, float smax, float step);

// Pyramid detectors: levels resampled by step (> 1), maxima of the level
// responses above threshold, scale from the Laplacian extremum across levels.
// iterations > 1 (Harris) or > 0 (Hessian) adapts the affine shape with that
// many iterations at most; 0 gives Harris-Laplace / Hessian-Laplace.
void multi_scale_har(ImageContent *image, FeatureList &list, float threshold, float step,
                     int iterations);
void multi_scale_hes(ImageContent *image, FeatureList &list, float threshold, float step,
                     int iterations);

// Pyramid maxima with Laplacian scale selection and duplicate removal. Entries
// that a type does not read may be null (responses below level 2; xx, xy, yy
// unless type is 1). Appends the records to the list.
void harris_lap(std::vector<ImageContent *> responses, std::vector<ImageContent *> xx,
                std::vector<ImageContent *> xy, std::vector<ImageContent *> yy,
                std::vector<ImageContent *> laplacians, std::vector<float> factors,
                FeatureList &list, float threshold, int type);

// Index of the Laplacian extremum across the levels around `level` (looking
// `back` levels back and `ahead` levels ahead) at image position (x, y), with
// the interpolated scale factor in `scale`; -1 (scale unchanged) when none.
int getLapMax(const std::vector<ImageContent *> &laplacians, const std::vector<float> &factors,
              unsigned level, unsigned back, unsigned ahead, float x, float y, float &scale);

#endif
