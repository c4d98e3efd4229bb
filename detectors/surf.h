#ifndef DETECTORS_SURF_H
#define DETECTORS_SURF_H

// SURF: fast-Hessian interest regions found with box filters on an integral
// image, oriented by Haar-wavelet responses.
//
// Our choices, where the method leaves room:
// - The scale of a filter of side L is the sigma of the Gaussian its Dyy
//   box mimics, from the box's fourth moments along and across its lobes
//   (1.44 for L = 9, about L / 5.6 for large L). The customary 1.2 L / 9
//   would report a blob of sigma b at about 0.75 b.
// - Each box response (Dxx, Dyy, Dxy) is scaled so that on any quadratic
//   image it equals sigma^2 times the true second derivative. The
//   determinant Dxx Dyy - Dxy^2 then estimates the scale-normalised
//   Gaussian Hessian determinant at every filter size and needs no extra
//   weight on Dxy.
// - Octave o samples every 2^o pixels with the four filter sides
//   3 (2^(o+1) (i+1) + 1), i = 0..3 (9, 15, 21, 27; 15, 27, 39, 51; ...);
//   octaves are added while their largest filter fits into the image.
// - Maxima of the determinant above the threshold that are greater than
//   their 26 neighbours in position and scale, with a positive Hessian (a
//   blob, bright or dark), are refined by a quadratic fit in x, y and filter
//   side; the sample moves to a neighbour when the fit lies more than 0.6
//   step away (at most five times), and a fit that never settles is dropped.
// - The region is circular: cornerScale is the scale fitted between the
//   layers' scales, the shape the identity, cornerness the determinant,
//   extremum_type +1 for a dark blob and -1 for a bright one (the sign of
//   the trace).
// - Orientation: Haar responses of side 4s at the samples of step s within
//   radius 6s, Gaussian weight sigma 2s; the 60-degree window (starting at
//   each response's own angle, not at fixed steps) whose vector sum is the
//   longest gives the angle atan2(sum dy, sum dx), dy pointing down.

#include <vector>

#include "features/corner.h"

class ImageContent;

// Summed-area table of a grey float image in double precision.
class IntegralImage {
 public:
  explicit IntegralImage(const ImageContent *image);
  int width() const { return width_; }
  int height() const { return height_; }
  // Sum of the pixels in columns x0..x1 and rows y0..y1 (inclusive); the
  // box is clipped to the image, an empty box sums to 0.
  double boxSum(int x0, int y0, int x1, int y1) const;
  // The same for a box known to lie inside the image (no clipping).
  double boxSumInside(int x0, int y0, int x1, int y1) const {
    const size_t w = (size_t)width_ + 1;
    return sums_[(size_t)(y1 + 1) * w + x1 + 1] - sums_[(size_t)y0 * w + x1 + 1] -
           sums_[(size_t)(y1 + 1) * w + x0] + sums_[(size_t)y0 * w + x0];
  }

 private:
  int width_ = 0, height_ = 0;
  std::vector<double> sums_;  // (width + 1) x (height + 1), first row and column 0
};

// Box-filter estimates of sigma^2 Lxx, sigma^2 Lyy and sigma^2 Lxy at pixel
// (x, y) for the filter side L (9, 15, 21, ...: 3 times an odd lobe);
// sigma = surfScaleOfSide(L).
struct BoxHessian {
  double dxx = 0, dyy = 0, dxy = 0;
};
BoxHessian boxHessianAt(const IntegralImage &sums, int x, int y, int side);
// The scale (Gaussian sigma) a filter side stands for.
float surfScaleOfSide(int side);

// Haar-wavelet responses of side 2 * half (rounded to the pixel) at (x, y):
// right half minus left half, lower half minus upper half.
double haarX(const IntegralImage &sums, int x, int y, int half);
double haarY(const IntegralImage &sums, int x, int y, int half);

// Dominant orientation (radians in (-pi, pi]) of the neighbourhood of
// (x, y) at scale s; 0 when no response is non-zero.
float surfOrientation(const IntegralImage &sums, float x, float y, float scale);

struct SurfSettings {
  // Lowest determinant kept, for grey values 0..255.
  float threshold = 100.0f;
  int maxOctaves = 5;
};

// Appends the image's SURF regions (new records the list owns) with their
// orientation. Images smaller than the first octave's filters give none.
void detectSurf(ImageContent *image, FeatureList &list,
                const SurfSettings &settings = SurfSettings());

#endif
