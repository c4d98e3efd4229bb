/*
 * Copies pixels and feature values between the program's GrayImage/FeatureVector types and the
 * voting code's FloatPlane and FeatureValues lists. Each function returns a new object, and the
 * two larger loops (image rows and a list of feature vectors) are split over threads by
 * parallelFor.
 */
#include "recognition/outside/model/planeConversion.h"

#include <utility>

#include "ImageContent/parallelFor.h"

FloatPlane toPlane(const GrayImage &image) {
  FloatPlane p(image.width(), image.height());
  // Rows are independent, so each thread writes only its own rows of p. A plane built with a zero
  // width or height has no rows to run.
  parallelFor((size_t)p.height, [&](size_t y) {
    for (int x = 0; x < p.width; x++) p.at(x, (int)y) = image(x, (int)y);
  }, 16);
  return p;
}

OpGrayImage toGrayImage(const FloatPlane &plane) {
  if (plane.empty()) return OpGrayImage();
  OpGrayImage img(plane.width, plane.height);
  for (int y = 0; y < plane.height; y++)
    for (int x = 0; x < plane.width; x++) img(x, y) = plane.at(x, y);
  return img;
}

FeatureValues toValues(const FeatureVector &v) { return v.getData(); }

FeatureVector toFeatureVector(const FeatureValues &v) {
  FeatureVector f((int)v.size());
  for (size_t i = 0; i < v.size(); i++) f[(int)i] = v[i];
  return f;
}

std::vector<FeatureValues> toValueLists(const std::vector<FeatureVector> &vs) {
  // An image's tens of thousands of features, copied on all threads.
  std::vector<FeatureValues> out(vs.size());
  parallelFor(vs.size(), [&](size_t i) { out[i] = vs[i].getData(); }, 256);
  return out;
}

std::vector<FeatureVector> toFeatureVectors(std::vector<FeatureValues> vs) {
  std::vector<FeatureVector> out;
  out.reserve(vs.size());
  // Each value list is moved into its FeatureVector, so vs is left with emptied entries.
  for (FeatureValues &v : vs) out.emplace_back(std::move(v));
  return out;
}
