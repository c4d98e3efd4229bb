#ifndef TESTS_GAUSS_IIR_FILTER_TEST_IMAGES_H
#define TESTS_GAUSS_IIR_FILTER_TEST_IMAGES_H

// Test images for the filter tests; the rendered ones (constant, from a
// function) come from tests/support/synthetic.h.
#include <functional>
#include <memory>
#include <string>

#include "ImageContent/imageContent.h"
#include "tests/support/synthetic.h"

using ImagePtr = std::unique_ptr<ImageContent>;

// Pseudo-random values in [0, 255) from a fixed seed.
ImagePtr makeNoiseImage(int height, int width, unsigned seed);
// The image with rows and columns exchanged.
ImagePtr transposed(const ImageContent &image);
// Empty string when both images have the same size and bit-identical pixels,
// otherwise a description of the first difference.
std::string firstDifference(const ImageContent &a, const ImageContent &b);
// True when every pixel is a finite number.
bool allFinite(const ImageContent &image);

#endif
