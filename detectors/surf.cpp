#include "detectors/surf.h"

#include <algorithm>
#include <cmath>

#include "ImageContent/imageContent.h"

namespace {

// Sum of y^2 for y = -n..n.
double sumOfSquares(int n) { return n * (n + 1.0) * (2.0 * n + 1.0) / 3.0; }

// Response of the raw Dyy box filter (whole box minus three times its
// middle third, 2 lobe - 1 columns) to the image y^2 / 2, whose second
// derivative is 1.
double rawDyyGain(int side) {
  const int lobe = side / 3, half = (side - 1) / 2, middle = (lobe - 1) / 2;
  return (2.0 * lobe - 1) / 2.0 * (sumOfSquares(half) - 3 * sumOfSquares(middle));
}

// Response of the raw Dxy box filter (four lobe x lobe squares) to the
// image x y.
double rawDxyGain(int side) {
  const double lobe = side / 3;
  return lobe * lobe * (lobe + 1) * (lobe + 1);
}

// Sums of w(y) y^2 / 2 and w(y) y^4 / 24 over one column of the Dyy
// filter (w = +1 on the outer lobes, -2 on the middle one).
void columnMoments(int side, double &second, double &fourth) {
  const int lobe = side / 3, half = (side - 1) / 2, middle = (lobe - 1) / 2;
  second = fourth = 0;
  for (int y = -half; y <= half; y++) {
    const double w = std::abs(y) <= middle ? -2 : 1, y2 = (double)y * y;
    second += w * y2 / 2;
    fourth += w * y2 * y2 / 24;
  }
}

int sideOf(int octave, int layer) { return 3 * ((1 << (octave + 1)) * (layer + 1) + 1); }

const int kLayers = 4;

// Factors that turn the raw box sums of one filter side into sigma^2 times
// the second derivatives.
struct BoxGains {
  int side = 0;
  double dyy = 0, dxy = 0;
};

BoxGains gainsOf(int side) {
  const double sigma = surfScaleOfSide(side);
  return {side, sigma * sigma / rawDyyGain(side), sigma * sigma / rawDxyGain(side)};
}

// The box Hessian; boxSum is IntegralImage::boxSum or, for a filter known
// to lie inside the image, boxSumInside.
template <class BoxSum>
BoxHessian boxHessian(const BoxSum &box, int x, int y, const BoxGains &g) {
  const int lobe = g.side / 3, half = (g.side - 1) / 2, middle = (lobe - 1) / 2;
  BoxHessian h;
  // Three lobes of lobe rows (columns), 2 lobe - 1 wide: +1, -2, +1.
  h.dyy = (box(x - lobe + 1, y - half, x + lobe - 1, y + half) -
           3 * box(x - lobe + 1, y - middle, x + lobe - 1, y + middle)) * g.dyy;
  h.dxx = (box(x - half, y - lobe + 1, x + half, y + lobe - 1) -
           3 * box(x - middle, y - lobe + 1, x + middle, y + lobe - 1)) * g.dyy;
  // Four lobe x lobe squares around the centre row and column: + where x y > 0.
  h.dxy = (box(x + 1, y + 1, x + lobe, y + lobe) + box(x - lobe, y - lobe, x - 1, y - 1) -
           box(x + 1, y - lobe, x + lobe, y - 1) - box(x - lobe, y + 1, x - 1, y + lobe)) * g.dxy;
  return h;
}

// The determinant responses of one octave, sampled every step pixels.
struct OctaveResponses {
  int step = 1, cols = 0, rows = 0;
  int sides[kLayers] = {0, 0, 0, 0};
  std::vector<float> det[kLayers];
  std::vector<signed char> traceSign[kLayers];
  float at(int layer, int c, int r) const { return det[layer][(size_t)r * cols + c]; }
};

// Columns and rows where the filter of this side lies inside the image.
bool filterFits(int side, int x, int y, int width, int height) {
  const int half = (side - 1) / 2;
  return x - half >= 0 && y - half >= 0 && x + half < width && y + half < height;
}

// Fills the octave's responses; the buffers of the previous (larger)
// octave are reused rather than allocated afresh.
void fillOctave(const IntegralImage &sums, int octave, OctaveResponses &o) {
  o.step = 1 << octave;
  o.cols = (sums.width() + o.step - 1) / o.step;
  o.rows = (sums.height() + o.step - 1) / o.step;
  for (int i = 0; i < kLayers; i++) {
    o.sides[i] = sideOf(octave, i);
    o.det[i].assign((size_t)o.cols * o.rows, 0.0f);
    o.traceSign[i].assign((size_t)o.cols * o.rows, 0);
    const BoxGains gains = gainsOf(o.sides[i]);
    const auto inside = [&sums](int x0, int y0, int x1, int y1) {
      return sums.boxSumInside(x0, y0, x1, y1);
    };
    for (int r = 0; r < o.rows; r++)
      for (int c = 0; c < o.cols; c++) {
        const int x = c * o.step, y = r * o.step;
        if (!filterFits(o.sides[i], x, y, sums.width(), sums.height())) continue;
        const BoxHessian h = boxHessian(inside, x, y, gains);
        o.det[i][(size_t)r * o.cols + c] = (float)(h.dxx * h.dyy - h.dxy * h.dxy);
        o.traceSign[i][(size_t)r * o.cols + c] = h.dxx + h.dyy > 0 ? 1 : -1;
      }
  }
}

// True when (c, r) of layer i is above the threshold and greater than its
// 26 neighbours (ties broken by scan order); the neighbours of layer i + 1 must have sound responses.
bool isLocalMaximum(const OctaveResponses &o, int i, int c, int r, float threshold,
                    int width, int height) {
  const float v = o.at(i, c, r);
  if (!(v > threshold)) return false;
  const int reach = (o.sides[i + 1] - 1) / 2 + o.step;
  const int x = c * o.step, y = r * o.step;
  if (x - reach < 0 || y - reach < 0 || x + reach >= width || y + reach >= height) return false;
  for (int l = i - 1; l <= i + 1; l++)
    for (int dr = -1; dr <= 1; dr++)
      for (int dc = -1; dc <= 1; dc++) {
        if (l == i && dr == 0 && dc == 0) continue;
        // On a plateau of equal values only the last sample in scan order
        // (layer, row, column) counts as the maximum.
        const bool earlier = l < i || (l == i && (dr < 0 || (dr == 0 && dc < 0)));
        const float n = o.at(l, c + dc, r + dr);
        if (earlier ? !(v >= n) : !(v > n)) return false;
      }
  return true;
}

// Quadratic fit of the determinant around a sample: offset in (column, row,
// layer) units and the fitted value. False when the fit is singular.
bool quadraticFit(const OctaveResponses &o, int i, int c, int r, double offset[3], double &value) {
  const double v = o.at(i, c, r);
  const double gc = (o.at(i, c + 1, r) - o.at(i, c - 1, r)) / 2;
  const double gr = (o.at(i, c, r + 1) - o.at(i, c, r - 1)) / 2;
  const double gl = (o.at(i + 1, c, r) - o.at(i - 1, c, r)) / 2;
  const double hcc = o.at(i, c + 1, r) + o.at(i, c - 1, r) - 2 * v;
  const double hrr = o.at(i, c, r + 1) + o.at(i, c, r - 1) - 2 * v;
  const double hll = o.at(i + 1, c, r) + o.at(i - 1, c, r) - 2 * v;
  const double hcr = (o.at(i, c + 1, r + 1) - o.at(i, c - 1, r + 1) - o.at(i, c + 1, r - 1) +
                      o.at(i, c - 1, r - 1)) / 4;
  const double hcl = (o.at(i + 1, c + 1, r) - o.at(i + 1, c - 1, r) - o.at(i - 1, c + 1, r) +
                      o.at(i - 1, c - 1, r)) / 4;
  const double hrl = (o.at(i + 1, c, r + 1) - o.at(i + 1, c, r - 1) - o.at(i - 1, c, r + 1) +
                      o.at(i - 1, c, r - 1)) / 4;
  // Solve H offset = -g by Cramer's rule.
  const double det = hcc * (hrr * hll - hrl * hrl) - hcr * (hcr * hll - hrl * hcl) +
                     hcl * (hcr * hrl - hrr * hcl);
  if (!(std::fabs(det) > 1e-12)) return false;
  const double b[3] = {-gc, -gr, -gl};
  offset[0] = (b[0] * (hrr * hll - hrl * hrl) - hcr * (b[1] * hll - hrl * b[2]) +
               hcl * (b[1] * hrl - hrr * b[2])) / det;
  offset[1] = (hcc * (b[1] * hll - hrl * b[2]) - b[0] * (hcr * hll - hrl * hcl) +
               hcl * (hcr * b[2] - b[1] * hcl)) / det;
  offset[2] = (hcc * (hrr * b[2] - b[1] * hrl) - hcr * (hcr * b[2] - b[1] * hcl) +
               b[0] * (hcr * hrl - hrr * hcl)) / det;
  value = v + 0.5 * (gc * offset[0] + gr * offset[1] + gl * offset[2]);
  return std::isfinite(offset[0]) && std::isfinite(offset[1]) && std::isfinite(offset[2]);
}

// Refines a maximum; appends the region when the fit settles.
void addRefined(const OctaveResponses &o, int i, int c, int r, const IntegralImage &sums,
                const SurfSettings &settings, FeatureList &list) {
  const int width = sums.width(), height = sums.height();
  for (int moves = 0; moves <= 5; moves++) {
    double offset[3], value = 0;
    if (!quadraticFit(o, i, c, r, offset, value)) return;
    // A little over half a step is still accepted: a peak midway between
    // two samples would otherwise send the fit back and forth.
    if (std::fabs(offset[0]) <= 0.6 && std::fabs(offset[1]) <= 0.6 &&
        std::fabs(offset[2]) <= 0.6) {
      if (!(value > settings.threshold)) return;
      const float x = (float)((c + offset[0]) * o.step), y = (float)((r + offset[1]) * o.step);
      const float scale = (float)(surfScaleOfSide(o.sides[i]) +
                                  offset[2] * (surfScaleOfSide(o.sides[i + 1]) - surfScaleOfSide(o.sides[i])));
      CornerDescriptor *region = new CornerDescriptor();
      region->point_type = 2;
      region->x = x;
      region->y = y;
      region->cornerScale = scale;
      region->cornerness = (float)value;
      region->extremum_type = o.traceSign[i][(size_t)r * o.cols + c];
      region->angle = surfOrientation(sums, x, y, region->cornerScale);
      list.push_back(region);
      return;
    }
    // Move to the neighbour the fit points at; stay inside the sound part.
    c += (int)std::lround(offset[0]);
    r += (int)std::lround(offset[1]);
    i += (int)std::lround(offset[2]);
    if (i < 1 || i > kLayers - 2) return;
    const int reach = (o.sides[i + 1] - 1) / 2 + o.step;
    const int x = c * o.step, y = r * o.step;
    if (x - reach < 0 || y - reach < 0 || x + reach >= width || y + reach >= height) return;
  }
}

}  // namespace

