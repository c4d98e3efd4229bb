#ifndef DESCRIPTORS_DRIVERSTEPS_H
#define DESCRIPTORS_DRIVERSTEPS_H

// Steps shared by featcraft's detector drivers: the per-level images they
// compute from the pyramid, the level-by-level scans that free each level's
// response images as soon as the level is scanned, and the gradient images
// for the scale-invariant descriptor loop.

#include <vector>

#include "descriptors/pipeline.h"
#include "features/corner.h"
#include "detectors/levelImages.h"

// The pyramid of the image with its scales (its first maxLevels levels when
// that is above 0).
struct Pyramid {
  LevelImages levels;
  std::vector<float> scales;
  Pyramid(ImageContent *image, float step, size_t maxLevels = 0);
  size_t size() const { return levels.size(); }
};

// laplacian (dXX7 + dYY7) of every level.
void computeLaplacians(const Pyramid &pyramid, LevelImages &laplacians);
// Hessian determinant and trace of every level.
void computeHessians(const Pyramid &pyramid, LevelImages &determinants, LevelImages &traces);

// How the Harris response of a level is computed.
enum class HarrisKernels {
  Differences,  // harris_grad on the dX2 / dY2 differences
  SixTap        // harris with its own dX6 / dY6 derivatives
};

// Computes the Harris images of levels 1 .. N-2 one at a time, scans each
// with the given Laplacians (scanHarrisLevel) and frees it; prints the count
// line.
void scanHarrisLevels(const Pyramid &pyramid, HarrisKernels kernels,
                      const std::vector<ImageContent *> &laplacians, FeatureList &list,
                      float threshold, int type);
// Scans the determinants of levels 1 .. N-2 (type 2) with the traces as
// Laplacians, freeing every determinant once it is no longer needed; prints
// the count line.
void scanDeterminants(const Pyramid &pyramid, LevelImages &determinants,
                      const std::vector<ImageContent *> &traces, FeatureList &list,
                      float threshold);

// Harris regions with Laplacian scale selection: computes the Laplacians,
// scans the Harris levels (scale-adapted unless iterations is 0) and, for
// more than one iteration, adapts the regions' affine shape. The Laplacians
// are freed on return.
void detectHarrisLaplace(const Pyramid &pyramid, HarrisKernels kernels, FeatureList &list,
                         float threshold, int iterations);
// Hessian regions selected on the Hessian trace: computes the Hessians,
// scans the determinants and, for more than one iteration, adapts the
// regions' affine shape. The traces are freed on return.
void detectHessianLaplace(const Pyramid &pyramid, FeatureList &list, float threshold,
                          int iterations);

// The scale-invariant descriptor loop: gradient magnitude and orientation
// images are made only for the levels the records are described on, then
// computeScaleDescriptors runs and the images are freed.
void describeOnGradients(const Pyramid &pyramid, FeatureList &list,
                         GradientDescriptorRoutine routine, int noangle);

#endif
