#ifndef TESTS_PIPELINE_TESTIMAGES_H
#define TESTS_PIPELINE_TESTIMAGES_H

#include <functional>
#include <memory>

#include "ImageContent/imageContent.h"

// A grey float image of rows x cols whose pixel (row r, column c) is f(r, c).
inline std::unique_ptr<ImageContent> makeImage(int rows, int cols,
                                               const std::function<float(int, int)> &f) {
  auto image = std::make_unique<ImageContent>(rows, cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) image->fel[r][c] = f(r, c);
  return image;
}

inline std::unique_ptr<ImageContent> makeConstant(int rows, int cols, float value) {
  return makeImage(rows, cols, [value](int, int) { return value; });
}

#endif