IntegralImage::IntegralImage(const ImageContent *image) {
  if (!image || !image->fel) return;
  width_ = (int)image->x();
  height_ = (int)image->y();
  sums_.assign((size_t)(width_ + 1) * (height_ + 1), 0.0);
  for (int y = 0; y < height_; y++) {
    double row = 0;
    for (int x = 0; x < width_; x++) {
      row += image->fel[y][x];
      sums_[(size_t)(y + 1) * (width_ + 1) + x + 1] = sums_[(size_t)y * (width_ + 1) + x + 1] + row;
    }
  }
}

double IntegralImage::boxSum(int x0, int y0, int x1, int y1) const {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width_ - 1);
  y1 = std::min(y1, height_ - 1);
  if (x0 > x1 || y0 > y1) return 0;
  const size_t w = (size_t)width_ + 1;
  return sums_[(size_t)(y1 + 1) * w + x1 + 1] - sums_[(size_t)y0 * w + x1 + 1] -
         sums_[(size_t)(y1 + 1) * w + x0] + sums_[(size_t)y0 * w + x0];
}

float surfScaleOfSide(int side) {
  // A Gaussian second derivative scaled by sigma^2 answers y^4 / 24 with
  // sigma^4 / 2 and x^2 y^2 / 4 with sigma^4 / 2: the box's answers give the
  // sigma it stands for along and across its lobes.
  double second = 0, fourth = 0;
  columnMoments(side, second, fourth);
  const int lobe = side / 3;
  const double along = 2 * fourth / second, across = (lobe - 1.0) * lobe / 3;
  return (float)std::sqrt((along + across) / 2);
}

