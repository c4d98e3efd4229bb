/*
 * Test helpers that crop a photo window, build a record with a point type, and eigen-decompose a
 * symmetric 2x2 matrix in closed form.
 */
#include "images.h"

#include <cmath>

namespace affine_test {

Image photoCrop(const std::string &name, int x0, int y0, int w, int h) {
  Image photo = synthetic::loadGrey(name);
  // A window ending exactly at the photo's edge still fits; one pixel further gives an empty
  // Image.
  if ((int)photo->x() < x0 + w || (int)photo->y() < y0 + h) return Image();
  return synthetic::crop(photo.get(), x0, y0, w, h);
}

CornerDescriptor *region(float x, float y, float scale, int type) {
  CornerDescriptor *r = synthetic::region(x, y, scale);
  r->point_type = type;
  return r;
}

void symmetricEigen(double a, double b, double c, double &l1, double &l2, double &angle) {
  const double mean = (a + c) / 2, d = std::sqrt((a - c) * (a - c) / 4 + b * b);
  l1 = mean + d;
  l2 = mean - d;
  angle = 0.5 * std::atan2(2 * b, a - c);
  // Half of atan2 lies in (-pi/2, pi/2], so adding pi to negatives folds the angle into [0, pi).
  if (angle < 0) angle += M_PI;
}

}  // namespace affine_test
