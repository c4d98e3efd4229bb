/*
 * Turns a voting space into a grey picture. votingSpaceDensity() resamples the space's position
 * bins to one value per test-image pixel, and votingSpaceImage() maps those values to grey and
 * draws the hypotheses over them.
 */
#include "recognition/outside/widgets/votingSpaceView.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

OpGrayImage votingSpaceDensity(const VSM &vsm) {
  const FloatPlane bins = vsm.positionDensity();
  const int W = vsm.width(), H = vsm.height(), b = vsm.binSize();
  if (bins.empty() || W <= 0 || H <= 0 || b <= 0) return OpGrayImage();
  OpGrayImage img(W, H);
  auto clampBin = [](int v, int n) { return std::min(std::max(v, 0), n - 1); };
  for (int y = 0; y < H; y++) {
    // Position in bin units, measured from the first bin's centre.
    const float v = (y + 0.5f) / b - 0.5f;
    const int y0 = (int)std::floor(v);
    const float fy = v - y0;
    const int ya = clampBin(y0, bins.height), yb = clampBin(y0 + 1, bins.height);
    for (int x = 0; x < W; x++) {
      const float u = (x + 0.5f) / b - 0.5f;
      const int x0 = (int)std::floor(u);
      const float fx = u - x0;
      const int xa = clampBin(x0, bins.width), xb = clampBin(x0 + 1, bins.width);
      const float top = (1 - fx) * bins.at(xa, ya) + fx * bins.at(xb, ya);
      const float bottom = (1 - fx) * bins.at(xa, yb) + fx * bins.at(xb, yb);
      img(x, y) = (1 - fy) * top + fy * bottom;
    }
  }
  return img;
}

QImage votingSpaceImage(const OpGrayImage &density, const std::vector<Hypothesis> &hypos,
                        const QColor &col) {
  const int W = density.width(), H = density.height();
  // At least 1x1, so an empty density still yields a black, non-null image.
  QImage img(std::max(W, 1), std::max(H, 1), QImage::Format_RGB32);
  img.fill(Qt::black);
  const float maxValue = W > 0 && H > 0 ? density.getMax() : 0.0f;
  // A maximum that is not positive or not finite leaves the picture black.
  if (maxValue > 0 && std::isfinite(maxValue))
    for (int y = 0; y < H; y++) {
      QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(y));
      for (int x = 0; x < W; x++) {
        const float share = std::max(density(x, y), 0.0f) / maxValue;
        // A share of 0.25 has a square root of 0.5 and becomes grey 128.
        const int g = (int)std::lround(255.0 * std::sqrt(std::min(share, 1.0f)));
        row[x] = qRgb(g, g, g);
      }
    }
  // Marks thick enough to survive the view's shrinking of a large image.
  const int pen = std::max(1, (int)std::lround(std::max(W, H) / 200.0));
  const int arm = 4 * pen + 2;
  QPainter p(&img);
  p.setPen(QPen(col, pen, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  for (const Hypothesis &h : hypos) {
    // One less than the box size, because a pen-drawn rectangle spans width + 1 pixels; this way
    // the outline ends on the box's last pixel.
    p.drawRect(h.nBoxX1, h.nBoxY1, h.nBoxWidth - 1, h.nBoxHeight - 1);
    p.drawLine(h.x - arm, h.y, h.x + arm, h.y);
    p.drawLine(h.x, h.y - arm, h.x, h.y + arm);
  }
  return img;
}
