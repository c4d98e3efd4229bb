/*
 * Searches the levels of a scale pyramid for interest points and supplies the image helpers the
 * detectors use: Hessian determinant and trace, the inverse square root of a 2 x 2 moment matrix,
 * neighbourhood clearing and response masking. The three public searches differ only in their
 * SearchSettings; searchLevels walks levels 1..n-2 and searchLevel scans each inside a 3-pixel
 * border. A candidate gets a sub-pixel position where its kind asks for it, a scale from the
 * Laplacians through getLapMax3, and a new record appended to the list. Masked searches clear a
 * square around each point they take, so a mask shared by later searches keeps them off those
 * pixels.
 */
#include "tools/vozirozov/scaleSpacePeaks.h"

#include <algorithm>
#include <cmath>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "detectors/scalePyramid.h"
#include "features/orientation.h"
#include "gauss_iir/fixed_kernels.h"

namespace {

// vozirozov samples the Laplacian up to 3 pixels from a level's border,
// accepts |L| > 5, and interpolates a peak towards the finer level with the
// factor 1 - d; a peak on level 1 still looks for its scale from level 2 on.
const LaplacianPeakRule kVozirozovPeakRule = {3, 5, true, false};

// Rows and columns the searches leave out at each side of a level.
const int kSearchBorder = 3;

// Null past the end, so the empty mask list of the Harris search gives null masks.
ImageContent *levelOf(const ImageList &images, size_t level) {
  return level < images.size() ? images[level] : nullptr;
}

// Parabola vertex offset of a strict peak; 0 where rounding leaves none.
float peakOffset(float before, float v, float after) {
  const float d = interpPeak(before, v, after);
  return std::isfinite(d) ? d : 0.0f;
}

// The three searches share one scan; these are what tells them apart.
enum class SearchKind { Harris, Edge, CombinedPeaks };

struct SearchSettings {
  SearchKind kind;
  float threshold;
  int radius;            // suppression radius of the mask searches
  float ratioThreshold;  // CombinedPeaks only
  // Type 1 asks for the moment shape; any other type sets none.
  int type;
};

// Edge takes a pixel above the threshold not yet cleared in the mask; CombinedPeaks also needs a
// Harris peak at that pixel.
bool isCandidate(const SearchSettings &s, float **R, float **M, int r, int c) {
  switch (s.kind) {
    case SearchKind::Harris:
      return isHarrisCandidate(R, r, c, s.threshold);
    case SearchKind::Edge:
      return R[r][c] > s.threshold && M[r][c] > 0;
    case SearchKind::CombinedPeaks:
      return R[r][c] > s.threshold && M[r][c] > 0 && isHarrisCandidate(R, r, c, s.threshold);
  }
  return false;
}

// The normalised shape of the moment matrix at (r, c); without one (isotropic,
// singular or indefinite matrix) the record keeps the identity with angle 0
// and ratio 1 rather than the raw moments.
void setMomentShape(VoziRecord *rec, ImageContent *xx, ImageContent *xy, ImageContent *yy, int r,
                    int c) {
  // invSqrRoot2 rewrites a, b, d in place, so the finite checks and the record see the normalised
  // inverse square root.
  float a = xx->fel[r][c], b = xy->fel[r][c], d = yy->fel[r][c];
  float l1 = 0, l2 = 0, angle = 0;
  if (invSqrRoot2(a, b, d, l1, l2, angle) && std::isfinite(a) && std::isfinite(b) &&
      std::isfinite(d)) {
    rec->mi11 = a;
    rec->mi12 = rec->mi21 = b;
    rec->mi22 = d;
    rec->shapeAngle = angle;
    rec->eigenRatio = l1 / l2;
  } else {
    rec->mi11 = rec->mi22 = 1;
    rec->mi12 = rec->mi21 = 0;
    rec->shapeAngle = 0;
    rec->eigenRatio = 1;
  }
}

void searchLevel(const SearchSettings &s, int level, ImageContent *response, ImageContent *mask,
                 ImageContent *xx, ImageContent *xy, ImageContent *yy,
                 const ImageList &laplacians, const std::vector<float> &scales, VoziList &list) {
  // The Harris search has no mask; the other two skip a level whose mask is missing or of another
  // size.
  const bool masked = s.kind != SearchKind::Harris;
  if (!ImageContent::isGreyFloat(response) ||
      (masked && !ImageContent::sameSizeGreyFloat(response, mask)))
    return;
  const bool withShape = s.type == 1;
  // A type-1 search without moment images of the level's size gives the
  // identity shape.
  const bool haveMoments = withShape && ImageContent::sameSizeGreyFloat(response, xx) &&
                           ImageContent::sameSizeGreyFloat(response, xy) &&
                           ImageContent::sameSizeGreyFloat(response, yy);
  const float scale = scales[level];
  float **R = response->fel;
  float **M = masked ? mask->fel : nullptr;
  const int h = (int)response->y(), w = (int)response->x();
  // Example: a 20-row level is searched on rows 3..16.
  for (int r = kSearchBorder; r + kSearchBorder < h; r++) {
    for (int c = kSearchBorder; c + kSearchBorder < w; c++) {
      if (!isCandidate(s, R, M, r, c)) continue;
      const float v = R[r][c];
      // Level positions are mapped to image coordinates by the level's scale. Example: c = 10,
      // offset 0.25, scale 1.44 gives X = 10.25 * 1.44 = 14.76.
      float X = c * scale, Y = r * scale;
      const bool subPixel = (s.kind == SearchKind::Harris && s.type == 1) ||
                            s.kind == SearchKind::CombinedPeaks;
      if (subPixel) {
        X = (c + peakOffset(R[r][c - 1], v, R[r][c + 1])) * scale;
        Y = (r + peakOffset(R[r - 1][c], v, R[r + 1][c])) * scale;
      }
      float selected = 0;
      int extremum = 0;
      // The scale search covers 2 levels below and 7 above; a result of 0 or less means no
      // Laplacian peak and drops the candidate.
      const int k = getLapMax3(laplacians, scales, level, 2, 7, X, Y, selected, extremum);
      if (k <= 0) continue;
      if (masked && !(M[r][c] > 0)) continue;
      VoziRecord *rec = new VoziRecord(X, Y, selected, v);
      rec->levelIndex = k;
      rec->extremum_type = extremum;
      rec->extraType = s.type;
      rec->pyramidIndex = level;
      // The neighbourhood is cleared before the ratio test, so a rejected point still blocks its
      // square for the rest of this search and for later searches sharing the mask.
      if (masked) clearNeighbourhood(c, r, s.radius, mask);
      if (withShape) {
        if (haveMoments) {
          setMomentShape(rec, xx, xy, yy, r, c);
        } else {
          rec->shapeAngle = 0;
          rec->eigenRatio = 1;
        }
      }
      if (s.kind == SearchKind::CombinedPeaks) {
        // Without a shape the ratio counts as 1, which passes any bound below 1 such as 0.1.
        const float ratio = withShape ? rec->eigenRatio : 1.0f;
        if (!(ratio > s.ratioThreshold)) {
          delete rec;  // its neighbourhood stays cleared
          continue;
        }
      }
      list.push_back(rec);
    }
  }
}

// Levels 1 .. n-2 of the first list, n its size; the ends have no level on
// one side and are never searched.
void searchLevels(const SearchSettings &s, const ImageList &response, const ImageList &mask,
                  const ImageList &xx, const ImageList &xy, const ImageList &yy,
                  const ImageList &laplacians, const std::vector<float> &scales,
                  VoziList &list) {
  // Also bounded by the scale vector, so a shorter one limits the levels searched.
  for (size_t i = 1; i + 1 < response.size() && i < scales.size(); i++)
    searchLevel(s, (int)i, response[i], levelOf(mask, i), levelOf(xx, i), levelOf(xy, i),
                levelOf(yy, i), laplacians, scales, list);
}

}  // namespace

