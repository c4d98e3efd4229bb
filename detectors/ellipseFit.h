#ifndef DETECTORS_ELLIPSEFIT_H
#define DETECTORS_ELLIPSEFIT_H

// Experimental affine shapes from edges: around a point, circles of growing
// radius are searched for an edge they touch tangentially; at the edge chain
// there, centred ellipses that pass through a chain point along the chain's
// direction are built in closed form and scored. Also the debugging views,
// which write an image file and wait for one character on standard input.
// Edge images hold non-zero values on edge pixels.

#include <vector>

#include "detectors/canny.h"
#include "features/corner.h"
#include "matrix/matrix.h"

class ImageContent;

// Offset (dx, dy) of the first set neighbour of (x, y) in the 5x5 window
// (row pointers), which is cleared; (0, 0) and (x, y) cleared when none.
void getXY(float **window, int x, int y, int &dx, int &dy);
// Difference in [0, pi/2] between angle and the edge direction at
// (column x2, row y2), or 100000 when the 5x5 window does not fit.
float checkTangent(ImageContent *edges, int x1, int y1, int x2, int y2, float angle);
// One pixel per column from (x1, y1) towards (x2, y2), x2 excluded.
void drawLine(ImageContent *image, int x1, int y1, int x2, int y2, float value);
// True when the direction from (x1, y1) to (x2, y2) differs from angle by
// more than tol.
bool checkAngle(int x1, int y1, int x2, int y2, float angle, float tol);
// Best tangent mismatch of the edge pixels on the ellipse of the conic S
// around (x, y) away from angle (1000 when none); the pixel in outX, outY.
float checkTangentEllipse(ImageContent *edges, Matrix S, int x, int y, float angle, float tol,
                          float &outX, float &outY);
// The centred ellipse through (px, py) with slope m there and one semi-axis
// sigma, as a unit-determinant shape and a scale. 0 when none is acceptable
// (degenerate, single unusable root, axis ratio below 0.3).
int getEllipseABC(float px, float py, float m, float sigma, Matrix &out, float &scale);
// Placeholder score of a candidate; keeps it when its error is smaller.
int evaluateEllipse(ImageContent *image, int x, int y, Matrix S, float s, Matrix &bestS,
                    float &bestScale, float &bestErr);
// Ellipse for the point (x, y) touching the chain at (ex, ey); 1 when one with
// error below 1 was found (shape and scale set).
int findAffineTangent(ImageContent *edges, ImageContent *image, int x, int y, int ex, int ey,
                      float &scale, std::vector<Segment *> segments, Matrix &shape);
// Debug view: new regions for the input points where a circle touches an
// edge; empties the input list (pointers only), writes "newedge.pgm" and
// waits for one character on standard input.
void hitEdge(ImageContent *image, ImageContent *edges, FeatureList &input,
             std::vector<Segment *> segments, FeatureList &output, int mode);
// Debug view of one fit: writes "patch.pgm" and waits for one character.
void drawPatch(Segment *first, Segment *second, Matrix S, int x, int y, float s, int ex, int ey);

#endif
