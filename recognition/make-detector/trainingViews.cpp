#include "recognition/make-detector/trainingViews.h"

#include <algorithm>
#include <cmath>

#include "recognition/outside/model/greyPlane.h"

namespace {

const float kPi = 3.14159265358979f;

// The most a view's canvas may exceed the warped photo's own area (a 10
// degree turn of a photo 40 times as wide as high needs about 8 times).
const double kMaxCanvasGrowth = 8.0;

// A bilinear sample, 0 beyond the plane.
float boundedSample(const FloatPlane &p, float x, float y) {
  if (x < -0.5f || y < -0.5f || x > p.width - 0.5f || y > p.height - 0.5f) return 0.0f;
  return clampedSample(p, x, y);
}

}  // namespace

ViewMap viewMap(const SyntheticView &view) {
  // Scale * rotate(axis) * diag(1, tilt) * rotate(-axis): the slant shrinks
  // the direction across the axis.
  const float a = view.axisDegrees * kPi / 180.0f;
  const float c = std::cos(a), s = std::sin(a), t = view.tilt;
  const float b11 = c * c + t * s * s, b12 = c * s - t * c * s, b22 = s * s + t * c * c;
  const float r = view.rotationDegrees * kPi / 180.0f;
  const float rc = view.scale * std::cos(r), rs = view.scale * std::sin(r);
  ViewMap m;
  m.a11 = rc * b11 - rs * b12;
  m.a12 = rc * b12 - rs * b22;
  m.a21 = rs * b11 + rc * b12;
  m.a22 = rs * b12 + rc * b22;
  m.objectScale = view.scale * std::sqrt(t);
  return m;
}

WarpedView warpView(const FloatPlane &image, const FloatPlane &mask, float cx, float cy,
                    const ViewMap &map) {
  WarpedView out;
  const float det = map.a11 * map.a22 - map.a12 * map.a21;
  if (image.empty() || !(std::fabs(det) > 1e-6f)) return out;
  // Inverse map, view offset from the centre to photo offset.
  const float i11 = map.a22 / det, i12 = -map.a12 / det;
  const float i21 = -map.a21 / det, i22 = map.a11 / det;
  // The warped photo's extent around the centre.
  float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  const float corners[4][2] = {{-0.5f, -0.5f},
                               {image.width - 0.5f, -0.5f},
                               {-0.5f, image.height - 0.5f},
                               {image.width - 0.5f, image.height - 0.5f}};
  for (int k = 0; k < 4; k++) {
    const float dx = corners[k][0] - cx, dy = corners[k][1] - cy;
    const float vx = map.a11 * dx + map.a12 * dy, vy = map.a21 * dx + map.a22 * dy;
    x0 = k ? std::min(x0, vx) : vx;
    x1 = k ? std::max(x1, vx) : vx;
    y0 = k ? std::min(y0, vy) : vy;
    y1 = k ? std::max(y1, vy) : vy;
  }
  // A turned photo's canvas grows with its aspect ratio: a photo one pixel
  // high and 60 000 wide turned by 10 degrees would need 600 million pixels.
  // Such a view holds little more than the photo itself; it is left out.
  const double canvas = (double)(x1 - x0) * (y1 - y0);
  if (canvas > kMaxCanvasGrowth * std::fabs(det) * image.width * image.height + 4096.0) return out;
  const int w = std::max(1, (int)std::ceil(x1 - x0)), h = std::max(1, (int)std::ceil(y1 - y0));
  out.centreX = -x0 - 0.5f;
  out.centreY = -y0 - 0.5f;
  out.image = FloatPlane(w, h);
  out.mask = FloatPlane(w, h);
  // Samples per view pixel along each side: enough that the footprint's
  // longest side in the photo is sampled at least once a pixel.
  const float stretch = std::max(std::hypot(i11, i21), std::hypot(i12, i22));
  const int n = std::max(1, (int)std::ceil(stretch));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double sum = 0, maskSum = 0;
      for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
          const float vx = x - 0.5f + (i + 0.5f) / n - out.centreX;
          const float vy = y - 0.5f + (j + 0.5f) / n - out.centreY;
          const float px = cx + i11 * vx + i12 * vy, py = cy + i21 * vx + i22 * vy;
          sum += clampedSample(image, px, py);
          maskSum += boundedSample(mask, px, py);
        }
      out.image.at(x, y) = (float)(sum / (n * n));
      out.mask.at(x, y) = (float)(maskSum / (n * n));
    }
  return out;
}

std::vector<SyntheticView> defaultSyntheticViews() {
  // Turned views teach the codebook what the descriptors of a turned object
  // look like after their orientation is estimated and the patch resampled
  // (a few degrees already cost a fifth of the matches at R 0.7); shrunk
  // ones the coarser features of a small object.
  SyntheticView turnedLeft, turnedRight, smaller, half;
  turnedLeft.rotationDegrees = 10.0f;
  turnedRight.rotationDegrees = -10.0f;
  smaller.scale = 0.70710678f;
  half.scale = 0.5f;
  return {turnedLeft, turnedRight, smaller, half};
}

std::vector<SyntheticView> slantedSyntheticViews() {
  std::vector<SyntheticView> views;
  for (float axis : {0.0f, 45.0f, 90.0f, 135.0f}) {
    SyntheticView v;
    v.scale = 0.70710678f;
    v.tilt = 0.8f;
    v.axisDegrees = axis;
    views.push_back(v);
  }
  return views;
}

std::vector<SyntheticView> blurredSyntheticViews() {
  std::vector<SyntheticView> views;
  for (float blur : {0.8f, 1.4f}) {
    SyntheticView v;
    v.blur = blur;
    views.push_back(v);
  }
  for (const SyntheticView &v : shrunkBlurredSyntheticViews()) views.push_back(v);
  return views;
}

std::vector<SyntheticView> shrunkBlurredSyntheticViews() {
  std::vector<SyntheticView> views;
  for (float scale : {0.70710678f, 0.5f}) {
    SyntheticView v;
    v.scale = scale;
    v.blur = 1.1f;
    views.push_back(v);
  }
  return views;
}

FloatPlane gaussianBlurred(const FloatPlane &plane, float sigma) {
  if (!(sigma > 0.0f) || plane.empty()) return plane;
  const int r = std::max(1, (int)std::ceil(3.0f * sigma));
  std::vector<float> k((size_t)(2 * r + 1));
  double sum = 0;
  for (int i = -r; i <= r; i++)
    sum += k[(size_t)(i + r)] = (float)std::exp(-(double)i * i / (2.0 * sigma * sigma));
  for (float &x : k) x = (float)(x / sum);
  // Rows, then columns.
  FloatPlane rows(plane.width, plane.height), out(plane.width, plane.height);
  for (int y = 0; y < plane.height; y++)
    for (int x = 0; x < plane.width; x++) {
      float s = 0;
      for (int i = -r; i <= r; i++)
        s += k[(size_t)(i + r)] * plane.at(std::min(plane.width - 1, std::max(0, x + i)), y);
      rows.at(x, y) = s;
    }
  for (int y = 0; y < plane.height; y++)
    for (int x = 0; x < plane.width; x++) {
      float s = 0;
      for (int i = -r; i <= r; i++)
        s += k[(size_t)(i + r)] * rows.at(x, std::min(plane.height - 1, std::max(0, y + i)));
      out.at(x, y) = s;
    }
  return out;
}
