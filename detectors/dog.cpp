/*
 * Builds a difference pyramid whose levels shrink by 2/3 and turns its extrema into records. Each
 * level smooths its base, stores ten times the base minus the smoothed image, and reduces the
 * smoothed image into the next base. From level 1 on, the base and smoothed images are then
 * overwritten with gradient magnitude and orientation. findExtrema checks each strong sample
 * against 3x3 windows on its own, finer and coarser levels and optionally applies CheckDip.
 * InterpKeyPoint then places the record with parabolas and FindOri.
 */
#include "detectors/dog.h"

#include <cassert>
#include <cmath>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "gauss_iir/fixed_kernels.h"

namespace {

void release(std::vector<ImageContent *> &images) {
  for (ImageContent *image : images) delete image;
  images.clear();
}

// The extrema search of FindMaxMin; without the dip test it also keeps the
// extrema that lie on edges and ridges.
void findExtrema(std::vector<ImageContent *> &magnitudes, std::vector<ImageContent *> &differences,
                 std::vector<ImageContent *> &orientations, float scaleFactor, FeatureList &points,
                 float threshold, bool dipTest) {
  const int n = (int)differences.size();
  // The finest level has no finer neighbour and the two top levels are left
  // out: level k+2's images are handed on but not read.
  for (int k = 1; k <= n - 3; k++) {
    ImageContent *Dk = differences[k];
    const int rows = (int)Dk->y(), cols = (int)Dk->x();
    // The 5-pixel border keeps the unchecked row and column neighbours that InterpKeyPoint reads
    // inside the level.
    for (int r = 5; r <= rows - 6; r++) {
      for (int c = 5; c <= cols - 6; c++) {
        const float v = Dk->fel[r][c];
        // The cheap threshold test runs first, so the window scans and the dip test are only done
        // for strong responses.
        if (std::fabs(v) > threshold && LocalMaxMin(v, Dk, r, c, 0, 1.5f) &&
            LocalMaxMin(v, differences[k - 1], r, c, -1, 1.5f) &&
            LocalMaxMin(v, differences[k + 1], r, c, 1, 1.5f) &&
            (!dipTest || CheckDip(v, Dk, r, c)))
          InterpKeyPoint(k, Dk, magnitudes[k], orientations[k], magnitudes[k + 2],
                         orientations[k + 2], r, c, scaleFactor, points);
      }
    }
    reportOut() << "\rscale " << k * 1.414 << "      " << std::flush;
  }
}

void dogPyramid(ImageContent *image, FeatureList &points, bool dipTest) {
  if (!ImageContent::isGreyFloat(image)) return;
  const uint rows = image->y(), cols = image->x();
  ImageContent *base = new ImageContent(rows, cols);
  // Values are scaled to 0..1, so the search threshold 0.1 applies to ten times a difference of
  // such values.
  for (uint i = 0; i < image->size(); i++) base->fel[0][i] = image->fel[0][i] / 255.0f;
  ImageContent *scratch = new ImageContent(rows, cols);
  HorConvSqrt2(base, scratch);
  VerConvSqrt2(scratch, base);

  std::vector<ImageContent *> B, S, D;
  // Stops once a side is 10 or less, or after 20 levels. A 300x300 image gives bases of side 300,
  // 200, 133, 88, 58, 38, 25 and 16, so 8 levels, of which levels 1 to 5 are searched.
  for (int k = 0; base->y() > 10 && base->x() > 10 && k <= 19; k++) {
    ImageContent *smoothed = new ImageContent(base->y(), base->x());
    HorConvSqrt2(base, scratch);
    VerConvSqrt2(scratch, smoothed);
    for (uint i = 0; i < base->size(); i++)
      scratch->fel[0][i] = 10 * (base->fel[0][i] - smoothed->fel[0][i]);
    // The next base must be taken before GradOriImages overwrites smoothed with orientations.
    ImageContent *next = ReduceSize(smoothed);
    // Level 0 is never searched, so it keeps its images; from level 1 on the
    // base and smoothed images are replaced by the gradient images.
    if (k >= 1) GradOriImages(base, smoothed);
    B.push_back(base);
    S.push_back(smoothed);
    D.push_back(scratch);
    base = next;
    // The scratch image made after the last level and the final too-small base are never searched;
    // both are deleted at the end.
    scratch = new ImageContent(base->y(), base->x());
  }
  findExtrema(B, D, S, 1.414f, points, 0.1f, dipTest);
  release(B);
  release(S);
  release(D);
  delete base;
  delete scratch;
}

}  // namespace