// Images of different sizes leave determinant and trace untouched.
void hessian2(ImageContent *image, ImageContent *determinant, ImageContent *trace) {
  if (!ImageContent::sameSizeGreyFloat(image, determinant) ||
      !ImageContent::sameSizeGreyFloat(image, trace))
    return;
  const uint h = image->y(), w = image->x(), n = image->size();
  ImageContent lxx(h, w), lxy(h, w);
  dXX9(image, &lxx);
  // The trace buffer holds Lyy until the loop reads it and writes Lxx + Lyy over it; each pixel is
  // read before it is written.
  dYY9(image, trace);  // Lyy, summed into the trace below
  dXY9_2(image, &lxy);
  const float *a = lxx.fel[0], *c = lxy.fel[0];
  float *t = trace->fel[0], *d = determinant->fel[0];
  const float weight = 110.0f;
  for (uint i = 0; i < n; i++) {
    const float xx = a[i], yy = t[i], xy = c[i];
    t[i] = xx + yy;
    d[i] = xx * yy - weight * xy * xy;
  }
}

int getLapMax3(const ImageList &laplacians, const std::vector<float> &scales, int level,
               int below, int above, float x, float y, float &scale, int &extremum) {
  // A negative range returns -1, which the searches treat as no peak.
  if (below < 0 || above < 0) return -1;
  return findLaplacianPeak(laplacians, scales, level, (unsigned)below, (unsigned)above, x, y,
                           kVozirozovPeakRule, scale, extremum);
}

void harris_lap3(const ImageList &response, const ImageList &xx, const ImageList &xy,
                 const ImageList &yy, const ImageList &laplacians,
                 const std::vector<float> &scales, VoziList &list, float threshold, int type) {
  // Radius and ratio bound are not read by the Harris kind.
  const SearchSettings s = {SearchKind::Harris, threshold, 0, 0, type};
  searchLevels(s, response, ImageList(), xx, xy, yy, laplacians, scales, list);
}

