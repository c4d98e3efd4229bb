#ifndef DETECTORS_SCALEPYRAMID_H
#define DETECTORS_SCALEPYRAMID_H

// Scale pyramid of the combined detector-descriptor tools, the per-level
// image operators they apply to every level with fixed-size kernels, and the
// Laplacian scale selection across levels with the two candidate scanners.
//
// Level k of the pyramid is the input resampled by step^k, so the same
// kernel in level pixels stands for a kernel step^k times larger in input
// pixels: no response is rescaled by the level's scale.

#include <vector>

#include "features/corner.h"

class ImageContent;

// Appends the pyramid levels (new float images, owned by the caller) and
// their scales to the two vectors, which are expected empty. Level 0 has the
// input's size and scale 1 and holds the input smoothed by smooth5; while
// both sides of the last level exceed 12, a further level of
// int(side / step + 0.5) pixels and scale step x the previous scale follows.
// Level 1 is level 0 resampled by step, every level k >= 2 level k - 2
// resampled by step^2. An input with a side of 12 or less gives level 0
// only; a null or empty input, or a step that is not a finite number above
// 1, gives nothing. Level making also stops when no side would shrink or a
// side would become 0, and after maxLevels levels when that is above 0 (the
// levels made are those of the whole pyramid).
void buildPyramid(ImageContent *image, std::vector<ImageContent *> &levels,
                  std::vector<float> &scales, float step, size_t maxLevels = 0);

// The levels of a pyramid of this step that the Laplacian scale selection
// of scanHarrisLevelRows reads for every region finer than regionScale: its
// regions from the further levels are all of regionScale or more (0: every
// level, for a step that is not a finite number above 1).
size_t levelsForRegionsBelow(float step, float regionScale);

// From x and y derivatives (float images of one size): xx, xy, yy = the
// smoothSqrt-smoothed products dx dx, dx dy, dy dy, and the Harris response
// xx yy - xy^2 - 0.05 (xx + yy)^2. The outputs are allocated by the caller.
// Nothing is written unless all six images have the same size.
void harris_grad(ImageContent *dx, ImageContent *dy, ImageContent *response, ImageContent *xx,
                 ImageContent *xy, ImageContent *yy);
// The same smoothed products without the response.
void secondMomentImages(ImageContent *dx, ImageContent *dy, ImageContent *xx, ImageContent *xy,
                        ImageContent *yy);

// dx = dX2(image), dy = dY2(image), magnitude = sqrt(dx^2 + dy^2),
// orientation = atan2(dy, dx) in radians, in (-pi, pi]. Outputs of the
// image's size, allocated by the caller; a null orientation is skipped.
void GradOriImages2(ImageContent *image, ImageContent *dx, ImageContent *dy,
                    ImageContent *magnitude, ImageContent *orientation);

// How a Laplacian profile is searched for a scale peak. The combined tools
// differ only in these constants.
struct LaplacianPeakRule {
  // A sample of level k needs border < x / scale_k < columns_k - border, and
  // the same for the rows.
  float border;
  // A maximum must lie above +minMagnitude, a minimum below -minMagnitude.
  float minMagnitude;
  // Interpolated scale for a parabola vertex offset d <= 0 (towards the
  // finer level): false: s[i] + d (s[i] - s[i-1]); true: s[i-1] +
  // (1 - d) (s[i] - s[i-1]), which never falls below s[i].
  bool mirroredFinerOffset;
  // No window at all when level < below.
  bool needsLevelsBelow;
};

// featcraft's rule: border 5, |L| > 10, s[i] + d (s[i] - s[i-1]), level >= below.
extern const LaplacianPeakRule kFeatcraftPeakRule;

// Laplacian extremum across levels for a candidate found on `level` at
// input position (x, y): the Laplacian of levels 0, 1, ... (below
// level + above) is sampled bilinearly at (x, y) / scale until a level where
// the point lies within rule.border pixels of the border (or has no image);
// the first level i from max(2, level - below) (below level + above, with
// two samples above it) where the samples have a strict maximum above
// rule.minMagnitude or a strict minimum below -rule.minMagnitude over
// i-2 .. i+2 is returned, with the scale interpolated by the parabola
// through i-1, i, i+1 in `scale` and +1 (maximum) or -1 (minimum) in
// `extremumType`. -1, with both outputs untouched, when there is none.
int findLaplacianPeak(const std::vector<ImageContent *> &laplacians,
                      const std::vector<float> &scales, int level, unsigned below,
                      unsigned above, float x, float y, const LaplacianPeakRule &rule,
                      float &scale, int &extremumType);

// findLaplacianPeak with featcraft's rule.
int getLapMax2(const std::vector<ImageContent *> &laplacians, const std::vector<float> &scales,
               int level, unsigned below, unsigned above, float x, float y, float &scale,
               int &extremumType);

