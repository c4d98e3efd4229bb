// Sampled Gaussian and Gaussian-derivative masks with a small per-thread
// cache, mask application at a pixel and the point responses built on it.
#include "gauss_iir/gauss_masks.h"

#include <cmath>
#include <fstream>
#include <list>
#include <locale>
#include <memory>
#include <vector>

#include "ImageContent/report.h"
#include "ImageContent/vectorPaths.h"
#include "gauss_iir/filter_args.h"
#include "gauss_iir/gauss_masks_avx2.h"

namespace gauss_masks {
thread_local int size = 0;
thread_local float total = 0.0f;
thread_local float sum_x = 0.0f;
thread_local float **table_exp = nullptr;
thread_local float **table_exp_x = nullptr, **table_exp_xx = nullptr, **table_exp_xy = nullptr,
                   **table_exp_lap = nullptr;
thread_local float **table_exp_xxx = nullptr, **table_exp_xxy = nullptr;
thread_local float **table_exp_xxxx = nullptr, **table_exp_xxxy = nullptr,
                   **table_exp_xxyy = nullptr;
}  // namespace gauss_masks

using namespace gauss_masks;

namespace {

thread_local unsigned long gaussBuilds = 0, derivativeBuilds = 0;

// A (2n+1)-square float mask: row pointers over one block, like an image plane.
struct Mask {
  std::vector<float> block;
  std::vector<float *> rows;
  explicit Mask(int n) : block((size_t)(2 * n + 1) * (2 * n + 1)), rows(2 * n + 1) {
    for (int i = 0; i <= 2 * n; i++) rows[i] = block.data() + (size_t)i * (2 * n + 1);
  }
};

enum MaskKind { X, XX, XY, LAP, XXX, XXY, XXXX, XXXY, XXYY, KIND_COUNT };

// All masks of one scale; derivative masks are built on first request.
struct ScaleMasks {
  float scale;
  int n;
  float total = 0.0f;
  float sum_x = 0.0f;
  std::unique_ptr<Mask> gauss;
  std::unique_ptr<Mask> derivative[KIND_COUNT];
  size_t floats() const {
    size_t side = (size_t)(2 * n + 1) * (2 * n + 1), count = side;
    for (const auto &mask : derivative)
      if (mask) count += side;
    return count;
  }
};

// Most recently used first. Bounded so that scale sweeps do not grow it.
thread_local std::list<ScaleMasks> cache;
const size_t maxCachedScales = 8;
const size_t maxCachedFloats = (size_t)16 << 20;  // 64 MiB of masks

float **rowsOf(const std::unique_ptr<Mask> &mask) { return mask ? mask->rows.data() : nullptr; }

// Points the file-level state at the masks of `entry` (or at nothing).
void bind(ScaleMasks *entry) {
  if (entry == nullptr) {
    size = 0;
    total = 0.0f;
    table_exp = nullptr;
    table_exp_x = table_exp_xx = table_exp_xy = table_exp_lap = nullptr;
    table_exp_xxx = table_exp_xxy = table_exp_xxxx = table_exp_xxxy = table_exp_xxyy = nullptr;
    return;
  }
  size = entry->n;
  total = entry->total;
  if (entry->derivative[X]) sum_x = entry->sum_x;
  table_exp = rowsOf(entry->gauss);
  table_exp_x = rowsOf(entry->derivative[X]);
  table_exp_xx = rowsOf(entry->derivative[XX]);
  table_exp_xy = rowsOf(entry->derivative[XY]);
  table_exp_lap = rowsOf(entry->derivative[LAP]);
  table_exp_xxx = rowsOf(entry->derivative[XXX]);
  table_exp_xxy = rowsOf(entry->derivative[XXY]);
  table_exp_xxxx = rowsOf(entry->derivative[XXXX]);
  table_exp_xxxy = rowsOf(entry->derivative[XXXY]);
  table_exp_xxyy = rowsOf(entry->derivative[XXYY]);
}

// Nearest integer, halves to even, for a non-negative finite value.
int roundHalfEven(double value) { return (int)std::nearbyint(value); }

// The Gaussian mask of scale s: the profile with its tail beyond n folded
// inside, multiplied out into the square, and its float sum.
void buildGauss(ScaleMasks &entry) {
  const float s = entry.scale;
  const int n = entry.n;
  const int m = roundHalfEven(5.0 * (double)s);
  const float divisor = -2.0f * s * s;
  std::vector<float> g(std::max(m, n) + 1, 0.0f);
  for (int k = 0; k <= m; k++) g[k] = (float)exp((double)(k * k) / (double)divisor);
  // Tiny scales can have a tail longer than the radius (n = 0, m = 1 at
  // s = 0.1); the part that would mirror past the centre is dropped.
  for (int i = 1; i <= m - n && i <= n; i++) g[n - i] = g[n - i] + g[n + i];
  entry.gauss.reset(new Mask(n));
  float **G = entry.gauss->rows.data();
  for (int r = -n; r <= n; r++)
    for (int c = -n; c <= n; c++) G[n + r][n + c] = g[std::abs(r)] * g[std::abs(c)];
  float sum = 0.0f;
  for (int i = 0; i <= 2 * n; i++)
    for (int j = 0; j <= 2 * n; j++) sum += G[i][j];
  entry.total = sum;
  gaussBuilds++;
}

// factor(r, c) of each derivative mask for r, c >= 0, and whether it is odd in
// r and in c.
struct Factor {
  bool oddInRow, oddInColumn;
  double (*value)(double r, double c, double s);
};

double xFactor(double, double c, double s) { return -c / (s * s); }
double xxFactor(double, double c, double s) { return c * c / (s * s * s * s) - 1.0 / (s * s); }
double xyFactor(double r, double c, double s) { return r * c / (s * s * s * s); }
double xxxFactor(double, double c, double s) {
  return 3.0 * c / (s * s * s * s) - c * c * c / (s * s * s * s * s * s);
}
double xxyFactor(double r, double c, double s) {
  return r / (s * s * s * s) - r * c * c / (s * s * s * s * s * s);
}
double xxxxFactor(double, double c, double s) {
  const double s4 = s * s * s * s, s6 = s4 * s * s, s8 = s6 * s * s;
  return 3.0 / s4 - 6.0 * c * c / s6 + c * c * c * c / s8;
}
double xxxyFactor(double r, double c, double s) {
  const double s6 = s * s * s * s * s * s, s8 = s6 * s * s;
  return c * c * c * r / s8 - 3.0 * c * r / s6;
}
double xxyyFactor(double r, double c, double s) {
  const double s4 = s * s * s * s, s6 = s4 * s * s, s8 = s6 * s * s;
  return r * r * c * c / s8 - r * r / s6 - c * c / s6 + 1.0 / s4;
}

Factor factorOf(MaskKind kind) {
  switch (kind) {
    case X: return {false, true, xFactor};
    case XX: return {false, false, xxFactor};
    case XY: return {true, true, xyFactor};
    case XXX: return {false, true, xxxFactor};
    case XXY: return {true, false, xxyFactor};
    case XXXX: return {false, false, xxxxFactor};
    case XXXY: return {true, true, xxxyFactor};
    default: return {false, false, xxyyFactor};
  }
}

// Builds one derivative mask from G: each value computed once for r, c >= 0
// and stored at the four mirrored entries, negated where the factor is odd.
void buildDerivative(ScaleMasks &entry, MaskKind kind) {
  const int n = entry.n;
  std::unique_ptr<Mask> mask(new Mask(n));
  float **D = mask->rows.data();
  float **G = entry.gauss->rows.data();
  if (kind == LAP) {
    float **XXm = entry.derivative[XX]->rows.data();
    for (int i = 0; i <= 2 * n; i++)
      for (int j = 0; j <= 2 * n; j++) D[i][j] = XXm[i][j] + XXm[j][i];
  } else {
    const Factor f = factorOf(kind);
    const double s = entry.scale;
    for (int r = 0; r <= n; r++)
      for (int c = 0; c <= n; c++) {
        const float value = (float)(f.value(r, c, s) * (double)G[n + r][n + c]);
        for (int rs = -1; rs <= 1; rs += 2)
          for (int cs = -1; cs <= 1; cs += 2) {
            const bool negate = (f.oddInRow && rs < 0) != (f.oddInColumn && cs < 0);
            D[n + rs * r][n + cs * c] = negate ? -value : value;
          }
      }
  }
  if (kind == X) {
    float sum = 0.0f;
    for (int j = 0; j <= n; j++) sum += D[n][j];
    entry.sum_x = sum;
  }
  entry.derivative[kind] = std::move(mask);
  derivativeBuilds++;
}

// Drops least recently used scales (never the first) beyond the limits.
void trimCache() {
  size_t floats = 0;
  for (const ScaleMasks &e : cache) floats += e.floats();
  while (cache.size() > 1 && (cache.size() > maxCachedScales || floats > maxCachedFloats)) {
    floats -= cache.back().floats();
    cache.pop_back();
  }
}

// Largest half-size built: a mask of 8193 x 8193 floats is already 256 MiB.
const int maxHalfSize = 4096;

bool usableScale(float scale) {
  return std::isfinite(scale) && scale > 0.0f && std::nearbyint(3.0 * (double)scale) <= maxHalfSize;
}

// Makes the masks of `scale` current (building the Gaussian if needed) and
// returns their cache entry, or null for an unusable scale.
ScaleMasks *prepareGauss(float scale) {
  if (!usableScale(scale)) {
    bind(nullptr);
    return nullptr;
  }
  auto it = cache.begin();
  while (it != cache.end() && it->scale != scale) ++it;
  if (it != cache.end()) {
    cache.splice(cache.begin(), cache, it);
  } else {
    cache.emplace_front();
    ScaleMasks &entry = cache.front();
    entry.scale = scale;
    entry.n = roundHalfEven(3.0 * (double)scale);
    buildGauss(entry);
  }
  ScaleMasks *entry = &cache.front();
  bind(entry);
  return entry;
}

ScaleMasks *prepare(float scale, MaskKind kind) {
  ScaleMasks *entry = prepareGauss(scale);
  if (entry == nullptr) return nullptr;
  if (kind == LAP && !entry->derivative[XX]) buildDerivative(*entry, XX);
  if (!entry->derivative[kind]) buildDerivative(*entry, kind);
  trimCache();
  bind(entry);
  return entry;
}

// Whether the (2n+1)-square window centred at (x, y) lies inside the image.
bool windowInside(int x, int y, const ImageContent *image, int n) {
  if (!ImageContent::isGreyFloat(image)) return false;
  const long w = image->x(), h = image->y();
  return x >= n && y >= n && (long)x + n < w && (long)y + n < h;
}

// The mask of `scale` could not fit around any pixel of the image: the
// response is 0 whatever the point, so nothing needs building.
bool maskTooLarge(const ImageContent *image, float scale) {
  if (!ImageContent::isGreyFloat(image) || !usableScale(scale)) return true;
  const double side = 2.0 * roundHalfEven(3.0 * (double)scale) + 1.0;
  return side > image->x() || side > image->y();
}

using Apply = float (*)(int, int, ImageContent *, float **);

float pointResponse(int x, int y, ImageContent *image, float scale, MaskKind kind, Apply apply,
                    bool divideBySumX) {
  if (maskTooLarge(image, scale)) return 0.0f;
  ScaleMasks *entry = prepare(scale, kind);
  if (entry == nullptr) return 0.0f;
  float value = apply(x, y, image, entry->derivative[kind]->rows.data()) / entry->total;
  if (divideBySumX) value = value / entry->sum_x;
  return value;
}

}  // namespace

