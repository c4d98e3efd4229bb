#include "recognition/outside/model/greyPlane.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <QImage>

#include "recognition/outside/io/imageReading.h"
#include "recognition/outside/io/imageConversion.h"
#include "recognition/outside/io/fileNames.h"

bool loadGreyPlane(const std::string &fileName, FloatPlane &out, std::string &error) {
  QImage image;
  if (!readImageFile(qtName(fileName), image, error)) return false;
  // Colour photos are converted the way revovav converts its test images
  // (0.3 R + 0.59 G + 0.11 B), so that a detector learns the grey values
  // it will meet; grey images keep their values.
  const QImage rgb = convertedHere(image, QImage::Format_RGB32);
  if (rgb.isNull()) throw std::bad_alloc();  // no memory for the converted copy
  FloatPlane plane(rgb.width(), rgb.height());
  for (int y = 0; y < rgb.height(); y++) {
    const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); x++)
      plane.px[(size_t)y * rgb.width() + x] =
          (float)(0.3 * qRed(line[x]) + 0.59 * qGreen(line[x]) + 0.11 * qBlue(line[x]));
  }
  out = plane;
  return true;
}

float clampedSample(const FloatPlane &p, float x, float y) {
  x = std::min(std::max(x, 0.0f), (float)(p.width - 1));
  y = std::min(std::max(y, 0.0f), (float)(p.height - 1));
  const int x0 = (int)x, y0 = (int)y;
  const int x1 = std::min(x0 + 1, p.width - 1), y1 = std::min(y0 + 1, p.height - 1);
  const float fx = x - x0, fy = y - y0;
  return (1 - fy) * ((1 - fx) * p.at(x0, y0) + fx * p.at(x1, y0)) +
         fy * ((1 - fx) * p.at(x0, y1) + fx * p.at(x1, y1));
}

FloatPlane rescalePlane(const FloatPlane &plane, float factor) {
  if (plane.empty() || !(factor > 0) || !std::isfinite(factor)) return FloatPlane();
  const int w = std::max(1, (int)std::lround(plane.width * factor));
  const int h = std::max(1, (int)std::lround(plane.height * factor));
  FloatPlane out(w, h);
  // Shrinking averages n x n bilinear samples per output pixel.
  const int n = factor < 1 ? (int)std::ceil(1 / factor) : 1;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double sum = 0;
      for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
          const float sx = (x + (i + 0.5f) / n) / factor - 0.5f;
          const float sy = (y + (j + 0.5f) / n) / factor - 0.5f;
          sum += clampedSample(plane, sx, sy);
        }
      out.at(x, y) = (float)(sum / (n * n));
    }
  return out;
}
