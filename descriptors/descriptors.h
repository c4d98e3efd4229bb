#ifndef DESCRIPTORS_DESCRIPTORS_H
#define DESCRIPTORS_DESCRIPTORS_H

// The descriptor families. Every patch-form routine takes a normalised grey
// float patch (featcraft: 31 x 31; the later tools: 21 x 21 or 41 x 41) and
// gives the record its descriptor with allocVec; sizes, centres and radii
// follow the patch, never a fixed side. Their int result is not used by any
// caller (0 on success, -1 when the input is unusable; the record then gets
// a zero vector of the family's length). Gradient-form routines take
// gradient-magnitude and gradient-orientation patches and apply the
// record's angle themselves. The routines read the calling thread's patch_mask,
// which must have been filled for the patch size (initPatchMask).

#include "descriptors/descriptorTables.h"

class ImageContent;
class CornerDescriptor;

// Steerable-filter responses: the correlation of the patch with one
// derivative kernel (or its transpose for the y derivatives), the kernel
// centre on the patch centre; pixels farther than gsize from the centre
// have no kernel weight. Float running sum of extended-precision products.
float responseLX(ImageContent *patch);
float responseLY(ImageContent *patch);
float responseLXX(ImageContent *patch);
float responseLYY(ImageContent *patch);
float responseLXY(ImageContent *patch);
float responseLXXX(ImageContent *patch);
float responseLYYY(ImageContent *patch);
float responseLXXY(ImageContent *patch);
float responseLXYY(ImageContent *patch);
float responseLXXXX(ImageContent *patch);
float responseLYYYY(ImageContent *patch);
float responseLXXXY(ImageContent *patch);
float responseLXYYY(ImageContent *patch);
float responseLXXYY(ImageContent *patch);

// 14 responses: Lx, Ly, Lxx, Lxy, Lyy, Lxxx, Lxxy, Lxyy, Lyyy, Lxxxx, Lxxxy,
// Lxxyy, Lxyyy, Lyyyy.
int computeSteerableFilters(ImageContent *patch, CornerDescriptor *record);
// 12 rotation invariants of the responses, scaled by dinv_base. A zero
// gradient gives 0 for the invariants that divide by its cube.
int computeDiffInvariants(ImageContent *patch, CornerDescriptor *record);
// The 12 invariants (before dinv_base) of 14 derivatives in the order of
// computeSteerableFilters; a zero gradient gives 0 for values 5..12.
void diffInvariantsFromDerivatives(const float *derivatives, float *out);

// Moments over the (2r+1) x (2r+1) square whose top-left pixel is (0, 0)
// (centre (r, r)); x is the column offset, y the row offset from the
// centre, I the image value. Pixels outside the image count as 0.
float moment_1(ImageContent *image, int r);
float moment_I(ImageContent *image, int r);
float moment_II(ImageContent *image, int r);
float moment_yI(ImageContent *image, int r);
float moment_xI(ImageContent *image, int r);
float moment_xyI(ImageContent *image, int r);
float moment_yII(ImageContent *image, int r);
float moment_xII(ImageContent *image, int r);
float moment_yyI(ImageContent *image, int r);
float moment_xxI(ImageContent *image, int r);
float moment_xxyI(ImageContent *image, int r);
float moment_xyyI(ImageContent *image, int r);
float moment_yyyI(ImageContent *image, int r);
float moment_xxxI(ImageContent *image, int r);
float moment_xyII(ImageContent *image, int r);
float moment_yyII(ImageContent *image, int r);
float moment_xxII(ImageContent *image, int r);
// 20 moments of the difference derivatives of the patch, scaled by mom_base.
int computeMoments(ImageContent *patch, CornerDescriptor *record);

// Complex-filter responses at column x, row y: the kernel-weighted sum over
// offsets -ksize..ksize; samples outside the image count as 0. The K_mm
// responses are signed, the others the squared magnitude of the pair.
float responseKr00(int x, int y, ImageContent *image);
float responseKr11(int x, int y, ImageContent *image);
float responseKr22(int x, int y, ImageContent *image);
float responseKr33(int x, int y, ImageContent *image);
float responseK10(int x, int y, ImageContent *image);
float responseK21(int x, int y, ImageContent *image);
float responseK32(int x, int y, ImageContent *image);
float responseK20(int x, int y, ImageContent *image);
float responseK31(int x, int y, ImageContent *image);
float responseK42(int x, int y, ImageContent *image);
float responseK30(int x, int y, ImageContent *image);
float responseK41(int x, int y, ImageContent *image);
float responseK40(int x, int y, ImageContent *image);
float responseK51(int x, int y, ImageContent *image);
float responseK50(int x, int y, ImageContent *image);
float responseK60(int x, int y, ImageContent *image);
// 15 complex-filter responses at the patch centre, scaled by cf_base.
int computeComplexFilters(ImageContent *patch, CornerDescriptor *record);

