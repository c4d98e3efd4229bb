#ifndef TESTS_SCALESPACE_TESTIMAGES_H
#define TESTS_SCALESPACE_TESTIMAGES_H

// Synthetic and photo images for the scale-space tests.

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "ImageContent/imageContent.h"

using ImagePtr = std::unique_ptr<ImageContent>;

// A grey float image with pixel (row r, column c) = value(c, r).
inline ImagePtr makeImage(int height, int width, const std::function<float(int, int)> &value) {
  ImagePtr im(new ImageContent(height, width));
  for (int r = 0; r < height; r++)
    for (int c = 0; c < width; c++) im->fel[r][c] = value(c, r);
  return im;
}

// Background plus an elliptical Gaussian blob centred at (cx, cy) with
// standard deviations sa along the direction theta (radians from the x axis)
// and sb across it.
inline ImagePtr ellipticalBlob(int height, int width, float cx, float cy, float sa, float sb,
                               float theta, float amplitude = 200, float background = 20) {
  const double ct = std::cos(theta), st = std::sin(theta);
  return makeImage(height, width, [=](int c, int r) {
    const double dx = c - cx, dy = r - cy;
    const double u = dx * ct + dy * st, v = -dx * st + dy * ct;
    return (float)(background +
                   amplitude * std::exp(-0.5 * (u * u / (sa * sa) + v * v / (sb * sb))));
  });
}

inline ImagePtr gaussianBlob(int height, int width, float cx, float cy, float sigma) {
  return ellipticalBlob(height, width, cx, cy, sigma, sigma, 0);
}

// The building photo as a grey float image, or the window of it with top
// left corner (x0, y0) and the given size.
inline ImagePtr loadPhoto() {
  ImagePtr photo(new ImageContent(TEST_DATA_DIR "/building_800x600.png"));
  if (photo->getType() == 5) photo->toGRAY();
  photo->char2float();
  return photo;
}

inline ImagePtr photoWindow(int x0, int y0, int width, int height) {
  ImagePtr photo = loadPhoto();
  return makeImage(height, width, [&](int c, int r) { return photo->fel[y0 + r][x0 + c]; });
}

// The image turned by 90 degrees (W x H becomes H x W): a source point
// (x, y) lands at (y, W - 1 - x).
inline ImagePtr rotate90(ImageContent *src) {
  const int W = (int)src->x(), H = (int)src->y();
  return makeImage(W, H, [&](int c, int r) { return src->fel[c][W - 1 - r]; });
}

#endif
