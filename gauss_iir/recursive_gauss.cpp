// Recursive Gaussian filters: coefficients, the two 1-D passes and the
// whole-image operations built from them.
#include "gauss_iir/recursive_gauss.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ImageContent/checkedRows.h"
#include "ImageContent/report.h"
#include "ImageContent/vectorPaths.h"
#include "gauss_iir/filter_args.h"
#include "gauss_iir/recursive_lanes.h"

namespace {

using recursive_lanes::Coefficients;
using recursive_lanes::filterLanes;

// Shape parameters of the three kernels.
struct KernelShape {
  float a0, a1, b0, b1, c0, c1, omega0, omega1;
};
const KernelShape smoothingShape = {1.68f, 3.735f, 1.783f, 1.723f, -0.6803f, -0.2598f, 0.6318f, 1.997f};
const KernelShape firstDerivativeShape = {-0.6472f, -4.531f, 1.527f, 1.516f, 0.6494f, 0.9557f, 0.6719f, 2.072f};
const KernelShape secondDerivativeShape = {-1.331f, 3.661f, 1.24f, 1.314f, 0.3225f, -1.738f, 0.748f, 2.166f};

void setFromShape(float sigma, const KernelShape &k, float *coefs) {
  set_nii_and_dii(sigma, k.a0, k.a1, k.b0, k.b1, k.c0, k.c1, k.omega0, k.omega1, coefs);
}

// The kernel's normalisation constant: sqrt(6.282), slightly below sqrt(2 pi).
double normalisationRoot() { return sqrt(6.282); }

// Anti-causal denominators equal the causal ones.
void copyDenominators(float *coefs) {
  for (int i = 0; i < 4; i++) coefs[IIR_D11M + i] = coefs[IIR_D11P + i];
}

// Anti-causal numerators of a symmetric (sign +1) or antisymmetric (sign -1)
// kernel.
void setAntiCausalNumerators(float *c, double sign) {
  double n00p = c[IIR_N00P];
  c[IIR_N11M] = (float)(sign * ((double)c[IIR_N11P] - (double)c[IIR_D11P] * n00p));
  c[IIR_N22M] = (float)(sign * ((double)c[IIR_N22P] - (double)c[IIR_D22P] * n00p));
  c[IIR_N33M] = (float)(sign * ((double)c[IIR_N33P] - (double)c[IIR_D33P] * n00p));
  c[IIR_N44M] = (float)(sign * -((double)c[IIR_D44P] * n00p));
}

bool validScale(const char *operation, float scale) {
  if (std::isfinite(scale) && scale > 0.0f) return true;
  reportErr() << operation << ": scale must be a positive number" << std::endl;
  return false;
}

// The lane filter runs unchecked (recursive_lanes.h): the n rows of `lanes`
// floats it reads from x (row stride xs) and writes to y (stride ys), and
// its ring of 8 * lanes doubles, are checked here, each block whole.
void requireLaneBlocks(const float *x, long xs, const float *y, long ys, int n, int lanes,
                       const double *ring) {
  if (n <= 0 || lanes <= 0) return;
  requireAddressable(x, sizeof(float) * ((size_t)(n - 1) * (size_t)xs + (size_t)lanes));
  requireAddressable(y, sizeof(float) * ((size_t)(n - 1) * (size_t)ys + (size_t)lanes));
  requireAddressable(ring, sizeof(double) * 8 * (size_t)lanes);
}

// The lane filter of both builds on `lanes` lines; the count is fixed at
// compile time for the full row blocks.
void runLanes(const float *x, long xs, float *y, long ys, int n, int lanes, const Coefficients &k,
              double *ring) {
  requireLaneBlocks(x, xs, y, ys, n, lanes, ring);
  if (vectorPathsEnabled())
    filterLanesAvx2(x, xs, y, ys, n, lanes, k, ring);
  else
    filterLanes<0>(x, xs, y, ys, n, lanes, k, ring);
}

void runSixteenLanes(const float *x, long xs, float *y, long ys, int n, const Coefficients &k,
                     double *ring) {
  requireLaneBlocks(x, xs, y, ys, n, 16, ring);
  if (vectorPathsEnabled())
    filterSixteenLanesAvx2(x, xs, y, ys, n, k, ring);
  else
    filterLanes<16>(x, xs, y, ys, n, 16, k, ring);
}

// Reusable work buffers: the filters run often on images of one size, so
// they keep their scratch memory instead of allocating per call.
template <class T>
T *scratch(std::vector<T> &buffer, size_t count) {
  if (buffer.size() < count) buffer.resize(count);
  return buffer.data();
}

// The lane filter's history: 8 doubles per lane.
thread_local std::vector<double> ringBuffer;
double *ringFor(int lanes) { return scratch(ringBuffer, 8 * (size_t)lanes); }

thread_local std::vector<float> rowBlockIn, rowBlockOut, tailIn, tailOut, copyPlane, planeA, planeB;

// Lanes are filtered eight floats at a time and a remainder lane by lane.
// A remainder of four or more lanes is cheaper filtered as a full group of
// eight, padded with zero lanes (lines are independent: the padding changes
// no real lane).
const int laneGroup = 8;
const int fewestPaddedLanes = 4;

// Lanes to filter for `lanes` real ones: padded up to a whole group when the
// remainder is large enough.
int paddedLanes(int lanes) {
  const int rest = lanes % laneGroup;
  return rest >= fewestPaddedLanes ? lanes - rest + laneGroup : lanes;
}

// Filters every column of a w x h plane along y (in and out distinct).
void filterColumns(const float *in, float *out, int w, int h, const Coefficients &k) {
  const int rest = w % laneGroup;
  if (paddedLanes(w) == w) {
    runLanes(in, w, out, w, h, w, k, ringFor(w));
    return;
  }
  const int whole = w - rest;
  if (whole > 0) runLanes(in, w, out, w, h, whole, k, ringFor(whole));
  float *padIn = scratch(tailIn, (size_t)h * laneGroup);
  float *padOut = scratch(tailOut, (size_t)h * laneGroup);
  for (int i = 0; i < h; i++) {
    const float *src = in + (size_t)i * w + whole;
    float *dst = padIn + (size_t)i * laneGroup;
    for (int j = 0; j < laneGroup; j++) dst[j] = j < rest ? src[j] : 0.0f;
  }
  runLanes(padIn, laneGroup, padOut, laneGroup, h, laneGroup, k, ringFor(laneGroup));
  for (int i = 0; i < h; i++)
    memcpy(out + (size_t)i * w + whole, padOut + (size_t)i * laneGroup, rest * sizeof(float));
}

// Rows filtered a block at a time: the block is transposed so that its rows
// become lanes, filtered like columns and transposed back. A last block of
// fewer rows is padded like the columns' remainder.
const int rowsPerBlock = 16;  // the lanes of runSixteenLanes

void filterRows(const float *in, float *out, int w, int h, const Coefficients &k) {
  float *blockIn = scratch(rowBlockIn, (size_t)w * rowsPerBlock);
  float *blockOut = scratch(rowBlockOut, (size_t)w * rowsPerBlock);
  double *ring = ringFor(rowsPerBlock);
  for (int r0 = 0; r0 < h; r0 += rowsPerBlock) {
    const int rows = std::min(rowsPerBlock, h - r0), lanes = paddedLanes(rows);
    const float *src = in + (size_t)r0 * w;
    float *dst = out + (size_t)r0 * w;
    if (rows == rowsPerBlock && vectorPathsEnabled()) {
      rowsToLanesAvx2(src, w, w, blockIn);
      runSixteenLanes(blockIn, rowsPerBlock, blockOut, rowsPerBlock, w, k, ring);
      lanesToRowsAvx2(blockOut, w, dst, w);
      continue;
    }
    for (int i = 0; i < w; i++) {
      float *lane = blockIn + (size_t)i * rowsPerBlock;
      for (int r = 0; r < rows; r++) lane[r] = src[(size_t)r * w + i];
      for (int r = rows; r < lanes; r++) lane[r] = 0.0f;
    }
    if (lanes == rowsPerBlock)
      runSixteenLanes(blockIn, rowsPerBlock, blockOut, rowsPerBlock, w, k, ring);
    else
      runLanes(blockIn, rowsPerBlock, blockOut, rowsPerBlock, w, lanes, k, ring);
    for (int i = 0; i < w; i++)
      for (int r = 0; r < rows; r++) dst[(size_t)r * w + i] = blockOut[(size_t)i * rowsPerBlock + r];
  }
}

// One pass of a public pass function; the input may be the output.
void filterImage(ImageContent *image, ImageContent *result, const float *coefs, bool alongRows,
                 const char *operation) {
  if (!checkFilterImages(operation, image, result)) return;
  const Coefficients k(coefs);
  const int w = (int)image->x(), h = (int)image->y();
  const float *source = image->fel[0];
  if (image == result) {
    float *copy = scratch(copyPlane, (size_t)w * h);
    memcpy(copy, source, (size_t)w * h * sizeof(float));
    source = copy;
  }
  if (alongRows)
    filterRows(source, result->fel[0], w, h, k);
  else
    filterColumns(source, result->fel[0], w, h, k);
}

enum class Kernel { smoothing, first, second };

void coefficientsFor(Kernel kernel, float sigma, float *coefs) {
  if (kernel == Kernel::smoothing)
    set_smooth_coefficients(sigma, coefs);
  else if (kernel == Kernel::first)
    set_derive_coefficients(sigma, coefs);
  else
    set_second_derive_coefficients(sigma, coefs);
}

void clear(ImageContent *image) { memset(image->fel[0], 0, (size_t)image->size() * sizeof(float)); }

// Two passes: `xKernel` along x at scalex and `yKernel` along y at scaley,
// the y pass first when yFirst; the intermediate result lives in scratch.
void twoPasses(const char *operation, ImageContent *in, ImageContent *out, Kernel xKernel, float scalex,
               Kernel yKernel, float scaley, bool yFirst) {
  if (!checkFilterImages(operation, in, out)) return;
  if (!validScale(operation, scalex) || !validScale(operation, scaley)) {
    clear(out);
    return;
  }
  float xc[IIR_COEF_COUNT], yc[IIR_COEF_COUNT];
  coefficientsFor(xKernel, scalex, xc);
  coefficientsFor(yKernel, scaley, yc);
  const Coefficients xk(xc), yk(yc);
  const int w = (int)in->x(), h = (int)in->y();
  float *tmp = scratch(planeA, (size_t)w * h);
  if (yFirst) {
    filterColumns(in->fel[0], tmp, w, h, yk);
    filterRows(tmp, out->fel[0], w, h, xk);
  } else {
    filterRows(in->fel[0], tmp, w, h, xk);
    filterColumns(tmp, out->fel[0], w, h, yk);
  }
}

}  // namespace

