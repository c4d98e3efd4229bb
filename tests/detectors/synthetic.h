#ifndef TESTS_DETECTORS_SYNTHETIC_H
#define TESTS_DETECTORS_SYNTHETIC_H

// Analytically rendered test images and small helpers for the detector tests.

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
void addBlob(ImageContent *image, float cx, float cy, float sigmaMajor, float sigmaMinor,
             float theta, float amplitude);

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