void dog(ImageContent *image, FeatureList &points) { dogPyramid(image, points, true); }

void dogKeepingEdges(ImageContent *image, FeatureList &points) {
  dogPyramid(image, points, false);
}

ImageContent *ReduceSize(ImageContent *source) {
  const uint rows = 2 * source->y() / 3, cols = 2 * source->x() / 3;
  ImageContent *out = new ImageContent(rows, cols);
  float **src = source->fel;
  for (uint i = 0; i < rows; i++) {
    const uint top = 3 * (i / 2);
    // Output rows pair up on source row triples: row 2t uses rows 3t (weight 9/16) and 3t+1, and
    // row 2t+1 uses rows 3t+2 and 3t+1. Columns work the same way, so output (1, 0) is 9/16
    // src[2][0] + 3/16 (src[2][1] + src[1][0]) + 1/16 src[1][1].
    const uint a = (i % 2 == 0) ? top : top + 2, m = top + 1;
    for (uint j = 0; j < cols; j++) {
      const uint left = 3 * (j / 2);
      const uint b = (j % 2 == 0) ? left : left + 2, n = left + 1;
      out->fel[i][j] = 0.5625f * src[a][b] + 0.1875f * (src[a][n] + src[m][b]) +
                       0.0625f * src[m][n];
    }
  }
  return out;
}

void FindMaxMin(std::vector<ImageContent *> &magnitudes, std::vector<ImageContent *> &differences,
                std::vector<ImageContent *> &orientations, float scaleFactor,
                FeatureList &points, float threshold) {
  findExtrema(magnitudes, differences, orientations, scaleFactor, points, threshold, true);
}

int LocalMaxMin(float v, ImageContent *img, int row, int col, int direction, float) {
  int r = row, c = col;
  // Positions map by the size ratio 1.5: on the finer level row 10 becomes 31 / 2 = 15, and on the
  // coarser level 20 / 3 = 6.
  if (direction == -1) {
    r = (3 * row + 1) / 2;
    c = (3 * col + 1) / 2;
  } else if (direction == 1) {
    r = 2 * row / 3;
    c = 2 * col / 3;
  }
  const int rows = (int)img->y(), cols = (int)img->x();
  for (int i = r - 1; i <= r + 1; i++) {
    if (i < 0 || i >= rows) continue;
    for (int j = c - 1; j <= c + 1; j++) {
      if (j < 0 || j >= cols) continue;
      const float p = img->fel[i][j];
      // A positive v is tested as a maximum and any other v as a minimum. Only a strictly larger
      // (or smaller) value rejects, so equal values, v itself included, pass.
      if (v > 0 ? p > v : p < v) return 0;
    }
  }
  return 1;
}

int CheckDip(float v, ImageContent *difference, int row, int col) {
  const float t = 0.95f * v;
  const double step = M_PI / 20;
  const float sn = (float)std::sin(step), cs = (float)std::cos(step);
  // Starts at (3, 0) and rotates by pi/20 each step, so the 40 samples go once round the circle of
  // radius 3.
  float dx = 3.0f, dy = 0.0f;
  for (int i = 0; i < 40; i++) {
    if (!CheckDipPoint(t, difference, (float)(row + 0.5 + dy), (float)(col + 0.5 + dx))) return 0;
    const float nx = cs * dx - sn * dy;
    const float ny = sn * dx + cs * dy;
    dx = nx;
    dy = ny;
  }
  return 1;
}

int CheckDipPoint(float threshold, ImageContent *image, float row, float col) {
  const double pr = row + 0.5, pc = col + 0.5;
  // Tested before the conversion so that far-off positions stay outside.
  if (!(pr > -1 && pr < (double)image->y() && pc > -1 && pc < (double)image->x())) return 1;
  const int r = (int)pr, c = (int)pc;
  const float p = image->fel[r][c];
  if (threshold > 0) return p > threshold ? 0 : 1;
  return p < threshold ? 0 : 1;
}

float InterpPeak(float a, float b, float c) {
  // Negating all three values turns a minimum into a maximum without changing the vertex offset.
  if (b < 0) {
    a = -a;
    b = -b;
    c = -c;
  }
  assert(b >= a && b >= c);
  const float denom = a - 2 * b + c;
  // Three equal values (ties pass the extremum tests): no finite vertex, the
  // sample itself is the peak.
  if (denom == 0) return 0.0f;
  // With b at least a and c, the offset lies in -0.5..0.5. For a=1, b=3, c=2 it is 0.5 * (1 - 2) /
  // (1 - 6 + 2) = 1/6, towards the larger neighbour.
  return (float)(0.5 * (a - c) / denom);
}

