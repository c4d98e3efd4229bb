#ifndef MATCHING_OVERLAP_H
#define MATCHING_OVERLAP_H

// Elliptical regions carried from image 1 into image 2 through a homography,
// replaced around each region by its local affine approximation, and the
// overlap error of two regions in percent (0 for identical regions).

#include "features/corner.h"

class ImageContent;
class Matrix;

// Fits A (rows 1-2, columns 1-3: [a11 a12 tx; a21 a22 ty]) to H on an
// 11 x 11 grid over the region's ellipse of three times its scale. A zero or
// non-finite semi-axis is sampled at the centre only along it; when the fit is
// refused (a degenerate grid, a non-finite shape or H) A is left unchanged and
// false is returned.
bool getAffMat(const CornerDescriptor *region, const Matrix &H, Matrix &A);

// Overlap error in percent between r2 and r1 carried by the left 2x2 block of
// A, both regions normalised so that r2 becomes a circle of radius 80.
// Returns 100 for a singular or non-finite shape, a zero or non-finite scale,
// a non-finite A, and for any error of 1000 or more.
float matchAffinePoints(const CornerDescriptor *r1, const CornerDescriptor *r2, const Matrix &A);

// Overlap error between the axis-aligned ellipse with semi-axes E(1,1) >= E(2,2)
// and the circle of radius C(1,1), both centred at the origin. (xi, yi) is the
// crossing point of the boundaries in the first quadrant, rounded to whole
// units, or (0, 0) when they do not cross; then the line "CA ... EA ...diff ..."
// is reported. Equal semi-axes are two circles, which never cross. A result
// that cannot be formed (zero or non-finite areas) is given as 100.
float ellipsArea(const Matrix &E, const Matrix &C, int &xi, int &yi);

// list1[i] and list2[i] are matched pairs. Takes the first pair as the best
// one of its neighbourhood (first regions closer than 4 px with a scale within
// 30%), replaces it by any neighbour with a strictly smaller overlap error
// under the first pair's local map, drops the neighbours, and appends the
// best pair to out1, out2 when the first pair's error is below maxError.
// Consumes both lists; lists of different size: " different list size ", no
// change.
void matchAffinePoints(FeatureList &list1, FeatureList &list2, FeatureList &out1,
                       FeatureList &out2, const Matrix &H, float maxError);

// Appends to out one new record per region of list, its projection into
// image 2 (unit-determinant shape, the scale carrying the size). The new
// records belong to out. A region whose projection cannot be formed is
// reported and skipped.
void projectAffineCorners(const FeatureList &list, FeatureList &out, const Matrix &H);

// Draws the unit-determinant form of the shape M as an ellipse of radius
// sqrt(det) around column x, row y, its major axis, a cross at the centre and
// crosses at (x +- a, y +- b), with value; pixels on row 0, column 0 or
// outside the image are not drawn. A non-finite or singular M draws the
// crosses only.
void displayEllipse(ImageContent *image, const Matrix &M, int x, int y, int a, int b, float value);

#endif
