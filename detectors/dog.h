#ifndef DETECTORS_DOG_H
#define DETECTORS_DOG_H

// Difference-of-Gaussian detector: extrema of a difference pyramid whose
// levels shrink by the factor 1.5, refined by parabolas, with a scale from
// the level and a dominant orientation from a 36-bin gradient histogram.
// Images are grey float images (plane fel, row then column).

#include <vector>

#include "features/corner.h"

class ImageContent;

// Number of bins of the orientation histogram of FindOri.
const int OriBins = 36;

// Appends the DoG points of the grey image (values 0..255, only read) to the
// list: point_type 3, cornerScale 1.414 * 1.5^k for level k, cornerness the
// DoG response, angle the dominant orientation. Records already in the list
// stay unchanged and in front. Prints "\rscale " lines for the searched levels.
void dog(ImageContent *image, FeatureList &points);

// The same points without the dip test of CheckDip: extrema whose response
// stays high along an edge or ridge are kept too (more, less well localised
// points along contours). Otherwise as dog.
void dogKeepingEdges(ImageContent *image, FeatureList &points);

// New float image of floor(2 rows / 3) x floor(2 columns / 3): every 3x3
// block of the source becomes a 2x2 block whose outputs lean towards the
// block's corners (weights 9/16, 3/16, 3/16, 1/16). The caller owns it.
ImageContent *ReduceSize(ImageContent *source);

// Searches levels 1 .. n-3 of the pyramid for extrema of the difference
// images above threshold and appends one record per accepted extremum.
// magnitudes and orientations are the gradient images of each level. The
// scale factor is not read.
void FindMaxMin(std::vector<ImageContent *> &magnitudes, std::vector<ImageContent *> &differences,
                std::vector<ImageContent *> &orientations, float scaleFactor,
                FeatureList &points, float threshold);

// 1 when v is an extremum (ties allowed) of the 3x3 window of img around
// (row, col) mapped to that level: direction -1 the next finer level, +1 the
// next coarser one, 0 the same level. The last argument is not read.
// Window pixels outside the image are skipped.
int LocalMaxMin(float v, ImageContent *img, int row, int col, int direction, float unused);

// 1 when the response falls below 0.95 v on all 40 samples of the circle of
// radius 3 around (row, col); samples outside the image never reject.
int CheckDip(float v, ImageContent *difference, int row, int col);

// One sample of CheckDip: 1 (pass) or 0 (fail).
int CheckDipPoint(float threshold, ImageContent *image, float row, float col);

// Offset of the vertex of the parabola through (-1, a), (0, b), (1, c), for
// a peak b (a maximum, or a minimum when b < 0). A flat parabola gives 0.
float InterpPeak(float a, float b, float c);

// Builds and appends the record of the extremum at (row, col) of level k.
// The images of level k+2, the float argument are not read.
void InterpKeyPoint(int level, ImageContent *difference, ImageContent *magnitude,
                    ImageContent *orientation, ImageContent *unusedMagnitude,
                    ImageContent *unusedOrientation, int row, int col, float unused,
                    FeatureList &points);

// Forward-difference gradient: the image is overwritten with the magnitude
// (clipped: above 0.1 gives 1, otherwise times 10) and ori receives
// atan2(dy, dx) with dy pointing up. The last row and column keep their
// previous contents before the clipping.
void GradOriImages(ImageContent *image, ImageContent *ori);

// In-place circular 1-2-1 smoothing of the histogram.
void SmoothHistogram(float *hist, int bins);

// Angle of the centre of the largest bin, in (-pi, pi).
float FindOriPeaks(float *hist, int bins);

// Dominant gradient orientation around (row, col): a Gaussian-weighted
// (sigma 3, radius 9) histogram of OriBins bins, smoothed twice.
float FindOri(ImageContent *magnitude, ImageContent *orientation, int row, int col);

#endif
