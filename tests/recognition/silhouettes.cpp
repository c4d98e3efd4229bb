/*
 * Builds a silhouette image in which each object pixel that lies within `thickness` of a
 * background pixel or of the image border is painted white, and all other pixels stay black.
 */
#include "silhouettes.h"

QImage silhouetteFromMask(const QImage &mask, int thickness) {
  const int w = mask.width(), h = mask.height();
  auto object = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h && qGray(mask.pixel(x, y)) >= 128;
  };
  QImage out(w, h, QImage::Format_RGB32);
  out.fill(qRgb(0, 0, 0));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      if (!object(x, y)) continue;
      bool edge = false;
      // The window is the (2·thickness+1)² square around the pixel, so thickness 3 checks 49
      // cells, and the scan stops at the first non-object cell; with thickness 0 only the pixel
      // itself is checked, so no pixel becomes an edge.
      for (int dy = -thickness; dy <= thickness && !edge; dy++)
        for (int dx = -thickness; dx <= thickness && !edge; dx++) edge = !object(x + dx, y + dy);
      if (edge) out.setPixel(x, y, qRgb(255, 255, 255));
    }
  return out;
}