void set_nii_and_dii(float sigma, float a0, float a1, float b0, float b1, float c0, float c1,
                     float omega0, float omega1, float *coefs) {
  const double s = sigma;
  const double A0 = a0, A1 = a1, B0 = b0, B1 = b1, C0 = c0, C1 = c1;
  const double cos0 = cos(omega0 / s), sin0 = sin(omega0 / s);
  const double cos1 = cos(omega1 / s), sin1 = sin(omega1 / s);
  coefs[IIR_N00P] = (float)(A0 + C0);
  coefs[IIR_N11P] = (float)(exp(-B1 / s) * (C1 * sin1 - (C0 + 2 * A0) * cos1) +
                            exp(-B0 / s) * (A1 * sin0 - (2 * C0 + A0) * cos0));
  coefs[IIR_N22P] = (float)(2 * exp(-(B0 + B1) / s) *
                                ((A0 + C0) * cos1 * cos0 - A1 * cos1 * sin0 - C1 * cos0 * sin1) +
                            C0 * exp(-2 * B0 / s) + A0 * exp(-2 * B1 / s));
  coefs[IIR_N33P] = (float)(exp(-(B1 + 2 * B0) / s) * (C1 * sin1 - C0 * cos1) +
                            exp(-(B0 + 2 * B1) / s) * (A1 * sin0 - A0 * cos0));
  coefs[IIR_D11P] = (float)(-2 * exp(-B1 / s) * cos1 - 2 * exp(-B0 / s) * cos0);
  coefs[IIR_D22P] = (float)(4 * cos1 * cos0 * exp(-(B0 + B1) / s) + exp(-2 * B1 / s) + exp(-2 * B0 / s));
  coefs[IIR_D33P] = (float)(-2 * cos0 * exp(-(B0 + 2 * B1) / s) - 2 * cos1 * exp(-(B1 + 2 * B0) / s));
  coefs[IIR_D44P] = (float)exp(-2 * (B0 + B1) / s);
}