unsigned long gauss_masks::gaussBuildCount() { return gaussBuilds; }
unsigned long gauss_masks::derivativeBuildCount() { return derivativeBuilds; }

void initGauss(float scale) { prepareGauss(scale); trimCache(); }
void initGaussX(float scale) { prepare(scale, X); }
void initGaussXX(float scale) { prepare(scale, XX); }
void initGaussXY(float scale) { prepare(scale, XY); }
void initGaussLap(float scale) { prepare(scale, LAP); }
void initGaussXXX(float scale) { prepare(scale, XXX); }
void initGaussXXY(float scale) { prepare(scale, XXY); }
void initGaussXXXX(float scale) { prepare(scale, XXXX); }
void initGaussXXXY(float scale) { prepare(scale, XXXY); }
void initGaussXXYY(float scale) { prepare(scale, XXYY); }

float convolution(int x, int y, ImageContent *image_in, float **gauss) {
  const int n = size;
  if (gauss == nullptr || !windowInside(x, y, image_in, n)) return 0.0f;
  double sum = 0.0;
  for (int r = -n; r <= n; r++) {
    const float *row = image_in->fel[y + r] + x;
    const float *m = gauss[n + r] + n;
    for (int c = -n; c <= n; c++) sum += (double)m[c] * row[c];
  }
  return (float)sum;
}

