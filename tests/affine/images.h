#ifndef TESTS_AFFINE_IMAGES_H
#define TESTS_AFFINE_IMAGES_H

// Rendered blobs and photo fixtures for the affine-adaptation tests.

#include <memory>
#include <string>

#include "ImageContent/imageContent.h"
#include "features/corner.h"

namespace affine_test {

using Image = std::unique_ptr<ImageContent>;

// Float image of height x width filled with value.
Image constantImage(int height, int width, float value);

// Adds amplitude exp(-q / 2), q the squared Mahalanobis distance from
// (cx, cy) for standard deviation major along the direction theta (radians
// from the x axis toward y) and minor across it.
void addBlob(ImageContent *image, double cx, double cy, double major, double minor,
             double theta, double amplitude);

// Grey float copy of the window (x0, y0, w, h) of a photo in tests/data.
Image photoCrop(const std::string &name, int x0, int y0, int w, int h);

// A new record at (x, y) with the scale and point type.
CornerDescriptor *region(float x, float y, float scale, int type);

// Eigen-decomposition of the symmetric 2x2 [a b; b c]: eigenvalues l1 >= l2
// and the direction of the l1 eigenvector in [0, pi).
void symmetricEigen(double a, double b, double c, double &l1, double &l2, double &angle);

}  // namespace affine_test

#endif
