#ifndef TESTS_AFFINE_IMAGES_H
#define TESTS_AFFINE_IMAGES_H

// Rendered blobs and photo fixtures for the affine-adaptation tests.

#include <string>

#include "ImageContent/imageContent.h"
#include "features/corner.h"
#include "tests/support/synthetic.h"

namespace affine_test {

using synthetic::constant;
using synthetic::Image;
// Blobs rendered in double: these tests were tuned with them.
using synthetic::in_double::addBlob;

// Grey float copy of the window (x0, y0, w, h) of a photo in tests/data;
// empty when the photo is smaller.
Image photoCrop(const std::string &name, int x0, int y0, int w, int h);

// A new record at (x, y) with the scale and point type.
CornerDescriptor *region(float x, float y, float scale, int type);

// Eigen-decomposition of the symmetric 2x2 [a b; b c]: eigenvalues l1 >= l2
// and the direction of the l1 eigenvector in [0, pi).
void symmetricEigen(double a, double b, double c, double &l1, double &l2, double &angle);

}  // namespace affine_test

#endif
