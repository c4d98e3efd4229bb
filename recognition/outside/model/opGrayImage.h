#ifndef RECOGNITION_OUTSIDE_OPGRAYIMAGE_H
#define RECOGNITION_OUTSIDE_OPGRAYIMAGE_H

// Grey image with the operations the recognition program uses: conversion
// from and to QImage, thresholds, equalisation, rescaling, area filling and
// box erosion. Copies share their pixels copy-on-write like every GrayImage.

#include "libs/image/grayImage.h"

#include <QImage>

class OpGrayImage : public GrayImage {
public:
  OpGrayImage() {}
  OpGrayImage(int w, int h, float fill = 0.0f) : GrayImage(w, h, fill) {}
  OpGrayImage(const OpGrayImage &other) = default;
  OpGrayImage(const GrayImage &other) : GrayImage(other) {}
  // Grey values qGray(r, g, b) of q's pixels.
  explicit OpGrayImage(const QImage &q);

  OpGrayImage &operator=(OpGrayImage other) {
    GrayImage::operator=(other);
    return *this;
  }

  // A 32-bit grey QImage. With stretch, min..max map to 0..255; without it,
  // and for a constant image, values are rounded and clamped to 0..255.
  QImage getQtImage(bool stretch = true) const;

  // Histogram equalisation of the values rounded to 0..255; the result
  // spreads them over 0..255 by their cumulative frequency.
  OpGrayImage opHistEq() const;

  double getSum() const;
  float getMin() const;
  float getMax() const;

  // Bilinear rescaling to the given width, keeping the aspect ratio (height
  // rounded, at least 1). A width below 1 or an empty image gives an empty image.
  OpGrayImage opRescaleToWidth(int width) const;

  // In place: values above threshold become above, the others below.
  void opThresholdAbove(float threshold, float below, float above);
  // In place: values with lo <= v <= hi become inside, the others outside.
  void opThresholdInside(float lo, float hi, float inside, float outside);
  // The same rule as opThresholdInside: first for lo <= v <= hi, else second.
  void opThresholdOutside(float lo, float hi, float first, float second);

  // For a 0/1 image: background (0) connected to the border gives 0, enclosed
  // background regions of at most limit pixels give 1 (filled holes), larger
  // enclosed regions 0, and foreground 2 (4-connected regions).
  OpGrayImage opAreaDistanceTransform(int limit) const;

  // Box erosion of a two-valued image (radius r, foreground fg, background bg).
  OpGrayImage opErodeBlockMask(int r, float fg, float bg) const;
};

#endif
