// Recursive Gaussian filters evaluated at one pixel, and the anisotropic
// Gaussian at a pixel.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "ImageContent/report.h"
#include "gauss_iir/filter_args.h"
#include "gauss_iir/gauss_masks.h"
#include "gauss_iir/recursive_gauss.h"

namespace {

using WholeImageFilter = void (*)(ImageContent *, ImageContent *, float);

// Filters the (2n+1)-square window around (x, y), n the current mask
// half-size, and returns the centre of the result; 0 when the window leaves
// the image.
float filterWindow(int x, int y, ImageContent *image, float scale, WholeImageFilter filter) {
  const int n = gauss_masks::size;
  if (!ImageContent::isGreyFloat(image)) return 0.0f;
  const long w = image->x(), h = image->y();
  if (x < n || y < n || (long)x + n >= w || (long)y + n >= h) return 0.0f;
  const int side = 2 * n + 1;
  ImageContent window(side, side), filtered(side, side);
  for (int r = 0; r < side; r++)
    for (int c = 0; c < side; c++) window.fel[r][c] = image->fel[y - n + r][x - n + c];
  filter(&window, &filtered, scale);
  return filtered.fel[n][n];
}

// Half-size of the anisotropic mask along one axis: rint(3 scale), at least 0
// and at most (extent - 1) / 2.
int anisotropicHalfSize(float scale, long extent) {
  const long limit = (extent - 1) / 2;
  if (!(scale > 0.0f)) return 0;
  const double n = std::nearbyint(3.0 * (double)scale);
  return (int)(n < (double)limit ? n : (double)limit);
}

// exp exponent term of one axis: offset^2 / (2 scale^2); the only offset of a
// non-positive scale is 0.
double axisTerm(int offset, float scale) {
  if (offset == 0) return 0.0;
  return (double)offset * offset / (2.0 * (double)scale * scale);
}

}  // namespace

float smooth(int x, int y, ImageContent *image_in, float scale) { return filterWindow(x, y, image_in, scale, smooth); }
float dX(int x, int y, ImageContent *image_in, float scale) { return filterWindow(x, y, image_in, scale, dX); }
float dY(int x, int y, ImageContent *image_in, float scale) { return filterWindow(x, y, image_in, scale, dY); }
float dXY(int x, int y, ImageContent *image_in, float scale) { return filterWindow(x, y, image_in, scale, dXY); }
float dXX(int x, int y, ImageContent *image_in, float scale) { return filterWindow(x, y, image_in, scale, dXX); }
float dYY(int x, int y, ImageContent *image_in, float scale) { return filterWindow(x, y, image_in, scale, dYY); }

float smooth(int x, int y, ImageContent *image_in, float scalex, float scaley) {
  if (!ImageContent::isGreyFloat(image_in)) {
    reportOut() << "smoothing scale bigger than image" << std::endl;
    exit(1);
  }
  const long w = image_in->x(), h = image_in->y();
  const int sizex = anisotropicHalfSize(scalex, w), sizey = anisotropicHalfSize(scaley, h);
  if (x < sizex || y < sizey || (long)x + sizex >= w || (long)y + sizey >= h) return 0.0f;
  const int cols = 2 * sizex + 1, rows = 2 * sizey + 1;
  std::vector<float> table_exp_aff((size_t)rows * cols);
  float totals = 0.0f;
  for (int r = -sizey; r <= sizey; r++)
    for (int c = -sizex; c <= sizex; c++) {
      const float value = (float)exp(-axisTerm(c, scalex) - axisTerm(r, scaley));
      table_exp_aff[(size_t)(r + sizey) * cols + (c + sizex)] = value;
      totals += value;
    }
  double sum = 0.0;
  for (int r = -sizey; r <= sizey; r++) {
    const float *row = image_in->fel[y + r] + x;
    const float *m = &table_exp_aff[(size_t)(r + sizey) * cols + sizex];
    for (int c = -sizex; c <= sizex; c++) sum += (double)m[c] * row[c];
  }
  return (float)(sum / totals);
}
