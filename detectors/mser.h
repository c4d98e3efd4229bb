#ifndef DETECTORS_MSER_H
#define DETECTORS_MSER_H

// Maximally stable extremal regions (MSER). An extremal region is a
// connected component (4-neighbourhood) of the pixels at or below a grey
// level (dark regions) or at or above it (bright regions); it is maximally
// stable when its relative growth over `delta` further levels is a local
// minimum along the chain of nested regions. The components of all levels
// form a tree that is built in one pass: the pixels are sorted by level
// (counting sort of the 256 levels) and joined by union-find, so the run
// time is near-linear in the number of pixels. Each region is reported with
// its centroid and second-moment ellipse.
//
// Choices that are ours: levels are the image values rounded and clamped to
// 0..255; each pixel counts as a unit square (1/12 is added to both
// variances, which keeps one-pixel-wide regions from becoming degenerate);
// the region ellipse is the ellipse of the same second moments as the
// region (a disk of radius r gives the circle of radius r); of two nested
// regions whose areas differ by less than `minDiversity` the less stable one
// is dropped.

#include <cstdint>
#include <vector>

#include "features/corner.h"

class ImageContent;

struct MserSettings {
  int delta = 5;                 // stability margin in grey levels
  float maxVariation = 0.25f;    // largest relative growth over delta levels
  float minDiversity = 0.2f;     // nested regions closer in area are one region
  int minArea = 30;              // in pixels
  float maxAreaFraction = 0.25f; // of the image
};

// The two settings the recognition cues name: "MSER" the settings above;
// "MSER2" a looser stability (variation up to 0.5, diversity 0.1), which
// keeps more, weaker and more deeply nested regions.
MserSettings mserCueSettings();
MserSettings mser2CueSettings();

struct MserRegion {
  double x = 0, y = 0;              // centroid: column, row
  double xx = 0, xy = 0, yy = 0;    // second central moments (covariance)
  int area = 0;                     // pixels
  int level = 0;                    // grey level at which the region appears
  float variation = 0;              // relative growth over delta levels
  bool bright = false;              // brighter than its surroundings
};

// The regions of one polarity of an 8-bit image of width x height pixels,
// row by row: dark regions (components of {v <= level}), or with bright
// set the components of {v >= level}.
std::vector<MserRegion> findMser(const uint8_t *pixels, int width, int height,
                                 const MserSettings &settings, bool bright);

// Both polarities of a grey float image (values 0..255), dark ones first.
std::vector<MserRegion> findMser(const ImageContent *image, const MserSettings &settings);

// Appends one record per region of both polarities: centre the centroid,
// cornerScale the radius of the circle of equal area to the region ellipse,
// the shape matrix of unit determinant along its axes, cornerness the
// area, extremum_type +1 for bright and -1 for dark regions, no angle. So
// the record's ellipse (centre + cornerScale * Mi * u) is the region's.
void mser(ImageContent *image, FeatureList &list, const MserSettings &settings);

#endif
