#ifndef DETECTORS_FASTDETECTORS_H
#define DETECTORS_FASTDETECTORS_H

// Multi-scale Harris and Hessian detectors with small fixed kernels on a
// pyramid that shrinks by 1.4 per level, and a quick affine shape adaptation
// of existing regions. Images are grey float images with values 0..255.

#include "features/corner.h"

class ImageContent;
class Matrix;

// Harris response A B - C^2 - 0.05 (A + B)^2 of every pixel, with A, B, C the
// smoothSqrt-smoothed products of the dX6 / dY6 gradients. out has in's size.
void harris_fast(ImageContent *in, ImageContent *out);
// |Lxx Lyy - Lxy^2| of every pixel from dXX7, dYY7 and dXY7.
void hessian_fast(ImageContent *in, ImageContent *out);

// Harris maxima (type 1) of every pyramid level; level k records carry
// cornerScale 1.4^k and image coordinates. Prints "\rscale " lines.
void multi_harris_fast(ImageContent *image, FeatureList &points, float threshold);
// Hessian maxima (type 2) of every level, as multi_harris_fast.
void multi_hessian_fast(ImageContent *image, FeatureList &points, float threshold);
// Harris (type 1) then Hessian (type 2) maxima of every level; level k
// records carry cornerScale 1.4^(k-1).
void multi_harris_hessian_fast(ImageContent *image, FeatureList &points, float tHar,
                               float tHes);

// Adapts the record's affine shape by the second-moment matrix at a fixed
// window. Returns the number of passes (2..16) with the symmetric
// unit-determinant shape written into mi11..mi22, or 0 when the region is
// rejected (the record is then unchanged).
int findAffineRegion_fast(ImageContent *image, CornerDescriptor *record);
// Adapts every record of the list with progress on standard output; the
// rejected records are removed from the list and deleted.
void findAffineRegion_fast(ImageContent *image, FeatureList &points);

// Second-moment matrix of the patch at (column x, row y), integration scale
// sI, derivation scale sD (the matrix form of getMi).
void getMif(ImageContent *patch, Matrix *mu, int x, int y, float sI, float sD);
// Eigenvalues of a 2x2 matrix, larger first (NaN when not real).
void eigenf(Matrix M, float &larger, float &smaller);
// diag(d1, d2) becomes diag(d1^-1/2, d2^-1/2) scaled to determinant 1.
void normDf(Matrix &D);

#endif
