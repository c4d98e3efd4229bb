/*
 * A float gray image read from a QImage, with whole-image operations on its pixels. The
 * constructor converts the input to RGB32 and stores each pixel's gray level. getQtImage writes
 * the pixels back as gray RGB32, optionally stretched by getMin and getMax. Histogram
 * equalisation, bilinear rescaling, thresholds and enclosed-region marking each read the pixels
 * through the base image's accessor. Each either returns a new image or overwrites this one in
 * place.
 */
#include "recognition/outside/model/opGrayImage.h"

#include "libs/zerevodoroz/morphology.h"

#include "recognition/outside/io/imageConversion.h"
#include "ImageContent/parallelFor.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

OpGrayImage::OpGrayImage(const QImage &q) : GrayImage(q.width(), q.height(), 0.0f) {
  const QImage c = convertedHere(q, QImage::Format_RGB32);
  if (c.isNull() && !q.isNull()) throw std::bad_alloc();  // no memory for the copy
  for (int y = 0; y < c.height(); ++y) {
    const QRgb *line = reinterpret_cast<const QRgb *>(c.constScanLine(y));
    for (int x = 0; x < c.width(); ++x)
      (*this)(x, y) = static_cast<float>(qGray(line[x]));
  }
}

float OpGrayImage::getMin() const {
  // The first pixel seeds m, so an empty image gives 0. A NaN pixel never wins the comparison, so
  // it counts only if it is the first.
  float m = 0;
  for (int y = 0; y < height(); ++y)
    for (int x = 0; x < width(); ++x)
      if ((x == 0 && y == 0) || (*this)(x, y) < m)
        m = (*this)(x, y);
  return m;
}

float OpGrayImage::getMax() const {
  float m = 0;
  for (int y = 0; y < height(); ++y)
    for (int x = 0; x < width(); ++x)
      if ((x == 0 && y == 0) || (*this)(x, y) > m)
        m = (*this)(x, y);
  return m;
}

QImage OpGrayImage::getQtImage(bool stretch) const {
  QImage q(width(), height(), QImage::Format_RGB32);
  // Qt gives a null image when it cannot allocate the pixels.
  if (q.isNull() && width() > 0 && height() > 0) throw std::bad_alloc();
  const float lo = getMin(), hi = getMax();
  // Stretching needs a positive, finite range: with lo = 10 and hi = 60, the value 35 becomes 25 *
  // 255 / 50 = 127.5, which rounds to 128.
  const bool scale = stretch && hi > lo && std::isfinite(hi - lo);
  // Rows side by side (a large image is millions of pixels), each written
  // through the pixel block taken once here.
  uchar *const bits = q.bits();
  const qsizetype stride = q.bytesPerLine();
  parallelFor((size_t)height(), [&](size_t row) {
    const int y = (int)row;
    QRgb *line = reinterpret_cast<QRgb *>(bits + stride * y);
    for (int x = 0; x < width(); ++x) {
      float v = (*this)(x, y);
      if (scale)
        v = (v - lo) * 255.0f / (hi - lo);
      // NaN goes to black; every other value is clamped to 0..255 and rounded.
      const int g = std::isnan(v) ? 0 : static_cast<int>(std::lround(std::clamp(v, 0.0f, 255.0f)));
      line[x] = qRgb(g, g, g);
    }
  }, 64);
  return q;
}

OpGrayImage OpGrayImage::opHistEq() const {
  // Each level's output is 255 times the share of pixels at or below it. With two pixels at 0 and
  // two at 255, level 0 maps to 127.5 and level 255 maps to 255. The results are left unrounded.
  std::vector<long> counts(256, 0);
  auto level = [](float v) {
    return std::isnan(v) ? 0 : static_cast<int>(std::lround(std::clamp(v, 0.0f, 255.0f)));
  };
  for (int y = 0; y < height(); ++y)
    for (int x = 0; x < width(); ++x)
      ++counts[level((*this)(x, y))];
  const long total = static_cast<long>(width()) * height();
  std::vector<float> map(256, 0.0f);
  long cumulative = 0;
  for (int i = 0; i < 256; ++i) {
    cumulative += counts[i];
    // An empty image has no pixels to map, so the table stays zero rather than dividing by zero.
    map[i] = total > 0 ? 255.0f * cumulative / total : 0.0f;
  }
  OpGrayImage r(width(), height());
  for (int y = 0; y < height(); ++y)
    for (int x = 0; x < width(); ++x)
      r(x, y) = map[level((*this)(x, y))];
  return r;
}