void set_smooth_coefficients(float sigma, float *coefs) {
  setFromShape(sigma, smoothingShape, coefs);
  copyDenominators(coefs);
  setAntiCausalNumerators(coefs, 1.0);
  coefs[IIR_SCALE] = (float)(1.0 / ((double)sigma * normalisationRoot()));
}

void set_derive_coefficients(float sigma, float *coefs) {
  setFromShape(sigma, firstDerivativeShape, coefs);
  copyDenominators(coefs);
  setAntiCausalNumerators(coefs, -1.0);
  const double s = sigma;
  coefs[IIR_SCALE] = (float)(-1.0 / (s * s * normalisationRoot()));
}

void set_second_derive_coefficients(float sigma, float *coefs) {
  setFromShape(sigma, secondDerivativeShape, coefs);
  copyDenominators(coefs);
  setAntiCausalNumerators(coefs, 1.0);
  const double s = sigma;
  coefs[IIR_SCALE] = (float)(1.0 / (s * s * s * normalisationRoot()));
}

void vertical(ImageContent *image, ImageContent *xp, float *coefs) {
  filterImage(image, xp, coefs, true, "vertical");
}

void horizontal(ImageContent *image, ImageContent *yp, float *coefs) {
  filterImage(image, yp, coefs, false, "horizontal");
}

