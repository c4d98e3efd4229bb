#ifndef LIBS_IMAGE_GRAYIMAGE_H
#define LIBS_IMAGE_GRAYIMAGE_H

// The plain grey image: an Image of float pixels with no data of its own.
// Richer grey-image classes derive from it, so the shared libraries that take
// GrayImage arguments never depend on them.

#include "image.h"
#include "pixels.h"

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
};

#endif
