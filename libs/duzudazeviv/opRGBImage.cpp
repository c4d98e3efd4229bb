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
  if (w <= 0 || h <= 0) return;
  const bool words = q.format() == QImage::Format_RGB32 || q.format() == QImage::Format_ARGB32;
  // Other formats are converted a few rows at a time: Qt converts so small
  // an image in the calling thread, where it would hand a large one to
  // threads of its own pool and wait for them, started or not.
  const int rows = words ? h : (int)std::max<qsizetype>(1, 65536 / q.bytesPerLine());
  // One write access gives this image a block of its own when it shares
  // one; the rows are then filled through the block's pixel array.
  RGBPixel *pixels = &(*this)(0, 0);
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
      RGBPixel *row = pixels + static_cast<long long>(top + r) * width();
      for (int x = 0; x < w; ++x) {
        const QRgb p = line[x];
        row[x] = RGBPixel((p >> 16) & 255, (p >> 8) & 255, p & 255);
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

GrayImage OpRGBImage::getGrayImage() const {
  const int w = width(), h = height();
  GrayImage g(w, h, 0.0f);
  if (w <= 0 || h <= 0) return g;
  // Each channel's weighted values for the 256 bytes: the same products the
  // formula makes, looked up instead of converted and multiplied per pixel,
  // and summed in the formula's order.
  double red[256], green[256], blue[256];
  for (int v = 0; v < 256; ++v) {
    red[v] = 0.3 * v;
    green[v] = 0.59 * v;
    blue[v] = 0.11 * v;
  }
  // Both blocks are row-major with the same width: pixel i of one is pixel
  // i of the other.
  const RGBPixel *src = block()->data;
  GrayPixel *dst = &g(0, 0);
  const long long n = static_cast<long long>(w) * h;
  for (long long i = 0; i < n; ++i)
    dst[i] = static_cast<float>(red[src[i].r] + green[src[i].g] + blue[src[i].b]);
  return g;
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
