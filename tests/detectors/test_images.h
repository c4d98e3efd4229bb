#ifndef TESTS_DOG_TEST_IMAGES_H
#define TESTS_DOG_TEST_IMAGES_H

// Rendered test images and small helpers shared by the DoG and edge tests.

#include <functional>
#include <memory>
#include <string>

#include "ImageContent/imageContent.h"
#include "features/corner.h"
#include "tests/support/synthetic.h"

namespace testimg {

using synthetic::Image;
using synthetic::constant;  // (width, height, value)
using synthetic::clear;     // deletes every record of a list

// background + amplitude * exp(-d^2 / (2 sigma^2)) around (cx, cy).
Image gaussianBlob(int width, int height, double cx, double cy, double sigma, double amplitude,
                   double background);
// Anisotropic blob: standard deviations sx along x and sy along y.
Image ellipticBlob(int width, int height, double cx, double cy, double sx, double sy,
                   double amplitude, double background);
// Disc of radius r around (cx, cy): inside, outside elsewhere; the rim pixels
// are antialiased by 4x4 supersampling.
Image disc(int width, int height, double cx, double cy, double r, float inside, float outside);

// Runs f with standard output captured and returns what it printed.
std::string captureStdout(const std::function<void()> &f);

}  // namespace testimg

#endif
