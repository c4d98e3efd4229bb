#ifndef DETECTORS_EDGEFEATURES_H
#define DETECTORS_EDGEFEATURES_H

// Interest points on edges across scale: Canny edges and a difference image
// on every level of a pyramid shrinking by STEP, an edge pixel kept where the
// difference traced through the scales has a pronounced extremum, close
// points thinned by edge strength. Also a corner picker on traced chains.

#include <vector>

#include "detectors/canny.h"
#include "features/corner.h"

class ImageContent;

// Appends the edge features of the grey image (values 0..255, only read):
// point_type 0, angle 1000, extremum_type +1 / -1, cornerness the gradient
// magnitude, cornerScale the scale of the extremum.
void edgeFeatureDetector(ImageContent *image, FeatureList &points);

// Detection on levels 1..n-2, thinning within each level, appending in level
// order. Thinned-out records are deleted.
void edge_points(std::vector<ImageContent *> edges, std::vector<ImageContent *> differences,
                 std::vector<float> scales, FeatureList &points);

// out := a - b pixel by pixel (all three of one size).
void dog(ImageContent *a, ImageContent *b, ImageContent *out);

// Bilinear value at (column x, row y), 0 when x >= columns - 1 or
// y >= rows - 1 (or either is negative).
float getLap(ImageContent *image, float x, float y);

// Appends a record (x, y, cornerness, scale) with extremum_type +1 when type
// is 1.0, else -1.
void newCorner(FeatureList &points, float x, float y, float cornerness, float scale, float type);

// Corner candidates on chains of more than 10 points: high-variation points
// thinned to one per 14 indices, the middle and both ends, and midpoints of
// gaps longer than 20 (cornerness 100, cornerScale 10).
void detectPointsOnEdges(std::vector<Segment *> &segments, FeatureList &points);

// Draws the record's cross and a circle of radius cornerScale with value.
void displayCirc(ImageContent *image, CornerDescriptor *record, float value);

#endif