BoxHessian boxHessianAt(const IntegralImage &s, int x, int y, int side) {
  const auto clipped = [&s](int x0, int y0, int x1, int y1) { return s.boxSum(x0, y0, x1, y1); };
  return boxHessian(clipped, x, y, gainsOf(side));
}

double haarX(const IntegralImage &s, int x, int y, int half) {
  return s.boxSum(x + 1, y - half, x + half, y + half) - s.boxSum(x - half, y - half, x - 1, y + half);
}

double haarY(const IntegralImage &s, int x, int y, int half) {
  return s.boxSum(x - half, y + 1, x + half, y + half) - s.boxSum(x - half, y - half, x + half, y - 1);
}

float surfOrientation(const IntegralImage &sums, float x, float y, float scale) {
  struct Response {
    double angle, dx, dy;
  };
  std::vector<Response> responses;
  const int half = std::max(1, (int)std::lround(2 * scale));
  for (int j = -6; j <= 6; j++)
    for (int i = -6; i <= 6; i++) {
      if (i * i + j * j >= 36) continue;
      const int px = (int)std::lround(x + i * scale), py = (int)std::lround(y + j * scale);
      const double w = std::exp(-(i * i + j * j) / 8.0);  // sigma 2 samples
      const double dx = w * haarX(sums, px, py, half), dy = w * haarY(sums, px, py, half);
      if (dx == 0 && dy == 0) continue;
      responses.push_back({std::atan2(dy, dx), dx, dy});
    }
  if (responses.empty()) return 0;
  std::sort(responses.begin(), responses.end(),
            [](const Response &a, const Response &b) { return a.angle < b.angle; });
  // Windows starting at each response's angle; the list is walked twice so
  // that windows wrap around pi.
  const size_t n = responses.size();
  const double window = M_PI / 3;
  double bestLength = -1, bestDx = 0, bestDy = 0;
  double sumDx = 0, sumDy = 0;
  size_t end = 0;  // one past the last response in the window, counted over two turns
  for (size_t start = 0; start < n; start++) {
    if (end < start) end = start;
    while (end < start + n) {
      const Response &e = responses[end % n];
      const double a = e.angle + (end >= n ? 2 * M_PI : 0);
      if (a - responses[start].angle >= window) break;
      sumDx += e.dx;
      sumDy += e.dy;
      end++;
    }
    const double length = sumDx * sumDx + sumDy * sumDy;
    if (length > bestLength) {
      bestLength = length;
      bestDx = sumDx;
      bestDy = sumDy;
    }
    sumDx -= responses[start].dx;
    sumDy -= responses[start].dy;
  }
  return (float)std::atan2(bestDy, bestDx);
}

void detectSurf(ImageContent *image, FeatureList &list, const SurfSettings &settings) {
  if (!image || !image->fel) return;
  const IntegralImage sums(image);
  const int width = sums.width(), height = sums.height();
  OctaveResponses o;
  for (int octave = 0; octave < settings.maxOctaves; octave++) {
    // The two middle layers need the largest filter and one step around it.
    const int reach = sideOf(octave, kLayers - 1) + 2 * (1 << octave);
    if (reach >= width || reach >= height) break;
    fillOctave(sums, octave, o);
    for (int i = 1; i < kLayers - 1; i++)
      for (int r = 1; r < o.rows - 1; r++)
        for (int c = 1; c < o.cols - 1; c++)
          if (isLocalMaximum(o, i, c, r, settings.threshold, width, height))
            addRefined(o, i, c, r, sums, settings, list);
  }
}