float inv_convolution(int x, int y, ImageContent *image_in, float **gauss) {
  const int n = size;
  if (gauss == nullptr || !windowInside(x, y, image_in, n)) return 0.0f;
  double sum = 0.0;
  for (int r = -n; r <= n; r++) {
    const float *row = image_in->fel[y + r] + x;
    for (int c = -n; c <= n; c++) sum += (double)gauss[n + c][n + r] * row[c];
  }
  return (float)sum;
}

float smoothf(int x, int y, ImageContent *image_in, float scale) {
  if (maskTooLarge(image_in, scale)) return 0.0f;
  ScaleMasks *entry = prepareGauss(scale);
  trimCache();
  if (entry == nullptr) return 0.0f;
  return convolution(x, y, image_in, entry->gauss->rows.data()) / entry->total;
}

void smoothf3(int x, int y, ImageContent *a, ImageContent *b, ImageContent *c, float scale,
              float &ra, float &rb, float &rc) {
  const bool sameSize =
      ImageContent::sameSizeGreyFloat(a, b) && ImageContent::sameSizeGreyFloat(a, c);
  if (!sameSize || maskTooLarge(a, scale)) {
    ra = smoothf(x, y, a, scale);
    rb = smoothf(x, y, b, scale);
    rc = smoothf(x, y, c, scale);
    return;
  }
  ScaleMasks *entry = prepareGauss(scale);
  trimCache();
  ra = rb = rc = 0.0f;
  if (entry == nullptr) return;
  const int n = entry->n;
  if (!windowInside(x, y, a, n)) return;
  // Three independent sums, each in the order of convolution().
  float **gauss = entry->gauss->rows.data();
  double sa = 0.0, sb = 0.0, sc = 0.0;
  for (int r = -n; r <= n; r++) {
    const float *rowA = a->fel[y + r] + x, *rowB = b->fel[y + r] + x, *rowC = c->fel[y + r] + x;
    const float *m = gauss[n + r] + n;
    for (int k = -n; k <= n; k++) {
      const double weight = m[k];
      sa += weight * rowA[k];
      sb += weight * rowB[k];
      sc += weight * rowC[k];
    }
  }
  ra = (float)sa / entry->total;
  rb = (float)sb / entry->total;
  rc = (float)sc / entry->total;
}

