#ifndef DESCRIPTORS_SCALEDETECTORS_H
#define DESCRIPTORS_SCALEDETECTORS_H

// featcraft's six detectors. Each builds the scale pyramid of the grey float
// image, finds regions with Laplacian scale selection, optionally adapts
// their affine shape, and replaces them in the list by described records
// (one per dominant orientation, or one at angle 0 with the no-angle flag).
// Per-level images are freed as soon as nothing reads them any more; every
// image is freed before the driver returns. The scanners' count lines and
// the loop's progress go to standard output.

#include <vector>

#include "descriptors/descriptorLoops.h"
#include "descriptors/pipeline.h"
#include "features/corner.h"

struct EdgePeakRule;

class ImageContent;

// Harris-Laplace: Harris response from the plain differences, Laplacian
// scale selection, described on the gradient images. iterations 0 gives
// point type 0, otherwise type 1 (initial shape); above 1 the shape is also
// adapted with at most that many iterations.
void multi_scale_harlap(ImageContent *image, FeatureList &list, float threshold, float step,
                        GradientDescriptorRoutine routine, int iterations, int noangle);
// Hessian-Laplace: Hessian determinant, scale from the Hessian trace.
void multi_scale_heslap(ImageContent *image, FeatureList &list, float threshold, float step,
                        GradientDescriptorRoutine routine, int iterations, int noangle);
// Edge-Laplace: edge maps (thresholds 15 and 30) of every level; the
// Laplacian peaks judged by edgePeaks where given (scanEdgeLevel).
void multi_scale_edgelap(ImageContent *image, FeatureList &list, float threshold, float step,
                         GradientDescriptorRoutine routine, int noangle,
                         const EdgePeakRule *edgePeaks = nullptr);
// Harris-affine: Harris response of the 6-tap derivatives, shape adapted
// when iterations > 1, described on the affine-normalised patch.
void multi_scale_haraff(ImageContent *image, FeatureList &list, float threshold, float step,
                        PatchDescriptorRoutine routine, int iterations, int noangle);
// Hessian-affine.
void multi_scale_hesaff(ImageContent *image, FeatureList &list, float threshold, float step,
                        PatchDescriptorRoutine routine, int iterations, int noangle);
// Hessian-affine regions whose scale lies below scaleBelow only, appended
// to list: the coarser ones are neither adapted nor described, and the
// pyramid stops at the levels they alone would come from (for a fine search
// of an enlarged image, whose coarse regions the image itself gives).
// Adaptation and description keep a region's scale. Where given, each
// block of described records goes to `described` as it is described
// (computeAffineDescriptors).
void multi_scale_hesaff_fine(ImageContent *image, FeatureList &list, float threshold, float step,
                             PatchDescriptorRoutine routine, int iterations, float scaleBelow,
                             const DescribedBlock &described = DescribedBlock());
// Harris-affine regions whose scale lies below scaleBelow only, as
// multi_scale_hesaff_fine.
void multi_scale_haraff_fine(ImageContent *image, FeatureList &list, float threshold, float step,
                             PatchDescriptorRoutine routine, int iterations, float scaleBelow,
                             const DescribedBlock &described = DescribedBlock());
// Harris-Hessian-Laplace: the Hessian regions, then the Harris regions (both
// with the Hessian trace for scale selection) in one list. `unused` is not
// read.
void multi_scale_harhes(ImageContent *image, FeatureList &list, float threshold, float step,
                        GradientDescriptorRoutine routine, int unused, int noangle);

// Region-only drivers: the scan and affine adaptation of the affine
// detectors, without description (records keep size 0 and angle 1000).
// Harris: type 0 when iterations is 0, else type 1; adaptation when
// iterations > 1.
void multi_scale_har2(ImageContent *image, FeatureList &list, float threshold, float step,
                      int iterations);
// Hessian: type 2; prints "cor nb <count>"; adaptation when iterations > 0.
void multi_scale_hes2(ImageContent *image, FeatureList &list, float threshold, float step,
                      int iterations);

#endif
