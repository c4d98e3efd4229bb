#include "opRGBImage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

// The library's own instance of the colour image template.
template class ImageData<RGBPixel>;
template class Image<RGBPixel>;

OpRGBImage::OpRGBImage(const QImage &q) : Image<RGBPixel>(q.width(), q.height(), RGBPixel()) {
  copyFrom(q);
}

void OpRGBImage::copyFrom(const QImage &q) {
  const int w = std::min(width(), q.width());
  const int h = std::min(height(), q.height());
  const bool words = q.format() == QImage::Format_RGB32 || q.format() == QImage::Format_ARGB32;
  // Other formats are converted a few rows at a time: Qt converts so small
  // an image in the calling thread, where it would hand a large one to
  // threads of its own pool and wait for them, started or not.
  const int rows = words ? std::max(h, 1) : (int)std::max<qsizetype>(1, 65536 / q.bytesPerLine());
  for (int top = 0; top < h; top += rows) {
    const int n = std::min(rows, h - top);
    QImage c;
    if (!words) {
      QImage slice(q.constScanLine(top), q.width(), n, q.bytesPerLine(), q.format());
      if (!q.colorTable().isEmpty()) slice.setColorTable(q.colorTable());
      c = slice.convertToFormat(QImage::Format_RGB32);
      if (c.isNull()) throw std::bad_alloc();  // no memory for the copy
    }
    for (int r = 0; r < n; ++r) {
      const uchar *bits = words ? q.constScanLine(top + r) : c.constScanLine(r);
      const QRgb *line = reinterpret_cast<const QRgb *>(bits);
      for (int x = 0; x < w; ++x) {
        const QRgb p = line[x];
        (*this)(x, top + r) = RGBPixel((p >> 16) & 255, (p >> 8) & 255, p & 255);
      }
    }
  }
}

void OpRGBImage::getQtImage(QImage &q) const {
  q = QImage(width(), height(), QImage::Format_ARGB32);
  // Qt gives a null image when it cannot allocate the pixels.
  if (q.isNull() && width() > 0 && height() > 0) throw std::bad_alloc();
  for (int y = 0; y < height(); ++y) {
    QRgb *line = reinterpret_cast<QRgb *>(q.scanLine(y));
    for (int x = 0; x < width(); ++x) {
      const RGBPixel p = (*this)(x, y);
      line[x] = (255u << 24) | (unsigned(p.r) << 16) | (unsigned(p.g) << 8) | p.b;
    }
  }
}

QImage OpRGBImage::getQtImage() const {
  QImage q;
  getQtImage(q);
  return q;
}

OpRGBImage OpRGBImage::rotateRight90() {
  const int w = width(), h = height();
  OpRGBImage result(h, w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      result(h - 1 - y, x) = (*this)(x, y);
  return result;
}

OpRGBImage OpRGBImage::rotateLeft90() {
  const int w = width(), h = height();
  OpRGBImage result(h, w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      result(y, w - 1 - x) = (*this)(x, y);
  return result;
}

OpRGBImage OpRGBImage::extractRegion(int x1, int y1, int x2, int y2) {
  if (!((x1 <= x2) && (y1 <= y2))) {
    std::fprintf(stderr, "oprgbimage.cpp: Assertion `(x1 <= x2) && (y1 <= y2)' failed.\n");
    std::abort();
  }
  const int w = width(), h = height();
  OpRGBImage result(x2 - x1 + 1, y2 - y1 + 1);
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) {
      const int cx = x < 0 ? 0 : (x >= w ? w - 1 : x);
      const int cy = y < 0 ? 0 : (y >= h ? h - 1 : y);
      result(x - x1, y - y1) = (*this)(cx, cy);
    }
  return result;
}

OpRGBImage &OpRGBImage::operator=(OpRGBImage other) {
  Image<RGBPixel>::operator=(other);
  return *this;
}
