#ifndef VOZIROZOV_SCALEDETECTORS_H
#define VOZIROZOV_SCALEDETECTORS_H

// The detection half of vozirozov's five scale-space detectors: each builds
// the scale pyramid of a grey float image (step 1.2 from the command line),
// computes its per-level responses, runs its per-level searches
// (scaleSpacePeaks.h) and, where asked, adapts the affine shape. The
// pyramid, its scales and the derivative images the descriptor loops read
// are handed back in DescriptorInputs; every other per-level image is freed
// once its searches are done.

#include <vector>

#include "detectors/levelImages.h"
#include "tools/vozirozov/commandLine.h"
#include "tools/vozirozov/voziRecord.h"

class ImageContent;

// What a descriptor loop reads after detection: the pyramid with its scales
// (affine loop) or the x and y derivative images of every level (loop on
// the derivative images; filled only when asked for).
struct DescriptorInputs {
  LevelImages pyramid;
  std::vector<float> scales;
  LevelImages dx, dy;
};

// True when the detector describes its records on affine-normalised
// patches of the pyramid, false when on the derivative images: the codes
// 2, 4, 5, 7, 8 (and 3 for the Harris detector) always, every code when
// the affine flag is nonzero (not for the edge detectors, which ignore it).
bool describesOnPatches(int detector, int descriptor, int affineFlag);
// True when the run would write records without descriptor values: the
// loop on derivative images computes only gloh, sc and sift.
bool leavesRecordsUndescribed(int detector, int descriptor, int affineFlag);

// Harris-Laplace (kHarrisDetector): Harris response of the dX6 / dY6 derivatives,
// scale from the Laplacian, sub-pixel positions and the moment shape
// (search type 1). Derivative images: dX6 / dY6.
void detectHarrisLaplace3(ImageContent *image, VoziList &list, float threshold, float step,
                          int affineFlag, bool derivativeImages, DescriptorInputs &inputs);
// Hessian-Laplace (kHessianDetector): Hessian determinant peaks at pixel positions,
// scale from the Hessian trace (search type 2). Derivative images: dX2 / dY2.
void detectHessianLaplace3(ImageContent *image, VoziList &list, float threshold, float step,
                           int affineFlag, bool derivativeImages, DescriptorInputs &inputs);
// Harris-Hessian-Laplace (kHarrisHessianDetector): the Hessian peaks, then the Harris peaks,
// both type 1 with the Harris moment shape and the trace for the scale.
void detectHarrisHessian2(ImageContent *image, VoziList &list, float threshold, float step,
                          int affineFlag, bool derivativeImages, DescriptorInputs &inputs);
// Edge-Laplace (kEdgeDetector): edge pixels (edge map 15 / 30 of the dX6 / dY6
// gradient) above the threshold, at least 3 pixels apart on their level.
void detectEdgeLaplace2(ImageContent *image, VoziList &list, float threshold, float step,
                        bool derivativeImages, DescriptorInputs &inputs);
// Combined edge detector (kSparseEdgeDetector): Hessian peaks, Harris peaks, then edge
// pixels above 10, sharing one suppression mask per level; the affine flag
// is the searches' type.
void detectCombinedEdge(ImageContent *image, VoziList &list, float threshold, float step,
                        int affineFlag, bool derivativeImages, DescriptorInputs &inputs);

#endif
