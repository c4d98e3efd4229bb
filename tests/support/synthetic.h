#ifndef TESTS_SUPPORT_SYNTHETIC_H
#define TESTS_SUPPORT_SYNTHETIC_H

// Analytically rendered test images, photo fixtures and small helpers shared
// by the tests (library test_support).

#include <memory>
#include <string>

#include "ImageContent/imageContent.h"
#include "features/corner.h"

namespace synthetic {

using Image = std::unique_ptr<ImageContent>;

// Float image of the given size filled with value.
Image constant(int width, int height, float value);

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

// Deletes every record of the list.
void clear(FeatureList &list);

}  // namespace synthetic

#endif
