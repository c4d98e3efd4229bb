#ifndef DOROZUZUD_REGIONDESCRIPTORS_H
#define DOROZUZUD_REGIONDESCRIPTORS_H

// The per-region computations of dorozuzud. Each takes the grey float image
// and the driver's work record, samples the region onto its own 41 x 41
// normalised patch and gives the record its descriptor with ok = 1. A null
// image leaves the record unchanged. The families are the built ones of
// descriptors/; the few places where dorozuzud computes differently are the
// patch-level functions below.

#include "features/corner.h"

class ImageContent;

// Side and centre of the normalised patch.
const int kRegionPatchSide = 41;
const int kRegionPatchCentre = 20;

// Scale of the local jet that the differential invariants take at the
// patch centre.
const float kInvariantJetScale = 6.7f;

typedef void (*RegionComputation)(ImageContent *image, CornerDescriptor *record);

// The region warped onto a 41 x 41 float patch by its position, scale,
// shape and orientation (an orientation is estimated and stored in the
// record when it holds none), then, with photometric, normalised to mean
// 128 and spread 50 under patch_mask. The caller deletes the patch.
ImageContent *regionPatch(ImageContent *image, CornerDescriptor *record, bool photometric = true);

void describeSteerableFilters(ImageContent *image, CornerDescriptor *record);  // 14, unscaled
void describeDiffInvariants(ImageContent *image, CornerDescriptor *record);    // 12
void describeMoments(ImageContent *image, CornerDescriptor *record);           // 20
void describeComplexFilters(ImageContent *image, CornerDescriptor *record);    // 15
void describeSift(ImageContent *image, CornerDescriptor *record);              // 128
void describeGloh(ImageContent *image, CornerDescriptor *record);              // 128
void describeShapeContext(ImageContent *image, CornerDescriptor *record);      // 36
void describeSpin(ImageContent *image, CornerDescriptor *record);              // 50
void describeGradientPca(ImageContent *image, CornerDescriptor *record);       // 36
void describeCrossCorrelation(ImageContent *image, CornerDescriptor *record);   // 81

// The local jet at the record's own position (truncated toward zero) and
// scale: L, Lx, Ly, Lxx, Lxy, Lyy, Lxxx, Lxxy, Lxyy, Lyyy, Lxxxx, Lxxxy,
// Lxxyy, Lxyyy, Lyyyy (x along columns, y along rows). Orders above the
// record's jetOrder stay 0, and so does everything where the Gaussian
// window does not fit into the image. origScale becomes the scale; ok = 1.
void computeLocalJet(ImageContent *image, CornerDescriptor *record);
const int kLocalJetLength = 15;

// Patch-level steps of the dorozuzud variants, on a normalised patch.
// Differential invariants of the local jet at the patch centre at scale
// 6.7, scaled by dinv_base; x, y and cornerScale are kept, origScale
// becomes 6.7.
void diffInvariantsOnPatch(ImageContent *patch, CornerDescriptor *record);
// Shape context: the edge-pixel gradient histogram (edge thresholds 5 and
// 15) at angle 0 (the patch is already turned to the region's
// orientation), clipped, quantised and projected to 36 values.
void shapeContextOnPatch(ImageContent *patch, CornerDescriptor *record);
// Cross correlation of a patch that is already smoothed and normalised:
// the 9 x 9 samples at rows and columns 4, 8, ..., 36, scaled to unit
// length and quantised to integers 0..255 (an all-zero grid stays 0).
void crossCorrelationGrid(ImageContent *smoothed, float *out);

// The moment of a square patch with exponents a, b, c: the float sum over
// row offsets i and column offsets j with i^2 + j^2 < r^2 (r = width / 2)
// of i^a j^b I^c, I the pixel at row r + i and column r + j.
float momentPow(ImageContent *patch, float a, float b, float c);

#endif
