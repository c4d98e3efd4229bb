#ifndef VOZIROZOV_DESCRIPTORDISPATCH_H
#define VOZIROZOV_DESCRIPTORDISPATCH_H

// vozirozov's descriptor pipeline: every region is sampled into a 21 x 21
// patch through the shared pipeline with this tool's choices (window
// 2 trunc(1.414 factor scale) + 1, ratio (2 factor scale + 1) / 21,
// smoothing at ratio / 1.3, the clamped sampler, orientation peaks above
// 0.8 of the highest bin), oriented and described by the family its
// descriptor code selects (the codes of the command line: 1 gloh, 2 stf,
// 3 sc, 4 cc, 5 cf, 6 mom, 7 dinv, 8 spin, 9 pca, 10 sift).

#include <vector>

#include "descriptorCodes.h"
#include "descriptors/pipeline.h"
#include "voziRecord.h"

class ImageContent;

// Side of vozirozov's patches.
const int kVoziPatchSize = 21;

// patch_mask becomes a 21 x 21 float image of zeros (filled by
// initPatchMask(21) before descriptors are computed).
void createPatchMask3();

// The pipeline's choices for a region factor (3 for loaded regions, 2 in
// the affine detector loop).
PatchSampling voziSampling(float factor);

// The family that a code selects on a patch (null for codes without one)
// and the dispatch itself: other codes leave the record without values.
PatchDescriptorRoutine patchRoutineFor(int code);
void computeDescriptorByType(ImageContent *patch, CornerDescriptor *record, int code);
// On derivative images and their magnitude / orientation: gloh, sc (96
// log-polar values) and sift; other codes do nothing.
void computeDescriptorByTypeGrad(ImageContent *dx, ImageContent *dy, ImageContent *magnitude,
                                 ImageContent *orientation, CornerDescriptor *record, int code);

// Samples the region into the patch and returns the window (the caller
// deletes it; null, with ratio 0 and a cleared patch, for a region without
// a sound window).
ImageContent *normalizeAffinePatch2(ImageContent *image, float x, float y, float scale,
                                    float angle, float mi11, float mi12, float mi21, float mi22,
                                    float &ratio, ImageContent *patch, float factor);
// Dominant orientations: histogram peaks above 0.8 of the highest bin.
void computeHistAngles2(ImageContent *magnitude, ImageContent *orientation,
                        std::vector<float> &angles);
// Appends to out one described copy of source per orientation: its own
// angle when it lies inside (-pi, pi), otherwise one per dominant
// orientation of the patch (the patch resampled from the window at it).
void assignOrientations2(ImageContent *window, ImageContent *patch, float ratio, int code,
                         const VoziRecord *source, VoziList &out);
// The same on derivative images of a region: a preset angle inside
// (-pi, pi) is kept, otherwise one copy per dominant orientation.
void assignOrientationsGrad2(ImageContent *dx, ImageContent *dy, int code,
                             const VoziRecord *source, VoziList &out);

// Describes every loaded region (factor 3 from the command line) and
// replaces the list by the described records; the loaded records are
// deleted. Regions without a sound window are skipped with a warning.
// Progress "\rdescriptor i of n    " for i = 0, 100, 200, ...
void computeDescriptors2(ImageContent *image, VoziList &list, int code, float factor);

#endif
