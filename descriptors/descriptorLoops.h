#ifndef DESCRIPTORS_DESCRIPTORLOOPS_H
#define DESCRIPTORS_DESCRIPTORLOOPS_H

// The descriptor loops of featcraft's detectors: every record of the list is
// replaced by new described records, and the old records are deleted with
// their grouped features. Progress "\rdescriptor i of n" is written before
// records 0, 100, 200, ...; then the number of described records and a line
// end. The patch mask is prepared for 31 x 31 patches.

#include <functional>
#include <vector>

#include "descriptors/pipeline.h"
#include "features/corner.h"

class ImageContent;

// Scale-invariant regions: the 31 x 31 windows of the gradient magnitude and
// orientation images of level lapLevel - 1 centred at the record's position
// in that level (outside the level image the patches are 0) are described
// once per dominant orientation; with the no-angle flag once, at angle 0.
// Levels without an image (null entries) give zero patches.
void computeScaleDescriptors(const std::vector<ImageContent *> &magnitudes,
                             const std::vector<ImageContent *> &orientations,
                             const std::vector<float> &scales, FeatureList &list,
                             GradientDescriptorRoutine routine, int noangle);

// Affine regions: the region is normalised on pyramid level lapLevel with
// the patch scale 4.58 (in that level's pixels) into a 31 x 31 patch and
// described once per dominant orientation; with the no-angle flag once, at
// angle 0. Records whose level has no image are dropped.
// Where given, each block of regions' records (in the list's order, block
// `block` of `blocks`) goes to `described` as soon as the block is
// described, on the thread that described it (several blocks at once). The
// records are those the list will hold; `described` must not change them.
typedef std::function<void(size_t block, size_t blocks, const FeatureList &records)>
    DescribedBlock;
void computeAffineDescriptors(const std::vector<ImageContent *> &levels,
                              const std::vector<float> &scales, FeatureList &list,
                              PatchDescriptorRoutine routine, int noangle,
                              const DescribedBlock &described = DescribedBlock());

// Patch side of the loops and the patch scale of the affine loop.
const int kLoopPatchSize = 31;
const float kAffinePatchScale = 4.58f;

#endif
