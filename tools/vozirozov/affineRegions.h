#ifndef VOZIROZOV_AFFINEREGIONS_H
#define VOZIROZOV_AFFINEREGIONS_H

// Affine shape adaptation of vozirozov's detected records on the scale
// pyramid: the shared pyramid adaptation with vozirozov's sampler and
// inverse square root.

#include <vector>

#include "tools/vozirozov/voziRecord.h"

class ImageContent;

// Adapts mi11..mi22 of every record on pyramid level pyramidIndex, with at
// most `iterations` iterations, writing shapeAngle (angle of the last
// inverse root) and eigenRatio (smaller eigenvalue of the adapted matrix).
// Records that cannot be adapted are deleted and removed; the others keep
// their order. `laplacians` is not read.
void findAffineRegion(const std::vector<ImageContent *> &pyramid,
                      const std::vector<ImageContent *> &laplacians,
                      const std::vector<float> &scales, VoziList &list, int iterations);

#endif