void edge_lap2(const ImageList &edges, const ImageList &mask, const ImageList &xx,
               const ImageList &xy, const ImageList &yy, const ImageList &laplacians,
               const std::vector<float> &scales, VoziList &list, float threshold, int radius,
               int type) {
  const SearchSettings s = {SearchKind::Edge, threshold, radius, 0, type};
  searchLevels(s, edges, mask, xx, xy, yy, laplacians, scales, list);
}

void sedge_lap(const ImageList &response, const ImageList &mask, const ImageList &xx,
               const ImageList &xy, const ImageList &yy, const ImageList &laplacians,
               const std::vector<float> &scales, VoziList &list, float threshold, int radius,
               float ratioThreshold, int type) {
  const SearchSettings s = {SearchKind::CombinedPeaks, threshold, radius, ratioThreshold, type};
  searchLevels(s, response, mask, xx, xy, yy, laplacians, scales, list);
}

void clearNeighbourhood(int column, int row, int radius, ImageContent *image) {
  if (!ImageContent::isGreyFloat(image)) return;
  const int rows = (int)image->y(), columns = (int)image->x();
  // The square is clipped to the image. Example: row 1, radius 2 on a 10-row image clears rows
  // 0..3.
  const int r0 = std::max(row - radius, 0), r1 = std::min(row + radius, rows - 1);
  const int c0 = std::max(column - radius, 0), c1 = std::min(column + radius, columns - 1);
  for (int r = r0; r <= r1; r++)
    for (int c = c0; c <= c1; c++) image->fel[r][c] = 0.0f;
}

// Diagonalises [a b; b c] by the half angle t with cos 2t = (a - c) / r, sin 2t = 2b / r; l and m
// are the eigenvalues along (cs, sn) and its normal. Outputs are their inverse square roots scaled
// so l1 * l2 = 1, and a, b, c become the matrix they form. Example: a = 4, b = 0, c = 1 gives r =
// 3, cs = 1, sn = 0, l = 4, m = 1, L1 = 0.5, L2 = 1, l1 ≈ 0.707, l2 ≈ 1.414, angle pi / 2.
bool invSqrRoot2(float &a, float &b, float &c, float &l1, float &l2, float &angle) {
  const float t = a - c, u = 2 * b;
  const float r = std::sqrt(t * t + u * u);
  // r = 0 means a = c and b = 0: an isotropic matrix with no axis.
  if (r == 0) return false;
  float cos2 = t / r;
  // Rounding can push t / r just outside [-1, 1], which would turn the square roots below into
  // NaN.
  if (cos2 > 1) cos2 = 1;
  if (cos2 < -1) cos2 = -1;
  const float sin2 = u / r;
  const float cs = std::sqrt((1 + cos2) / 2);
  float sn = std::sqrt(1 - cs * cs);
  if (sin2 < 0) sn = -sn;
  const float l = a * cs * cs + 2 * b * cs * sn + c * sn * sn;
  const float m = a * sn * sn - 2 * b * cs * sn + c * cs * cs;
  angle = std::atan2(cs, -sn);
  // A negative eigenvalue (indefinite matrix) is reported with the intermediate values and
  // refused, leaving a, b, c unchanged.
  if (l < 0 || m < 0 || std::isnan(l) || std::isnan(m)) {
    reportOut() << "out a " << (double)a << " b " << (double)b << " c " << (double)c << " r "
                << (double)r << " cos_2t " << (double)cos2 << " sin_2t " << (double)sin2
                << std::endl;
    reportOut() << "errors " << " l " << (double)l << " m " << (double)m << " r " << (double)r
                << " cos_t " << (double)cs << " sin_t " << (double)sn << " atan "
                << (double)std::atan2(cs, -sn) * 180 / M_PI << std::endl;
    return false;
  }
  // A singular matrix has no inverse root: 1 / sqrt(0) would make every
  // output infinite or undefined.
  if (!(l > 0) || !(m > 0)) return false;
  const float L1 = 1 / std::sqrt(l), L2 = 1 / std::sqrt(m);
  // w = sqrt(L1 L2) divides both roots so their product becomes 1.
  const float w = std::sqrt(L1 * L2);
  l1 = L1 / w;
  l2 = L2 / w;
  a = cs * cs * l1 + sn * sn * l2;
  b = cs * sn * (l1 - l2);
  c = sn * sn * l1 + cs * cs * l2;
  return true;
}

// Zeroes second wherever first is not positive or second is at most 100; images of different sizes
// are left as they are.
void maskResponse(ImageContent *first, ImageContent *second) {
  if (!ImageContent::sameSizeGreyFloat(first, second)) return;
  const int rows = (int)first->y(), columns = (int)first->x();
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < columns; c++)
      if (first->fel[r][c] <= 0 || second->fel[r][c] <= 100) second->fel[r][c] = 0;
}