bool smoothf3Quads(int x, int y, const float *quads, int w, int h, float scale, float &ra,
                   float &rb, float &rc) {
  if (quads == nullptr || w <= 0 || h <= 0 || !usableScale(scale)) return false;
  const double side = 2.0 * roundHalfEven(3.0 * (double)scale) + 1.0;
  if (side > w || side > h) return false;
  ScaleMasks *entry = prepareGauss(scale);
  trimCache();
  if (entry == nullptr) return false;
  const int n = entry->n;
  if (!(x >= n && y >= n && (long)x + n < w && (long)y + n < h)) return false;
  // The sums of smoothf3, one per lane, each in the order of convolution().
  const float *const *gauss = entry->gauss->rows.data();
  double sums[3] = {0.0, 0.0, 0.0};
  if (vectorPathsEnabled()) {
    quadWindowSumsAvx2(quads, w, x, y, n, gauss, sums);
  } else {
    for (int r = -n; r <= n; r++) {
      const float *q = quads + ((size_t)(y + r) * w + x) * 4;
      const float *m = gauss[n + r] + n;
      for (int k = -n; k <= n; k++) {
        const double weight = m[k];
        sums[0] += weight * q[4 * k];
        sums[1] += weight * q[4 * k + 1];
        sums[2] += weight * q[4 * k + 2];
      }
    }
  }
  ra = (float)sums[0] / entry->total;
  rb = (float)sums[1] / entry->total;
  rc = (float)sums[2] / entry->total;
  return true;
}