void smooth(ImageContent *image_in, ImageContent *smooth_image, float scale) {
  twoPasses("smooth", image_in, smooth_image, Kernel::smoothing, scale, Kernel::smoothing, scale, true);
}

void smooth(ImageContent *image_in, ImageContent *smooth_image, float scalex, float scaley) {
  twoPasses("smooth", image_in, smooth_image, Kernel::smoothing, scalex, Kernel::smoothing, scaley, true);
}

void smoothRows(ImageContent *image_in, ImageContent *smooth_image, float scale,
                const std::vector<int> &rows) {
  if (!checkFilterImages("smooth", image_in, smooth_image)) return;
  if (!validScale("smooth", scale)) {
    clear(smooth_image);
    return;
  }
  float coefs[IIR_COEF_COUNT];
  coefficientsFor(Kernel::smoothing, scale, coefs);
  const Coefficients k(coefs);
  const int w = (int)image_in->x(), h = (int)image_in->y();
  float *tmp = scratch(planeA, (size_t)w * h);
  filterColumns(image_in->fel[0], tmp, w, h, k);
  // The rows along x are independent lines: filtered side by side in a
  // plane of their own, each gives what it gives among all rows.
  std::vector<int> kept;
  for (int r : rows)
    if (r >= 0 && r < h) kept.push_back(r);
  const int n = (int)kept.size();
  if (n == 0) return;
  float *gathered = scratch(planeB, (size_t)w * n * 2);
  float *filtered = gathered + (size_t)w * n;
  for (int i = 0; i < n; i++)
    memcpy(gathered + (size_t)i * w, tmp + (size_t)kept[(size_t)i] * w, (size_t)w * sizeof(float));
  filterRows(gathered, filtered, w, n, k);
  for (int i = 0; i < n; i++)
    memcpy(smooth_image->fel[kept[(size_t)i]], filtered + (size_t)i * w, (size_t)w * sizeof(float));
}

void dX(ImageContent *image_in, ImageContent *x_image, float scale) {
  twoPasses("dX", image_in, x_image, Kernel::first, scale, Kernel::smoothing, scale, true);
}

void dY(ImageContent *image_in, ImageContent *y_image, float scale) {
  twoPasses("dY", image_in, y_image, Kernel::smoothing, scale, Kernel::first, scale, false);
}

void dXY(ImageContent *image_in, ImageContent *xy_image, float scale) {
  twoPasses("dXY", image_in, xy_image, Kernel::first, scale, Kernel::first, scale, false);
}

void dXX(ImageContent *image_in, ImageContent *xx_image, float scale) {
  twoPasses("dXX", image_in, xx_image, Kernel::second, scale, Kernel::smoothing, scale, true);
}

void dYY(ImageContent *image_in, ImageContent *yy_image, float scale) {
  twoPasses("dYY", image_in, yy_image, Kernel::smoothing, scale, Kernel::second, scale, false);
}

void dX(ImageContent *image_in, ImageContent *image_out, float scalex, float scaley) {
  twoPasses("dX", image_in, image_out, Kernel::first, scalex, Kernel::smoothing, scaley, false);
}

void dY(ImageContent *image_in, ImageContent *image_out, float scalex, float scaley) {
  twoPasses("dY", image_in, image_out, Kernel::smoothing, scalex, Kernel::first, scaley, false);
}

void dXX_YY(ImageContent *image_in, ImageContent *xx_image, float scale) {
  if (!checkFilterImages("dXX_YY", image_in, xx_image)) return;
  if (!validScale("dXX_YY", scale)) {
    clear(xx_image);
    return;
  }
  float second[IIR_COEF_COUNT], smoothing[IIR_COEF_COUNT];
  set_second_derive_coefficients(scale, second);
  set_smooth_coefficients(scale, smoothing);
  const Coefficients sk(second), gk(smoothing);
  const int w = (int)image_in->x(), h = (int)image_in->y();
  const size_t count = (size_t)w * h;
  float *a = scratch(planeA, count), *b = scratch(planeB, count);
  float *out = xx_image->fel[0];
  filterRows(image_in->fel[0], a, w, h, sk);
  filterColumns(image_in->fel[0], b, w, h, sk);
  filterColumns(a, out, w, h, gk);  // second x derivative
  filterRows(b, a, w, h, gk);       // second y derivative
  for (size_t i = 0; i < count; i++) out[i] = out[i] + a[i];
}
