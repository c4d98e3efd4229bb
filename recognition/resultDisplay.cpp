/*
 * Builds the images and shapes the result display draws from recognition results. Segmentations
 * are clipped to the image and merged by per-pixel maximum, a mask makes a colour image
 * transparent outside the object, interest points become drawable shapes, and point scales become
 * histogram images. The functions are independent and keep no state between calls.
 */
#include "recognition/resultDisplay.h"

#include "recognition/outside/model/histogram.h"
#include "recognition/outside/io/imageConversion.h"

#include <algorithm>
#include <cmath>

OpGrayImage combineSegmentations(const std::vector<OpGrayImage> &segs, int width, int height,
                                 const std::vector<QPoint> &origins) {
  // Starting from 0 keeps every result pixel at least 0, so negative segmentation values never
  // show.
  OpGrayImage m(width, height, 0.0f);
  for (size_t k = 0; k < segs.size(); k++) {
    const OpGrayImage &s = segs[k];
    const QPoint o = k < origins.size() ? origins[k] : QPoint(0, 0);
    // Only the rows and columns of s that lie on the image.
    const int y0 = std::max(0, -o.y()), y1 = std::min(s.height(), height - o.y());
    const int x0 = std::max(0, -o.x()), x1 = std::min(s.width(), width - o.x());
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) {
        float &v = m(x + o.x(), y + o.y());
        if (s(x, y) > v) v = s(x, y);
      }
  }
  return m;
}

OpGrayImage placedImage(const OpGrayImage &image, const QRect &place) {
  OpGrayImage full(place.width(), place.height(), 0.0f);
  // The bounds subtract place's own offset: with place at x 3 and width 10, an image 12 wide
  // copies its columns 0..6 to columns 3..9.
  const int y0 = std::max(0, -place.y()), y1 = std::min(image.height(), place.height() - place.y());
  const int x0 = std::max(0, -place.x()), x1 = std::min(image.width(), place.width() - place.x());
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) full(x + place.x(), y + place.y()) = image(x, y);
  return full;
}

QImage cutOut(const QImage &colour, const OpGrayImage &mask) {
  QImage out = convertedHere(colour, QImage::Format_ARGB32);
  if (out.isNull()) return out;
  uchar *const bits = out.bits();  // its own pixels from here on
  const qsizetype stride = out.bytesPerLine();
  for (int y = 0; y < out.height(); y++) {
    QRgb *line = reinterpret_cast<QRgb *>(bits + stride * y);
    for (int x = 0; x < out.width(); x++) {
      // Only a mask value of exactly 1 keeps a pixel, and pixels beyond the mask's size also
      // become transparent.
      const bool object = x < mask.width() && y < mask.height() && mask(x, y) == 1.0f;
      if (!object) line[x] = qRgba(0, 0, 0, 0);
    }
  }
  return out;
}

RegionShape regionShape(const InterestPoint &p, float scaleFactor) {
  RegionShape s;
  s.kind = RegionShape::Cross;
  // The negated test also sends a NaN scale to the cross.
  if (!(p.scale > 1.0f)) return s;
  // A NaN axis counts as differing, so such a point is drawn as an ellipse.
  if (p.l1 != p.l2 || std::isnan(p.l1) || std::isnan(p.l2)) {
    s.kind = RegionShape::Ellipse;
    s.a = scaleFactor * p.l1;
    s.b = scaleFactor * p.l2;
    s.angle = -p.angle;
  } else {
    s.kind = RegionShape::Circle;
    s.a = 3.0f * p.scale;
  }
  return s;
}

std::vector<QImage> scaleFootprints(const std::vector<std::vector<InterestPoint>> &points,
                                    unsigned numCues) {
  VisualHistogram h(100, 1.0f, 9.0f);
  std::vector<QImage> images;
  for (unsigned k = 0; k < numCues && k < points.size(); k++) {
    for (const InterestPoint &p : points[k]) h.insertValue(p.scale);
    QImage img;
    h.drawHistogram(img, -1.0f);
    images.push_back(img);
  }
  return images;
}