// Spin image: 5 distance rings x 10 intensity levels under patch_mask,
// centred at and bounded by half the patch width; each ring scaled to sum
// to 512 (truncated integers); an empty ring stays 0.
int computeSpin(ImageContent *patch, CornerDescriptor *record);

// Gradient histograms: hist[(r * n + c) * OriSize + o] for cell row r,
// cell column c and orientation bin o (stride 8 whatever the number of
// orientation bins), trilinear soft binning.
void addToHistogram(float *hist, float weight, float angle, float rpos, float cpos, int oriBins,
                    int n);
void addGradientSample(float *hist, ImageContent *magnitude, ImageContent *orientation,
                       float angle, int row, int col, float rx, float ry, float rpos, float cpos,
                       int oriBins, int n);
// The whole patch, rotated by -angle, weighted by magnitude and patch_mask.
void gradientHistogram(float *hist, ImageContent *magnitude, ImageContent *orientation,
                       float angle, int oriBins, int n);
// Unit Euclidean length; a zero vector stays zero.
void normalizeVector(float *v, int n);
// Mean absolute value 100; a zero vector stays zero.
void normalizeMeanAbs(float *v, int n);
// Unit length, then every value above maxValue set to maxValue and, when any
// was, unit length again (SIFT and shape context use maxValue 0.2).
void normalizeAndClip(float *v, int n, float maxValue);
// Every value becomes min(255, (int)(512 v)): integers 0..255 for a clipped
// unit vector.
void quantizeHistogram(float *v, int n);

// SIFT: 4 x 4 cells x 8 orientations, normalised, clipped at 0.2,
// renormalised and quantised to integers 0..255. 128 values.
int computeSift(ImageContent *patch, CornerDescriptor *record);
void computeSiftGrad(ImageContent *magnitude, ImageContent *orientation,
                     CornerDescriptor *record);
// GLOH: 5 x 5 cells x 12 orientations (300 values, of which 204..299 stay
// 0), mean-absolute normalised and projected to 128 values.
int computeGloh(ImageContent *patch, CornerDescriptor *record);
void computeGlohGrad(ImageContent *magnitude, ImageContent *orientation,
                     CornerDescriptor *record);
// Shape context: SIFT-like histogram of edge pixels, projected to 36 values.
int computeShapeContext(ImageContent *patch, CornerDescriptor *record);
// Gradient PCA: x and y differences of the inner pixels, row by row (the
// positions the patch does not fill are 0), mean-absolute normalised,
// centred on avgs and projected on the 36 rows of eigs.
int computeGradientPca(ImageContent *patch, CornerDescriptor *record);
// The raw gradient vector of computeGradientPca: GPLEN values, the pairs
// (x difference, y difference) of the inner pixels row by row, then 0.
void gradientPcaInput(ImageContent *patch, float *g);

// Gradient images restricted to edge pixels: magnitude and orientation of
// the plain differences of image (both 0 off the edges), hysteresis between
// low and high. magnitude and orientation must have the image's size.
void edgeGradientImages(ImageContent *image, ImageContent *magnitude, ImageContent *orientation,
                        float low, float high);

// SURF on the normalised patch: box differences of side 3 (right column
// minus left, lower row minus upper) at every pixel whose 3 x 3
// neighbourhood lies in the patch, Gaussian-weighted (sigma a quarter of
// that square's side) and shared bilinearly among 4 x 4 cells over it.
// Our choice: the descriptor is taken on the affine-normalised, oriented
// patch (so it describes any extractor's regions, affine ones included),
// not from integral-image wavelets of side 2s on the image.
// SURF64: per cell (row by row) sum dx, sum dy, sum |dx|, sum |dy|; 64
// values of unit length (a flat patch gives zeros).
int computeSurf64(ImageContent *patch, CornerDescriptor *record);
// SURF128: the sums split by the sign of the other component; per cell
// sum dx (dy < 0), sum dx (dy >= 0), sum |dx| (dy < 0), sum |dx| (dy >= 0),
// then the same four for dy split by the sign of dx; 128 values of unit
// length.
int computeSurf128(ImageContent *patch, CornerDescriptor *record);

// Patch variants (side n = (patch side - 1) / 2, 15 for a 31 x 31 patch):
// the patch smoothed by [1 2 1] / 4 in both directions and sampled at its
// odd pixels, so that the centre pixel stays the centre.
// Patch2: that half-resolution patch minus its mean (n * n values; after
// the codebook's unit length it compares like a correlation, indifferent
// to brightness and contrast).
int computePatchHalfZeroMean(ImageContent *patch, CornerDescriptor *record);
// Patch3: the gradient magnitude of the patch (central differences,
// one-sided at the edges) at half resolution (n * n values).
int computePatchHalfGradient(ImageContent *patch, CornerDescriptor *record);

#endif
