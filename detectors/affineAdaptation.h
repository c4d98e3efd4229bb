#ifndef DETECTORS_AFFINEADAPTATION_H
#define DETECTORS_AFFINEADAPTATION_H

// Iterative affine shape adaptation of one region: the image is resampled
// around the point through a 2x2 transform, the Laplacian selects a scale in
// the resampled patch, the response peak nearest to the patch centre moves
// the point, and the normalised inverse square root of the second-moment
// matrix measured there is multiplied into the transform, until that matrix
// is isotropic. The result is a symmetric unit-determinant shape
// (mi11 mi12 mi21 mi22), a scale, a position and an orientation.
//
// Images are grey float images; matrices are 2x2 1-based double matrices.

#include "features/corner.h"

class ImageContent;
class Matrix;

// Adapts every record of the list and prints progress to standard output.
// Records whose cornerScale is 25 or more (or not a number) and records whose
// adaptation fails are removed from the list and deleted.
void findAffineRegion(ImageContent *image, FeatureList &list);

// Adapts one record (point_type 1 Harris peaks, 2 Hessian peaks). Returns the
// number of iterations (2..21) on success, 0 on rejection; a rejected record
// keeps its moved position but not a new shape or scale.
int findAffineRegion(ImageContent *image, CornerDescriptor *record);

// Characteristic scale of the Laplacian-type response `name` in the patch
// sampled around the record through the transform M: the extremum over scale
// nearest to doubleScale, preferring the record's extremum_type. Sets
// doubleScale and extremum_type when an extremum is found; otherwise returns
// doubleScale unchanged (0 for a scale that is not a positive finite number).
float searchIntegScale(const char *name, ImageContent *image, CornerDescriptor *record,
                       Matrix M);

// Derivation scale, between sI / 2.1 and sI / 1.5, whose second-moment matrix
// at the patch centre is the most isotropic; that matrix is copied into out.
// Returns 0 (out unchanged) when none is found.
float searchDerivScale(ImageContent *patch, float sI, Matrix *out);

// Scale-normalised response at (c, c) of the patch at scale sigma: "lapf" the
// Laplacian, "har2" the Hessian-based Harris measure, anything else 0.
float func(const char *name, int c, ImageContent *patch, float sigma);

// Second-moment matrix mu at the patch centre (derivation sD, integration
// sI); the three work images (patch-sized) receive gx^2, gy^2 and gx gy.
// Work images of another size give a zero mu.
void getAnisotropy(ImageContent *patch, ImageContent *gxx, ImageContent *gyy, ImageContent *gxy,
                   float sD, float sI, Matrix &mu);

// Replaces the 2x2 diagonal D = diag(d1, d2) by diag(d1^-1/2, d2^-1/2) scaled
// to determinant 1.
void normD(Matrix &D);

// The two eigenvalues of a 2x2 matrix (not necessarily symmetric); NaN when
// they are not real.
void eigen(Matrix M, float &larger, float &smaller);

// Prints the inverse diagonal of the Cholesky factor of M ("miL1", "miL2").
void invMi(Matrix *M);

// Marks a cross at (column x, row y) and writes the image to the file.
void write(ImageContent *image, const char *name, int x, int y);

#endif
