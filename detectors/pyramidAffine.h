#ifndef DETECTORS_PYRAMIDAFFINE_H
#define DETECTORS_PYRAMIDAFFINE_H

// Affine shape adaptation on the pyramid of the multi-scale detectors, and
// the 2x2 matrix operations it uses.

#include <vector>

#include "features/corner.h"

class ImageContent;

// Replaces the symmetric matrix [a b; b c] by its inverse square root scaled
// to determinant 1, and gives the two scaled axis factors e1 <= e2
// (e1 e2 = 1). An isotropic positive matrix gives the identity (e1 = e2 = 1).
// Returns false, leaving every argument unchanged, for a matrix that is not
// positive definite or not finite (a negative eigenvalue also prints "errors").
bool invSqrRoot(float &a, float &b, float &c, float &e1, float &e2);

// Eigenvalues l1 >= l2 of [a b; c d]; 1 and 100 when they are complex.
void getEigen(float a, float b, float c, float d, float &l1, float &l2);

// Second-moment matrix of the patch at column x, row y (truncated): the
// dX6 / dY6 gradient products smoothed by smoothf at scale 3. Keeps its work
// images between calls (single-threaded, like the point filters).
void getMi(ImageContent *patch, float &xx, float &xy, float &yy, float x, float y);

// What a tool plugs into the pyramid shape adaptation.
struct AffineAdaptationHooks {
  // Fills the 19 x 19 patch from the level around (x, y) through the matrix.
  void (*sample)(ImageContent *patch, ImageContent *level, float x, float y, float m11,
                 float m12, float m21, float m22);
  // Normalised inverse square root of the moment matrix (as invSqrRoot);
  // false when it has none; `angle` receives the axis angle when known.
  bool (*inverseRoot)(float &a, float &b, float &c, float &e1, float &e2, float &angle);
};

// The hooks of featcraft: ImageContent::interpolate and invSqrRoot.
extern const AffineAdaptationHooks kFeatcraftAffineHooks;

// Result of one adaptation: the adapted matrix, the eigenvalues l1 >= l2 of
// its last getEigen and the angle of its last inverse root.
struct AdaptedShape {
  float m11 = 1, m12 = 0, m21 = 0, m22 = 1;
  float l1 = 1, l2 = 1;
  float angle = 0;
};

// Iterates the second-moment matrix of 19 x 19 patches of the level at
// (x, y) (level pixels), starting from the given matrix, at most
// `iterations` times; returns the number of iterations used, or 0 on
// failure (shape then untouched). shape.angle on entry is the angle kept
// while no inverse root reports one.
int adaptAffineShape(ImageContent *level, float x, float y, float m11, float m12, float m21,
                     float m22, int iterations, const AffineAdaptationHooks &hooks,
                     AdaptedShape &shape);

// Adapts the record's shape on its pyramid level (19 x 19 patches); returns
// the number of iterations used, or 0 on failure (record unchanged).
int fastfindAffineRegion(std::vector<ImageContent *> levels,
                         std::vector<ImageContent *> laplacians, std::vector<float> factors,
                         CornerDescriptor *record, int iterations);

// Adapts every record of the list; records that fail are removed (deleted).
void findAffineRegion(std::vector<ImageContent *> levels, std::vector<ImageContent *> laplacians,
                      std::vector<float> factors, FeatureList &list, int iterations);

#endif
