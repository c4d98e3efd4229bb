#ifndef DETECTORS_CANNY_H
#define DETECTORS_CANNY_H

// Canny-style edge detectors sharing one non-maximum suppression and
// hysteresis core, and a tracer that turns an edge image into chains of edge
// points. Images are grey float images (plane fel, row then column); the
// output image of a detector must hold 0 everywhere on entry.

#include <vector>

class ImageContent;

// Scale step of the edge-feature pyramid.
extern float STEP;

// One point of an edge chain.
struct ChainPoint {
  int x;            // column
  int y;            // row
  float angle;      // direction of the chord from two places earlier (0 at the start)
  float variation;  // |angle two places before - angle two places after|

  ChainPoint(int x_in, int y_in, float angle_in) : x(x_in), y(y_in), angle(angle_in), variation(0) {}
};

// A chain of edge points in chain order; owns its points.
struct Segment {
  std::vector<ChainPoint *> points;

  Segment() = default;
  ~Segment();
  Segment(const Segment &) = delete;
  Segment &operator=(const Segment &) = delete;
};

// Bilinear value at (column x, row y); no bounds checks: columns floor(x),
// floor(x)+1 and rows floor(y), floor(y)+1 must exist.
float bilin(ImageContent *image, float x, float y);

// Edges from the recursive Gaussian derivatives at scale: inner output
// pixels are 0 on edges and 255 elsewhere.
void cannyEdges(ImageContent *image, ImageContent *out, float scale, float low, float high);
// Edges from dX6 / dY6 (magnitude times factor): edge pixels of the output
// take the gradient magnitude, the rest stays 0.
void cannyEdgesGrad(ImageContent *image, ImageContent *out, float factor, float low, float high);
// The same from given derivatives (gy along rows, gx along columns); both are
// set to 0 where the magnitude is below 1.
void cannyEdgesGrad(ImageContent *gy, ImageContent *gx, ImageContent *out, float low, float high);

// Traces from (column x, row y) through positive pixels of edges, appending
// (forward non-zero) or prepending (forward 0) points to the segment and
// clearing the pixels it leaves.
void followEdge(int x, int y, ImageContent *edges, Segment *segment, int forward);
// Appends the chains of more than 30 points with mean variation below 1,
// smoothed, to segments. The edge image (positive on edges) is only read.
void detectEdgeSegments(ImageContent *edges, std::vector<Segment *> &segments);
// Fills variation of the inner points; returns their sum divided by the
// number of points (0 for an empty segment).
float checkVariation(Segment *segment);
// Five-point running mean of positions (rounded) and variations, in place.
void smoothSegment(Segment *segment);
// Marks every segment point 255 in the image and writes it to the file.
void drawSegments(ImageContent *image, std::vector<Segment *> segments, const char *name);

#endif