float dXf(int x, int y, ImageContent *image_in, float scale) {
  return pointResponse(x, y, image_in, scale, X, convolution, true);
}
float dYf(int x, int y, ImageContent *image_in, float scale) {
  return pointResponse(x, y, image_in, scale, X, inv_convolution, true);
}
float dXXf(int x, int y, ImageContent *image_in, float scale) {
  return pointResponse(x, y, image_in, scale, XX, convolution, false);
}
float dYYf(int x, int y, ImageContent *image_in, float scale) {
  return pointResponse(x, y, image_in, scale, XX, inv_convolution, false);
}
float dXYf(int x, int y, ImageContent *image_in, float scale) {
  return pointResponse(x, y, image_in, scale, XY, convolution, false);
}
float dXX_YYf(int x, int y, ImageContent *image_in, float scale) {
  return pointResponse(x, y, image_in, scale, LAP, convolution, false);
}
float dXXXf(int x, int y, ImageContent *image_in, float scale) {
  return pointResponse(x, y, image_in, scale, XXX, convolution, false);
}
float dYYYf(int x, int y, ImageContent *image_in, float scale) {
  return pointResponse(x, y, image_in, scale, XXX, inv_convolution, false);
}
float dXXYf(int x, int y, ImageContent *image_in, float scale) {
  return pointResponse(x, y, image_in, scale, XXY, convolution, false);
}
float dXYYf(int x, int y, ImageContent *image_in, float scale) {
  return pointResponse(x, y, image_in, scale, XXY, inv_convolution, false);
}
float dXXXXf(int x, int y, ImageContent *image_in, float scale) {
  return pointResponse(x, y, image_in, scale, XXXX, convolution, false);
}
float dYYYYf(int x, int y, ImageContent *image_in, float scale) {
  return pointResponse(x, y, image_in, scale, XXXX, inv_convolution, false);
}
float dXXXYf(int x, int y, ImageContent *image_in, float scale) {
  return pointResponse(x, y, image_in, scale, XXXY, convolution, false);
}
float dXYYYf(int x, int y, ImageContent *image_in, float scale) {
  return pointResponse(x, y, image_in, scale, XXXY, inv_convolution, false);
}
float dXXYYf(int x, int y, ImageContent *image_in, float scale) {
  return pointResponse(x, y, image_in, scale, XXYY, convolution, false);
}

