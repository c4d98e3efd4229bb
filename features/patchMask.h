#ifndef FEATURES_PATCHMASK_H
#define FEATURES_PATCHMASK_H

#include "ImageContent/imageContent.h"

// The circular weight mask of the normalised patches, one per thread. The
// main thread's exists from program start (a 41 x 41 float image of zeros)
// to the end; other threads start without one (every reader then sees
// weight 0) and make their own with createPatchMask or a tool's variant.
// It is filled by initPatchMask before use. Each tool may replace it by a
// mask of its own patch size; readers take the pixels that the mask and
// their patch have in common and treat pixels outside the mask as weight 0.
extern thread_local ImageContent *patch_mask;

// Frees the calling thread's mask (whichever it is then) when the thread
// ends; for threads that make their own.
void freePatchMaskAtThreadEnd();

// This thread's mask becomes a copy of mask, another thread's (freed when
// the thread ends), so that a loop spread over threads sees its caller's
// mask; nothing when mask is this thread's own.
void adoptPatchMask(const ImageContent *mask);

// Side of the mask created at start-up.
const int kPatchMaskSize = 41;

// patch_mask becomes a 41 x 41 float image of zeros (the old one is freed).
void createPatchMask();

// Fills the top-left n x n block of patch_mask with the circular Gaussian
// weight exp(-d / (0.9 r2)) for squared distances d < r2 from the centre
// (n/2, n/2), r2 = (n/2)^2, and 0 elsewhere. A mask smaller than n is first
// replaced by an n x n one, so the block always fits. n <= 0 does nothing.
void initPatchMask(int n);

// Mask value at (row, col), 0 outside the mask. Inline: the descriptors ask
// for it at every patch pixel.
inline float patchMaskAt(int row, int col) {
  if (patch_mask == nullptr || row < 0 || col < 0 || row >= (int)patch_mask->y() ||
      col >= (int)patch_mask->x())
    return 0.0f;
  return patch_mask->fel[row][col];
}

#endif
