#ifndef VOZIROZOV_DESCRIPTORLOOPS_H
#define VOZIROZOV_DESCRIPTORLOOPS_H

// The descriptor loops at the end of vozirozov's detectors. Both work on
// pyramid level levelIndex - 2 of each record, describe it through the
// 21 x 21 pipeline and replace the list by the described records: the
// detector's records are deleted with their grouped features. A record
// whose level has no usable image (missing, a 1 x 1 placeholder, below 0)
// or whose region is not sound is dropped with a warning.

#include <vector>

#include "voziRecord.h"

class ImageContent;

// Patch scale and factor of the affine loop: the window is 25 x 25 and the
// sampling ratio 0.92 whatever the record's scale.
const float kLoopPatchScale = 4.58f;
const float kLoopFactor = 2.0f;

// Affine-normalised patches around (x / s, y / s) on the record's level,
// with its shape and angle; with the no-angle flag every record gets angle 0
// and is described once.
void computeAffineDescriptors2(const std::vector<ImageContent *> &pyramid,
                               const std::vector<float> &scales, VoziList &list, int code,
                               int noangle);

// 21 x 21 crops of the level's derivative images centred at
// (int(x / s + 0.5), int(y / s + 0.5)); the parts outside the level are 0.
// With the no-angle flag every angle is set to 0 first.
void computeScaleDescriptors2(const std::vector<ImageContent *> &dx,
                              const std::vector<ImageContent *> &dy,
                              const std::vector<float> &scales, VoziList &list, int code,
                              int noangle);

#endif
