#ifndef LIBS_DUZUDAZEVIV_OPRGBIMAGE_H
#define LIBS_DUZUDAZEVIV_OPRGBIMAGE_H

// Colour image with conversion from and to QImage, quarter turns and clamped
// region extraction. It adds no data to its copy-on-write base, so copies
// share pixels until one of them is written to.

#include "libs/image/grayImage.h"
#include "libs/image/image.h"
#include "libs/image/pixels.h"

#include <QImage>

class OpRGBImage : public Image<RGBPixel> {
public:
  OpRGBImage() {}
  OpRGBImage(int w, int h, const RGBPixel &fill = RGBPixel()) : Image<RGBPixel>(w, h, fill) {}
  OpRGBImage(const OpRGBImage &other) = default;
  OpRGBImage(const Image<RGBPixel> &other) : Image<RGBPixel>(other) {}
  // An image of q's size holding q's colours.
  explicit OpRGBImage(const QImage &q);

  // Sets the pixels from q, read as 32-bit 0xAARRGGBB words (other formats
  // are converted first). Where q is smaller than this image only the
  // overlap is copied; the other pixels keep their values.
  void copyFrom(const QImage &q);

  // q becomes a 32-bit image of this size with alpha 255.
  void getQtImage(QImage &q) const;
  QImage getQtImage() const;

  // The grey image of these pixels: 0.3 R + 0.59 G + 0.11 B of every pixel,
  // computed in double precision from the three bytes and stored as a float
  // (0 to 255). Reads only this image, so threads may each convert their own.
  GrayImage getGrayImage() const;

  // New images turned a quarter turn clockwise / counter-clockwise.
  OpRGBImage rotateRight90();
  OpRGBImage rotateLeft90();

  // The rectangle (x1, y1)..(x2, y2), inclusive; coordinates outside the
  // image repeat its border pixels. Requires x1 <= x2 and y1 <= y2.
  OpRGBImage extractRegion(int x1, int y1, int x2, int y2);

  // The target shares the argument's pixel block.
  OpRGBImage &operator=(OpRGBImage other);
};

#endif
