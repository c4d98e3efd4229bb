#include "recognition/resultDisplay.h"

#include "recognition/outside/model/histogram.h"
#include "recognition/outside/io/imageConversion.h"

#include <cmath>

OpGrayImage combineSegmentations(const std::vector<OpGrayImage> &segs, int width, int height) {
  OpGrayImage m(width, height, 0.0f);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      for (const OpGrayImage &s : segs)
        if (x < s.width() && y < s.height() && s(x, y) > m(x, y)) m(x, y) = s(x, y);
  return m;
}

QImage cutOut(const QImage &colour, const OpGrayImage &mask) {
  QImage out = convertedHere(colour, QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); y++)
    for (int x = 0; x < out.width(); x++) {
      const bool object = x < mask.width() && y < mask.height() && mask(x, y) == 1.0f;
      if (!object) out.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
  return out;
}

RegionShape regionShape(const InterestPoint &p, float scaleFactor) {
  RegionShape s;
  s.kind = RegionShape::Cross;
  if (!(p.scale > 1.0f)) return s;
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
