// Colour-space conversions of the three colour float planes (type 8).
#include <cmath>

#include "ImageContent/imageContent.h"

void ImageContent::RGB2xyY() {
  if (felr == nullptr || felg == nullptr || felb == nullptr) return;
  float *r = felr[0], *g = felg[0], *b = felb[0];
  for (uint i = 0; i < size(); i++) {
    r[i] /= 255;
    g[i] /= 255;
    b[i] /= 255;
  }
  for (uint i = 0; i < size(); i++) {
    double R = r[i], G = g[i], B = b[i];
    r[i] = (float)(0.412453 * R + 0.35758 * G + 0.180423 * B);
    g[i] = (float)(0.212671 * R + 0.71516 * G + 0.072169 * B);
    b[i] = (float)(0.019334 * R + 0.119193 * G + 0.950227 * B);
  }
  for (uint i = 0; i < size(); i++) {
    float sum = r[i] + g[i] + b[i];
    if (sum != 0) {
      r[i] = r[i] / sum;
      b[i] = b[i] / sum;
    }
  }
}

namespace {
// Natural logarithm rounded to float; 0 for values that have none, so that no
// infinity or NaN enters the planes.
float logOrZero(float v) { return v > 0 ? (float)std::log((double)v) : 0.0f; }
}  // namespace

void ImageContent::RGB2lbrg() {
  if (felr == nullptr || felg == nullptr || felb == nullptr) return;
  float *r = felr[0], *g = felg[0], *b = felb[0];
  for (uint i = 0; i < size(); i++) {
    // The red logarithm is taken only where green is non-zero.
    float lr = g[i] != 0 ? logOrZero(r[i]) : 0.0f;
    float lg = logOrZero(g[i]);
    float lb = logOrZero(b[i]);
    b[i] = (float)(lg / 5.55);
    g[i] = (float)((lr - lg + 5.55) / 11.1);
    r[i] = (float)((lb - (lg + lr) * 0.5 + 5.55) / 11.1);
  }
}

void ImageContent::RGB2rgb() {
  if (felr == nullptr || felg == nullptr || felb == nullptr) return;
  float *r = felr[0], *g = felg[0], *b = felb[0];
  for (uint i = 0; i < size(); i++) {
    float sum = r[i] + g[i] + b[i];
    if (sum != 0) {
      r[i] = r[i] / sum;
      g[i] = g[i] / sum;
      b[i] = b[i] / sum;
    }
  }
}
