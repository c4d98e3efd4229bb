#ifndef FEATURES_ORIENTATION_H
#define FEATURES_ORIENTATION_H

// Gradient and orientation images of a patch and the histogram helpers of
// the dominant-orientation estimate. The orientation of a record itself is
// computed by the Corner members computeHistAngle, computeAngle*, and
// normalizeAffine (features/corner.h).

class ImageContent;

// Central differences dx = P(r, c+1) - P(r, c-1), dy = P(r+1, c) - P(r-1, c);
// on the first and last column (row) twice the one-sided difference.
// magnitude = sqrt(dx^2 + dy^2), orientation = atan2(dy, dx) in (-pi, pi].
// The three images must have the same size (otherwise nothing is written).
void GradOriImages(ImageContent *patch, ImageContent *magnitude, ImageContent *orientation);

// The same, but the orientation is computed only where patch_mask is
// positive (0 elsewhere): for readers that weight every pixel by the mask.
void GradOriImagesUnderMask(ImageContent *patch, ImageContent *magnitude,
                            ImageContent *orientation);

// The same from the 6-tap derivative kernels dX6 and dY6.
void GradOriImages_s1(ImageContent *patch, ImageContent *magnitude, ImageContent *orientation);

// Second differences lx = P(r, c-2) + P(r, c+2) - 2 P(r, c) (reads clamped to
// the patch; 0 on the first and last column), ly likewise along the rows;
// magnitude = |lx + ly|, orientation = atan2(ly, lx).
void LapOriImages(ImageContent *patch, ImageContent *magnitude, ImageContent *orientation);

// One in-place pass of circular 3-tap mean smoothing over n bins, from bin 0
// upward (the last bin sees the already smoothed bin 0).
void smoothHistogram(float *hist, int n);

// Offset of the vertex of the parabola through (-1, a), (0, b), (1, c) from
// the middle sample; 0 when the three values lie on a line.
float interpPeak(float a, float b, float c);

// Number of bins of the histogram orientation.
const int kOrientationBins = 36;

// Bin of an orientation in (-pi, pi] in the dominant-orientation histogram
// of Corner::computeHistAngle: (int)((o + pi + 0.001) * 36 / (2 pi)),
// clamped to [0, 35].
int orientationHistogramBin(float orientation);

#endif