// Strict maximum of the 3x3 block at (r, c) of the rows R whose four edge
// neighbours exceed the threshold (the diagonal neighbours are only compared
// with the centre; the centre is not compared with the threshold).
inline bool isHarrisCandidate(float **R, int r, int c, float threshold) {
  const float v = R[r][c];
  const float up = R[r - 1][c], left = R[r][c - 1], right = R[r][c + 1], down = R[r + 1][c];
  if (!(up > threshold && left > threshold && right > threshold && down > threshold)) return false;
  if (!(v > up && v > left && v > right && v > down)) return false;
  return v > R[r - 1][c - 1] && v > R[r - 1][c + 1] && v > R[r + 1][c - 1] && v > R[r + 1][c + 1];
}

// Scanner types: 0 Harris response, 1 Harris response with the initial shape
// from the second-moment matrix, 2 Hessian determinant with sub-pixel
// position.
// Accepted and rejected candidates of one scan.
struct ScanCounts {
  long accepted = 0;
  long rejected = 0;
};

// Scans one pyramid level of a response image: every pixel at least 5 pixels
// inside the border that is a strict maximum of its 3x3 block and whose four
// edge neighbours exceed the threshold is a candidate; a candidate with a
// Laplacian extremum (getLapMax2 with reach 2 below and 7 above) becomes a
// new record appended to the list (position in input pixels, cornerness,
// cornerScale 2 x the selected scale, extremum_type, point_type = type,
// lapLevel, pyrLevel = level). Type 1 reads xx, xy, yy of the level for the
// shape (identity when the moment matrix has no inverse square root); the
// other types do not read them (they may be null). Counts are added up.
void scanHarrisLevel(ImageContent *response, ImageContent *xx, ImageContent *xy, ImageContent *yy,
                     const std::vector<ImageContent *> &laplacians,
                     const std::vector<float> &scales, int level, FeatureList &list,
                     float threshold, int type, ScanCounts &counts);
// The same for the rows [rowFrom, rowTo) of the level only (cut to the
// scanned rows): the scans of consecutive row ranges, their records
// appended in the ranges' order, give the records of the whole level.
void scanHarrisLevelRows(ImageContent *response, ImageContent *xx, ImageContent *xy,
                         ImageContent *yy, const std::vector<ImageContent *> &laplacians,
                         const std::vector<float> &scales, int level, FeatureList &list,
                         float threshold, int type, ScanCounts &counts, int rowFrom, int rowTo);
// A Laplacian peak judged against the edge it lies on: a candidate of edge
// value g needs a peak above perGradient * g, at least floor and at most cap.
struct EdgePeakRule {
  float floor, perGradient, cap;
};

// The same for an edge image: every pixel above the threshold is a
// candidate, placed on the level's pixel grid, with cornerness the edge
// value and cornerScale the selected scale (not doubled). Type 1 computes
// the moment matrix's normalised eigenvalue factors e1, e2 into
// featureA = e2 and featureB = e1 / e2, keeping the identity shape. The
// Laplacian peak must exceed featcraft's 10, or with edgePeaks the edge's
// own bound.
void scanEdgeLevel(ImageContent *edges, ImageContent *xx, ImageContent *xy, ImageContent *yy,
                   const std::vector<ImageContent *> &laplacians, const std::vector<float> &scales,
                   int level, FeatureList &list, float threshold, int type, ScanCounts &counts,
                   const EdgePeakRule *edgePeaks = nullptr);

// The count lines of the two scanners:
// "<list size> cgood <a> cbad <r> all <a+r>" and "cgood <a> cbad <r> all <a+r>".
void printHarrisLapCounts(const FeatureList &list, const ScanCounts &counts);
void printEdgeLapCounts(const ScanCounts &counts);

// Scans levels 1 .. N-2 of the response images (N = their number) with
// scanHarrisLevel and prints the count line. The moment vectors are read
// only for type 1 (entries may be missing or null otherwise).
void harris_lap2(const std::vector<ImageContent *> &responses,
                 const std::vector<ImageContent *> &xx, const std::vector<ImageContent *> &xy,
                 const std::vector<ImageContent *> &yy,
                 const std::vector<ImageContent *> &laplacians, const std::vector<float> &scales,
                 FeatureList &list, float threshold, int type);
// The same with edge images and scanEdgeLevel.
void edge_lap(const std::vector<ImageContent *> &edges, const std::vector<ImageContent *> &xx,
              const std::vector<ImageContent *> &xy, const std::vector<ImageContent *> &yy,
              const std::vector<ImageContent *> &laplacians, const std::vector<float> &scales,
              FeatureList &list, float threshold, int type);

// Deletes every image of the vector and empties it.
void deleteImages(std::vector<ImageContent *> &images);

#endif
