#ifndef LIBS_IMAGE_GRAYIMAGE_H
#define LIBS_IMAGE_GRAYIMAGE_H

// The plain grey image: an Image of float pixels with no data of its own.
// Richer grey-image classes derive from it, so the shared libraries that take
// GrayImage arguments never depend on them.

#include "image.h"
#include "pixels.h"

#include <vector>

class GrayImage : public Image<GrayPixel> {
public:
  GrayImage() {}
  GrayImage(int w, int h, GrayPixel fill = 0.0f) : Image<GrayPixel>(w, h, fill) {}
  GrayImage(const GrayImage &other) = default;
  GrayImage(const Image<GrayPixel> &other) : Image<GrayPixel>(other) {}

  // Assignment by value: the target shares the argument's pixel block.
  GrayImage &operator=(GrayImage other) {
    Image<GrayPixel>::operator=(other);
    return *this;
  }

  // The pixel values row by row (index y * width + x).
  std::vector<float> getData() const {
    std::vector<float> v;
    v.reserve(static_cast<size_t>(width()) * height());
    for (int y = 0; y < height(); ++y)
      for (int x = 0; x < width(); ++x)
        v.push_back((*this)(x, y));
    return v;
  }

  // The rectangle (x0, y0)..(x1, y1), inclusive; coordinates outside the
  // image repeat its border pixels. An empty rectangle gives an empty image.
  GrayImage extractRegion(int x0, int y0, int x1, int y1) const {
    if (x1 < x0 || y1 < y0 || width() == 0 || height() == 0)
      return GrayImage();
    GrayImage r(x1 - x0 + 1, y1 - y0 + 1, 0.0f);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        r(x - x0, y - y0) = (*this)(clamp(x, width()), clamp(y, height()));
    return r;
  }

  // Pixel-wise product with other placed at offset (dx, dy) of this image;
  // pixels that other does not cover become 0.
  GrayImage mul(const GrayImage &other, int dx, int dy) const {
    GrayImage r(width(), height(), 0.0f);
    for (int y = 0; y < height(); ++y)
      for (int x = 0; x < width(); ++x) {
        const int ox = x - dx, oy = y - dy;
        if (ox >= 0 && oy >= 0 && ox < other.width() && oy < other.height())
          r(x, y) = (*this)(x, y) * other(ox, oy);
      }
    return r;
  }

  // Every pixel divided by value.
  GrayImage div(float value) const {
    GrayImage r(width(), height(), 0.0f);
    for (int y = 0; y < height(); ++y)
      for (int x = 0; x < width(); ++x)
        r(x, y) = (*this)(x, y) / value;
    return r;
  }

private:
  static int clamp(int v, int size) { return v < 0 ? 0 : (v >= size ? size - 1 : v); }
};

#endif
