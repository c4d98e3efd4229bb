#ifndef TESTS_DESCRIPTORS_PATCHES_H
#define TESTS_DESCRIPTORS_PATCHES_H

// Synthetic patches for the descriptor tests.

#include <functional>
#include <memory>
#include <random>

#include "ImageContent/imageContent.h"
#include "tests/support/synthetic.h"

namespace patches {

using synthetic::Image;

// A side x side patch whose pixel at row r, column c is value(r, c).
inline Image make(int side, const std::function<float(int row, int col)> &value) {
  return synthetic::fromFunction(side, side, [&](int x, int y) { return value(y, x); });
}

// Values 0..255 from a fixed seed, smoothed a little so that gradients are
// not pure noise.
inline Image random(int side, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<float> raw(side * side);
  for (float &v : raw) v = (float)(gen() % 256);
  return make(side, [&](int r, int c) {
    float sum = 0;
    int n = 0;
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) {
        const int rr = r + dr, cc = c + dc;
        if (rr < 0 || cc < 0 || rr >= side || cc >= side) continue;
        sum += raw[rr * side + cc];
        ++n;
      }
    return sum / n;
  });
}

// The patch turned by a quarter about its centre pixel (odd sides):
// turned(r, c) = p(c, side - 1 - r).
inline Image quarterTurn(ImageContent *p) {
  const int side = (int)p->x();
  return make(side, [&](int r, int c) { return p->fel[c][side - 1 - r]; });
}

}  // namespace patches

#endif
