#include "ImageContent/report.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <cmath>

namespace testimg {

Image gaussianBlob(int width, int height, double cx, double cy, double sigma, double amplitude,
                   double background) {
  return ellipticBlob(width, height, cx, cy, sigma, sigma, amplitude, background);
}

Image ellipticBlob(int width, int height, double cx, double cy, double sx, double sy,
                   double amplitude, double background) {
  Image image = constant(width, height, 0);
  for (int r = 0; r < height; r++) {
    for (int c = 0; c < width; c++) {
      const double u = (c - cx) / sx, v = (r - cy) / sy;
      image->fel[r][c] = (float)(background + amplitude * std::exp(-0.5 * (u * u + v * v)));
    }
  }
  return image;
}

Image disc(int width, int height, double cx, double cy, double r, float inside, float outside) {
  Image image = constant(width, height, 0);
  for (int row = 0; row < height; row++) {
    for (int col = 0; col < width; col++) {
      int hits = 0;
      for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
          const double x = col - 0.375 + 0.25 * j - cx, y = row - 0.375 + 0.25 * i - cy;
          if (x * x + y * y <= r * r) hits++;
        }
      image->fel[row][col] = outside + (inside - outside) * (float)hits / 16.0f;
    }
  }
  return image;
}

std::string captureStdout(const std::function<void()> &f) {
  ReportCapture capture;
  f();
  return capture.text();
}

}  // namespace testimg