double OpGrayImage::getSum() const {
  double s = 0;
  for (int y = 0; y < height(); ++y)
    for (int x = 0; x < width(); ++x)
      s += (*this)(x, y);
  return s;
}

OpGrayImage OpGrayImage::opRescaleToWidth(int newWidth) const {
  if (newWidth < 1 || width() == 0 || height() == 0)
    return OpGrayImage();
  const double f = static_cast<double>(newWidth) / width();
  // The height keeps the aspect ratio and is at least 1: 100 x 50 scaled to width 40 gives f = 0.4
  // and height 20.
  const int newHeight = std::max(1, static_cast<int>(std::lround(height() * f)));
  OpGrayImage r(newWidth, newHeight);
  for (int y = 0; y < newHeight; ++y) {
    // Pixel centres map onto pixel centres; samples clamp at the border.
    const double sy = std::clamp((y + 0.5) / f - 0.5, 0.0, height() - 1.0);
    // On the last row y1 equals y0 and wy is 0, so no row past the image is read.
    const int y0 = static_cast<int>(sy), y1 = std::min(y0 + 1, height() - 1);
    const double wy = sy - y0;
    for (int x = 0; x < newWidth; ++x) {
      const double sx = std::clamp((x + 0.5) / f - 0.5, 0.0, width() - 1.0);
      const int x0 = static_cast<int>(sx), x1 = std::min(x0 + 1, width() - 1);
      const double wx = sx - x0;
      const double top = (1 - wx) * (*this)(x0, y0) + wx * (*this)(x1, y0);
      const double bottom = (1 - wx) * (*this)(x0, y1) + wx * (*this)(x1, y1);
      r(x, y) = static_cast<float>((1 - wy) * top + wy * bottom);
    }
  }
  return r;
}

void OpGrayImage::opThresholdAbove(float threshold, float below, float above) {
  for (int y = 0; y < height(); ++y)
    for (int x = 0; x < width(); ++x)
      (*this)(x, y) = (*this)(x, y) > threshold ? above : below;
}

void OpGrayImage::opThresholdInside(float lo, float hi, float inside, float outside) {
  for (int y = 0; y < height(); ++y)
    for (int x = 0; x < width(); ++x) {
      const float v = (*this)(x, y);
      (*this)(x, y) = (lo <= v && v <= hi) ? inside : outside;
    }
}

void OpGrayImage::opThresholdOutside(float lo, float hi, float first, float second) {
  opThresholdInside(lo, hi, first, second);
}

// Foreground pixels (above 0.5) become 2. A 4-connected background region becomes 1 only if it
// stays off the border and has at most limit pixels; otherwise it becomes 0. A negative limit
// leaves every region at 0.
OpGrayImage OpGrayImage::opAreaDistanceTransform(int limit) const {
  const int w = width(), h = height();
  OpGrayImage r(w, h, 0.0f);
  // Marking pixels when they are pushed fills each background region exactly once. The explicit
  // stack keeps large regions off the call stack.
  std::vector<char> seen(static_cast<size_t>(w) * h, 0);
  auto isBackground = [&](int x, int y) { return (*this)(x, y) <= 0.5f; };
  std::vector<int> region, stack;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!isBackground(x, y)) {
        r(x, y) = 2.0f;
        continue;
      }
      if (seen[y * static_cast<size_t>(w) + x])
        continue;
      // Collect one 4-connected background region and whether it reaches the border.
      region.clear();
      stack.assign(1, y * w + x);
      seen[y * static_cast<size_t>(w) + x] = 1;
      bool touchesBorder = false;
      while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        region.push_back(i);
        const int px = i % w, py = i / w;
        if (px == 0 || py == 0 || px == w - 1 || py == h - 1)
          touchesBorder = true;
        const int nx[4] = {px - 1, px + 1, px, px};
        const int ny[4] = {py, py, py - 1, py + 1};
        for (int k = 0; k < 4; ++k) {
          if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h)
            continue;
          const size_t j = ny[k] * static_cast<size_t>(w) + nx[k];
          if (!seen[j] && isBackground(nx[k], ny[k])) {
            seen[j] = 1;
            stack.push_back(static_cast<int>(j));
          }
        }
      }
      const float value =
          !touchesBorder && static_cast<long>(region.size()) <= limit ? 1.0f : 0.0f;
      for (int i : region)
        r(i % w, i / w) = value;
    }
  return r;
}

OpGrayImage OpGrayImage::opErodeBlockMask(int r, float fg, float bg) const {
  GrayImage result;
  erodeBlockMask(*this, r, result, fg, bg);
  return OpGrayImage(result);
}