void InterpKeyPoint(int level, ImageContent *difference, ImageContent *magnitude,
                    ImageContent *orientation, ImageContent *, ImageContent *, int row, int col,
                    float, FeatureList &points) {
  float **Dk = difference->fel;
  const float v = Dk[row][col];
  const float s = (float)(1.414 * std::pow(1.5, level));
  const float dr = InterpPeak(Dk[row - 1][col], v, Dk[row + 1][col]);
  const float dc = InterpPeak(Dk[row][col - 1], v, Dk[row][col + 1]);
  // (column + offset + 1) is multiplied by 1.5^level. Example: level 2, column 10, offset 0.2
  // gives x = 11.2 * 2.25 = 25.2 and scale 1.414 * 2.25 = 3.18.
  const float x = (float)(((long double)col + dc + 1) * s / 1.414L);
  const float y = (float)(((long double)row + dr + 1) * s / 1.414L);
  const float angle = FindOri(magnitude, orientation, row, col);
  CornerDescriptor *record = new CornerDescriptor(x, y, v, s, angle);
  record->initd();
  points.push_back(record);
  record->point_type = 3;
}

void GradOriImages(ImageContent *image, ImageContent *ori) {
  const int rows = (int)image->y(), cols = (int)image->x();
  float **p = image->fel, **o = ori->fel;
  for (int r = 0; r < rows - 1; r++) {
    for (int c = 0; c < cols - 1; c++) {
      // The neighbours to the right and below are not overwritten yet.
      const float dx = p[r][c + 1] - p[r][c];
      const float dy = p[r][c] - p[r + 1][c];
      p[r][c] = (float)std::sqrt((double)(dx * dx + dy * dy));
      o[r][c] = (float)std::atan2(dy, dx);
    }
  }
  const float gain = (float)(1.0 / 0.1);
  for (uint i = 0; i < image->size(); i++) {
    float &m = p[0][i];
    // Magnitudes above 0.1 saturate at 1, so every strong gradient votes in FindOri with only its
    // Gaussian weight.
    m = m > 0.1f ? 1.0f : m * gain;
  }
}

void SmoothHistogram(float *hist, int bins) {
  if (hist == nullptr || bins <= 0) return;
  // prev holds the unsmoothed previous bin, starting with the last bin for the wrap-around,
  // because hist[i-1] is already overwritten.
  float prev = hist[bins - 1];
  for (int i = 0; i < bins; i++) {
    const float own = hist[i];
    const float next = (i == bins - 1) ? hist[0] : hist[i + 1];
    hist[i] = 0.25f * prev + 0.5f * own + 0.25f * next;
    prev = own;
  }
}

float FindOriPeaks(float *hist, int bins) {
  // Because best starts at 0, a histogram without a positive bin yields the centre of bin 0. With
  // 36 bins, index 9 gives 9.5 * 10 - 180 = -85 degrees.
  float best = 0.0f;
  int index = 0;
  for (int i = 0; i < bins; i++) {
    if (hist[i] > best) {
      best = hist[i];
      index = i;
    }
  }
  return (float)((index + 0.5) * 2 * M_PI / bins - M_PI);
}

float FindOri(ImageContent *magnitude, ImageContent *orientation, int row, int col) {
  float hist[OriBins] = {0};
  const float sigma = 3.0f;
  const int radius = (int)(3 * sigma);
  const int rows = (int)magnitude->y(), cols = (int)magnitude->x();
  for (int i = row - radius; i <= row + radius; i++) {
    for (int j = col - radius; j <= col + radius; j++) {
      if (i < 0 || i >= rows - 2 || j < 0 || j >= cols - 2) continue;
      const float m = magnitude->fel[i][j];
      const int d2 = (i - row) * (i - row) + (j - col) * (j - col);
      if (!(m > 0) || !(d2 < radius * radius + 0.5)) continue;
      const float w = (float)std::exp(-d2 / (2.0 * sigma * sigma));
      const double theta = orientation->fel[i][j];
      // Angles lie in -pi..pi, so the index lies in 0..36; only angles at the very top end reach
      // 36, and those fold into the last bin.
      int bin = (int)((theta + M_PI + 0.001) * OriBins / (2 * M_PI));
      assert(bin >= 0 && bin <= OriBins);
      if (bin == OriBins) bin = OriBins - 1;
      hist[bin] += w * m;
    }
  }
  SmoothHistogram(hist, OriBins);
  SmoothHistogram(hist, OriBins);
  return FindOriPeaks(hist, OriBins);
}
