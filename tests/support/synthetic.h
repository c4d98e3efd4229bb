#ifndef TESTS_SUPPORT_SYNTHETIC_H
#define TESTS_SUPPORT_SYNTHETIC_H

// Analytically rendered test images, photo fixtures and small helpers shared
// by the tests (library test_support). Sizes are given height first, as
// ImageContent takes them; points and windows as x (column), y (row).

#include <functional>
#include <memory>
#include <string>

#include "ImageContent/imageContent.h"
#include "features/corner.h"

namespace synthetic {

using Image = std::unique_ptr<ImageContent>;

// Float image of height x width filled with value.
Image constant(int height, int width, float value);

// Float image of height x width whose pixel at column x, row y is value(x, y).
Image fromFunction(int height, int width, const std::function<double(int x, int y)> &value);

// background + amplitude * exp(-d^2 / (2 sigma^2)) around (cx, cy), in double.
Image gaussianBlob(int height, int width, double cx, double cy, double sigma, double amplitude,
                   double background);
// Axis-aligned blob: standard deviations sx along x and sy along y.
Image ellipticBlob(int height, int width, double cx, double cy, double sx, double sy,
                   double amplitude, double background);
// Blob with standard deviations sa along the direction theta (radians from
// the x axis) and sb across it; the squared deviations are taken in float.
Image turnedBlob(int height, int width, float cx, float cy, float sa, float sb, float theta,
                 float amplitude = 200, float background = 20);
// Disc of radius r around (cx, cy): inside, outside elsewhere; the rim pixels
// are antialiased by 4x4 supersampling.
Image disc(int height, int width, double cx, double cy, double r, float inside, float outside);

// Adds amplitude * exp(-q/2) with q the squared Mahalanobis distance from
// (cx, cy) of an ellipse with standard deviations sigmaMajor along the
// direction theta (radians, from the x axis toward y) and sigmaMinor across.
// The offsets, squared deviations and the angle's cosine and sine are taken
// in float, as the detector tests were tuned with.
void addBlob(ImageContent *image, float cx, float cy, float sigmaMajor, float sigmaMinor,
             float theta, float amplitude);

namespace in_double {
// The same blob with all of it taken in double.
void addBlob(ImageContent *image, double cx, double cy, double sigmaMajor, double sigmaMinor,
             double theta, double amplitude);
}  // namespace in_double

// Fills the rectangle [x0, x1) x [y0, y1) with value.
void fillRect(ImageContent *image, int x0, int y0, int x1, int y1, float value);

// Grey float image of a photo in tests/data.
Image loadGrey(const std::string &name);

// Copy of the window of width w and height h at column x0, row y0.
Image crop(ImageContent *image, int x0, int y0, int w, int h);

// Exact clockwise rotation by 90 degrees: pixel (x, y) moves to
// (H - 1 - y, x) of a H x W image.
Image rotate90(ImageContent *image);
// Exact rotation by 90 degrees the other way: pixel (x, y) moves to
// (y, W - 1 - x).
Image rotate90Anticlockwise(ImageContent *image);

// Writes the grey bytes of a photo file turned 90 degrees clockwise as a PGM
// file, exactly: pixel (x, y) of the photo lands at (height - 1 - y, x). Gives
// the photo's width and height; false when it cannot be read or written.
bool writeQuarterTurnPgm(const std::string &photo, const std::string &out, int &width,
                         int &height);

// A new record at (x, y) with the scale and angle (1000: none), the rest as
// a new record has it.
CornerDescriptor *region(float x, float y, float scale, float angle = 1000);

// Deletes every record of the list.
void clear(FeatureList &list);

}  // namespace synthetic

#endif
