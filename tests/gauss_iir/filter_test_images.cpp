/*
 * Builds and compares float test images for the filter tests: seeded noise, a transpose through
 * synthetic::fromFunction, a bitwise report of the first difference and a finiteness check.
 */
#include "filter_test_images.h"

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

ImagePtr makeNoiseImage(int height, int width, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> value(0.0f, 255.0f);
  // The same seed gives the same sequence, so each test's noise image repeats from run to run.
  return synthetic::fromFunction(height, width, [&](int, int) { return value(generator); });
}

ImagePtr transposed(const ImageContent &image) {
  return synthetic::fromFunction((int)image.x(), (int)image.y(),
                                 [&](int x, int y) { return image.fel[x][y]; });
}

std::string firstDifference(const ImageContent &a, const ImageContent &b) {
  std::ostringstream out;
  if (a.x() != b.x() || a.y() != b.y()) {
    out << "sizes " << a.x() << "x" << a.y() << " and " << b.x() << "x" << b.y();
    return out.str();
  }
  for (uint y = 0; y < a.y(); y++)
    for (uint x = 0; x < a.x(); x++)
      if (memcmp(&a.fel[y][x], &b.fel[y][x], sizeof(float)) != 0) {
        out.precision(9);
        out << "pixel (" << x << ", " << y << "): " << a.fel[y][x] << " vs " << b.fel[y][x];
        return out.str();
      }
  return "";
}

bool allFinite(const ImageContent &image) {
  for (uint i = 0; i < image.size(); i++)
    if (!std::isfinite(image.fel[0][i])) return false;
  return true;
}
