#ifndef LIBS_IMAGE_PIXELS_H
#define LIBS_IMAGE_PIXELS_H

// Pixel types of the copy-on-write images.

// One float grey value, 4 bytes, default 0.
typedef float GrayPixel;

// Three bytes r, g, b in this order.
struct RGBPixel {
  RGBPixel() : r(0), g(0), b(0) {}
  RGBPixel(unsigned char red, unsigned char green, unsigned char blue)
      : r(red), g(green), b(blue) {}
  RGBPixel(const RGBPixel &o) : r(o.r), g(o.g), b(o.b) {}
  RGBPixel &operator=(const RGBPixel &o) {
    r = o.r;
    g = o.g;
    b = o.b;
    return *this;
  }
  bool operator==(const RGBPixel &o) const {
    return r == o.r && g == o.g && b == o.b;
  }
  bool operator!=(const RGBPixel &o) const { return !(*this == o); }

  unsigned char r, g, b;
};

static_assert(sizeof(GrayPixel) == 4, "GrayPixel is 4 bytes");
static_assert(sizeof(RGBPixel) == 3, "RGBPixel is 3 bytes");

#endif
