/*
 * Builds the synthetic and photographic float images and the bare feature records that the affine
 * tests hand to the adaptation code. Each image is owned by the returned unique_ptr; each record
 * from region is a raw pointer that the caller must free.
 */
#include "images.h"

#include <cmath>

namespace affine_test {

Image constantImage(int height, int width, float value) {
  Image im(new ImageContent(height, width));
  im->set(value);
  return im;
}

void addBlob(ImageContent *image, double cx, double cy, double major, double minor,
             double theta, double amplitude) {
  const double c = std::cos(theta), s = std::sin(theta);
  for (int r = 0; r < (int)image->y(); r++)
    for (int k = 0; k < (int)image->x(); k++) {
      const double dx = k - cx, dy = r - cy;
      const double u = c * dx + s * dy, v = -s * dx + c * dy;
      // q is measured in the frame rotated by theta. At (cx + major*cos theta, cy + major*sin
      // theta) this gives u = major and v = 0, so q = 1 and that pixel gains amplitude*exp(-0.5).
      const double q = u * u / (major * major) + v * v / (minor * minor);
      image->fel[r][k] += (float)(amplitude * std::exp(-q / 2));
    }
}

Image photoCrop(const std::string &name, int x0, int y0, int w, int h) {
  const std::string path = std::string(TEST_DATA_DIR) + "/" + name;
  ImageContent photo(path.c_str());
  if (photo.getType() == 5) photo.toGRAY();
  photo.char2float();
  Image out(new ImageContent(h, w));
  // A window that reaches past the photo's right or bottom edge returns an empty pointer, and the
  // image already allocated in out is released.
  if ((int)photo.x() < x0 + w || (int)photo.y() < y0 + h) return Image();
  for (int r = 0; r < h; r++)
    for (int k = 0; k < w; k++) out->fel[r][k] = photo.fel[y0 + r][x0 + k];
  return out;
}

CornerDescriptor *region(float x, float y, float scale, int type) {
  CornerDescriptor *r = new CornerDescriptor();
  r->x = x;
  r->y = y;
  r->cornerScale = scale;
  r->point_type = type;
  return r;
}

void symmetricEigen(double a, double b, double c, double &l1, double &l2, double &angle) {
  // d is half the gap between the eigenvalues. For example, a = 3, c = 1, b = 0 gives mean 2 and d
  // 1, so l1 = 3, l2 = 1 and angle 0.
  const double mean = (a + c) / 2, d = std::sqrt((a - c) * (a - c) / 4 + b * b);
  l1 = mean + d;
  l2 = mean - d;
  angle = 0.5 * std::atan2(2 * b, a - c);
  // Halving atan2 gives (-pi/2, pi/2], and adding pi moves negative values into [0, pi). For
  // example, a = c = 0, b = -1 gives -pi/4, which is stored as 3pi/4.
  if (angle < 0) angle += M_PI;
}

}  // namespace affine_test