void localJetAt(int x, int y, ImageContent *image_in, float scale, int count, float *out) {
  // The mask of each value, whether it is applied transposed (a y
  // derivative from its x mask) and whether the result is divided by sum_x.
  struct Term {
    int kind;  // -1: the Gaussian itself
    bool transposed, bySumX;
  };
  static const Term terms[kLocalJetValues] = {
      {-1, false, false}, {X, false, true},     {X, true, true},      {XX, false, false},
      {XY, false, false}, {XX, true, false},    {XXX, false, false},  {XXY, false, false},
      {XXY, true, false}, {XXX, true, false},   {XXXX, false, false}, {XXXY, false, false},
      {XXYY, false, false}, {XXXY, true, false}, {XXXX, true, false}};
  if (count < 1) return;
  if (count > kLocalJetValues) count = kLocalJetValues;
  if (maskTooLarge(image_in, scale)) {
    for (int k = 0; k < count; k++) out[k] = 0.0f;
    return;
  }
  // The preparations of the single calls, in their order.
  ScaleMasks *entry = nullptr;
  for (int k = 0; k < count; k++) {
    if (terms[k].kind < 0) {
      entry = prepareGauss(scale);
      trimCache();
    } else {
      entry = prepare(scale, (MaskKind)terms[k].kind);
    }
    if (entry == nullptr) {
      // Not preparable: each single call answers 0 from here on.
      for (int j = k; j < count; j++) out[j] = 0.0f;
      count = k;
      break;
    }
  }
  if (count == 0) return;
  const int n = entry->n;
  const long side = 2L * n + 1;
  // Entry [n + r][n + c] of mask k (transposed: [n + c][n + r]) is
  // centre[k][r * rowStep[k] + c * colStep[k]]; a mask is one block of rows.
  const float *centre[kLocalJetValues];
  long rowStep[kLocalJetValues], colStep[kLocalJetValues];
  for (int k = 0; k < count; k++) {
    const std::unique_ptr<Mask> &mask =
        terms[k].kind < 0 ? entry->gauss : entry->derivative[terms[k].kind];
    float **rows = rowsOf(mask);
    centre[k] = rows[0] + n * side + n;
    rowStep[k] = terms[k].transposed ? 1 : side;
    colStep[k] = terms[k].transposed ? side : 1;
  }
  double sums[kLocalJetValues] = {0.0};
  if (windowInside(x, y, image_in, n)) {
    // Each sum in the order of convolution() / inv_convolution().
    for (int r = -n; r <= n; r++) {
      const float *row = image_in->fel[y + r] + x;
      for (int c = -n; c <= n; c++) {
        const double pixel = row[c];
        for (int k = 0; k < count; k++)
          sums[k] += (double)centre[k][r * rowStep[k] + c * colStep[k]] * pixel;
      }
    }
  }
  for (int k = 0; k < count; k++) {
    float value = (float)sums[k] / entry->total;
    if (terms[k].bySumX) value = value / entry->sum_x;
    out[k] = value;
  }
}

void write(float **gauss, const char *filename) {
  std::ofstream out(filename);
  if (!out) {
    reportOut() << "not OK\n";
    return;
  }
  out.imbue(std::locale::classic());
  if (gauss == nullptr) return;
  for (int i = 0; i <= 2 * size; i++) {
    for (int j = 0; j <= 2 * size; j++) out << gauss[i][j] << " ";
    out << "\n";
  }
}

void drawGauss(ImageContent *image_in, int x, int y, float scale) {
  if (maskTooLarge(image_in, scale)) return;
  ScaleMasks *entry = prepare(scale, LAP);
  if (entry == nullptr) return;
  const int n = entry->n;
  float **lap = entry->derivative[LAP]->rows.data();
  float minimum = 1000.0f, maximum = 0.0f;
  for (int i = 0; i <= 2 * n; i++)
    for (int j = 0; j <= 2 * n; j++) {
      minimum = std::min(minimum, lap[i][j]);
      maximum = std::max(maximum, lap[i][j]);
    }
  if (!windowInside(x, y, image_in, n)) return;
  const float factor = (float)(127.0 / std::max(maximum, std::fabs(minimum)));
  for (int r = -n; r <= n; r++)
    for (int c = -n; c <= n; c++)
      image_in->fel[y + r][x + c] = (float)((double)lap[n + r][n + c] * factor + 128.0);
}
