#ifndef MATCHING_GEOMETRY_H
#define MATCHING_GEOMETRY_H

// Point mapping through a homography and the linear fits of the geometry
// between two images from correspondences: entry i of the first list is
// matched with entry i of the second, and only x and y of the records are
// read. The fits work on raw pixel coordinates and solve their systems by a
// singular value decomposition.
//
// Every fit checks its input first (enough pairs, a second list at least as
// long as the first, finite coordinates) and then that the solution is unique
// and finite. On refusal it reports why, returns false and leaves its output
// matrix unchanged. The output matrix is provided with its final size and only
// the elements named below are written.

#include "features/corner.h"

class Matrix;

// (u, v) = the image of (x, y) under the 3x3 homography H. The three sums are
// taken in single precision before the divisions; w = 0 gives non-finite u, v.
void getHPoint(float x, float y, const Matrix &H, float &u, float &v);

// Homography from at least 5 pairs by the homogeneous direct linear transform,
// scaled to H(3,3) = 1.
bool computeHomography(const FeatureList &list1, const FeatureList &list2, Matrix &H);

// Homography from at least 4 pairs with H(3,3) fixed to 1, solved as linear
// least squares through the decomposition (sums in single precision).
bool computeHomography2(const FeatureList &list1, const FeatureList &list2, Matrix &H);

// Affine map [a11 a12 tx; a21 a22 ty] from at least 4 pairs by a homogeneous
// fit; writes rows 1-2, columns 1-3 of A.
bool computeAffine(const FeatureList &list1, const FeatureList &list2, Matrix &A);

// Fundamental matrix from at least 8 pairs by the linear eight-point method,
// (x2, y2, 1) F (x1, y1, 1)^T = 0, scaled to F(3,3) = 1 (not forced singular).
bool computeEpipolarMatrix(const FeatureList &list1, const FeatureList &list2, Matrix &F);

#endif
