#ifndef LEARN_TABLES_REGIONPATCHES_H
#define LEARN_TABLES_REGIONPATCHES_H

// Regions of a photo and their normalised patches, as the descriptor loop
// of the feature tools produces them.

#include <functional>
#include <memory>
#include <string>

#include "features/corner.h"

class ImageContent;

// The photo as a grey float image; null (with a message) when unreadable.
std::unique_ptr<ImageContent> loadGreyImage(const std::string &path);

// The photo turned by 90 degrees clockwise: pixel (row r, column c) moves
// to (row c, column rows - 1 - r), so point (x, y) moves to (rows - 1 - y, x).
std::unique_ptr<ImageContent> rotateClockwise(ImageContent *image);

// Training regions: Hessian-affine regions, then Harris-Laplace regions
// (threshold 100, steps 1.2 and 1.1, 16 adaptation iterations for the
// Hessian ones). Detector messages are suppressed.
void detectRegions(ImageContent *grey, FeatureList &regions);

// Describes every region as the descriptor loop does (affine normalisation
// to a patchSize x patchSize patch, one patch per dominant orientation,
// photometric normalisation) and hands each patch with its oriented record
// to visit. The regions are not changed.
void forEachPatch(ImageContent *grey, const FeatureList &regions, int patchSize,
                  const std::function<void(const CornerDescriptor &, ImageContent *)> &visit);

#endif
