// Recursive Gaussian filters: coefficients, the two 1-D passes and the
// whole-image operations built from them.
#include "gauss_iir/recursive_gauss.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ImageContent/report.h"
#include "gauss_iir/filter_args.h"

namespace {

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

// The 17 coefficients as the pass functions name them, with the sums that
// the border start values use, formed once in double precision.
struct Coefficients {
  double n00p, n11p, n22p, n33p, n11m, n22m, n33m, n44m;
  double d11p, d22p, d33p, d44p, d11m, d22m, d33m, d44m, scale;
  double D, causalGain, n123p, n23p, d234p, d34p;
  double S, E, n234m, n34m, d234m, d34m;
  explicit Coefficients(const float *c)
      : n00p(c[0]), n11p(c[1]), n22p(c[2]), n33p(c[3]), n11m(c[4]), n22m(c[5]), n33m(c[6]),
        n44m(c[7]), d11p(c[8]), d22p(c[9]), d33p(c[10]), d44p(c[11]), d11m(c[12]), d22m(c[13]),
        d33m(c[14]), d44m(c[15]), scale(c[16]) {
    D = d11p + d22p + d33p + d44p;
    causalGain = n00p + n11p + n22p + n33p;
    n123p = n11p + n22p + n33p;
    n23p = n22p + n33p;
    d234p = d22p + d33p + d44p;
    d34p = d33p + d44p;
    S = n11m + n22m + n33m + n44m;
    E = d11m + d22m + d33m + d44m;
    n234m = n22m + n33m + n44m;
    n34m = n33m + n44m;
    d234m = d22m + d33m + d44m;
    d34m = d33m + d44m;
  }
};

// Filters `lanes` independent lines of n samples at once: sample i of line j
// is x[i * xs + j] and its result goes to y[i * ys + j]. Walking all lines
// sample by sample keeps memory access sequential and lets the lines share
// vector instructions, while each line's arithmetic stays exactly that of the
// recursions: causal outputs y+ are stored as floats in y, anti-causal outputs
// y- as floats in a ring of the last four (ring: 4 * lanes floats), and each
// y- is added to y+ as soon as it is known. Samples before a line count as its
// first sample and after it as its last, so any n >= 1 works. x and y must
// not overlap. A second copy for AVX2 processors does the same arithmetic
// four lanes wide (no fused multiply-add), so results do not depend on it.
template <int FixedLanes>
__attribute__((target_clones("avx2", "default"))) void filterLanes(
    const float *__restrict x, long xs, float *__restrict y, long ys, int n, int runtimeLanes,
    const Coefficients &k, float *__restrict ring) {
  const int lanes = FixedLanes > 0 ? FixedLanes : runtimeLanes;
  auto X = [&](int i) { return x + (long)i * xs; };
  auto Y = [&](int i) { return y + (long)i * ys; };
  // Causal part: y+[i] into y.
  {
    const float *x0 = X(0);
    float *y0 = Y(0);
    for (int j = 0; j < lanes; j++) y0[j] = (float)((double)x0[j] * k.causalGain / (1.0 + k.D));
  }
  if (n > 1) {
    const float *x0 = X(0), *x1 = X(1);
    const float *y0 = Y(0);
    float *y1 = Y(1);
    for (int j = 0; j < lanes; j++)
      y1[j] = (float)(k.n00p * x1[j] + k.n123p * x0[j] - k.D * y0[j]);
  }
  if (n > 2) {
    const float *x0 = X(0), *x1 = X(1), *x2 = X(2);
    const float *y0 = Y(0), *y1 = Y(1);
    float *y2 = Y(2);
    for (int j = 0; j < lanes; j++)
      y2[j] = (float)(k.n00p * x2[j] + k.n11p * x1[j] + k.n23p * x0[j] - k.d11p * y1[j] - k.d234p * y0[j]);
  }
  if (n > 3) {
    const float *x0 = X(0), *x1 = X(1), *x2 = X(2), *x3 = X(3);
    const float *y0 = Y(0), *y1 = Y(1), *y2 = Y(2);
    float *y3 = Y(3);
    for (int j = 0; j < lanes; j++)
      y3[j] = (float)(k.n00p * x3[j] + k.n11p * x2[j] + k.n22p * x1[j] + k.n33p * x0[j] - k.d11p * y2[j] -
                      k.d22p * y1[j] - k.d34p * y0[j]);
  }
  for (int i = 4; i < n; i++) {
    const float *xi = X(i), *x1 = X(i - 1), *x2 = X(i - 2), *x3 = X(i - 3);
    const float *y1 = Y(i - 1), *y2 = Y(i - 2), *y3 = Y(i - 3), *y4 = Y(i - 4);
    float *yi = Y(i);
    for (int j = 0; j < lanes; j++)
      yi[j] = (float)(k.n00p * xi[j] + k.n11p * x1[j] + k.n22p * x2[j] + k.n33p * x3[j] - k.d11p * y1[j] -
                      k.d22p * y2[j] - k.d33p * y3[j] - k.d44p * y4[j]);
  }
  // Anti-causal part from the end; m1..m4 hold y-[i+1..i+4] (m1 newest).
  float *m1 = ring, *m2 = ring + lanes, *m3 = ring + 2 * lanes, *m4 = ring + 3 * lanes;
  auto finish = [&](int i, float *__restrict m) {
    float *yi = Y(i);
    for (int j = 0; j < lanes; j++) yi[j] = (float)(k.scale * ((double)m[j] + (double)yi[j]));
    float *oldest = m4;
    m4 = m3;
    m3 = m2;
    m2 = m1;
    m1 = oldest;
  };
  const int e = n - 1;
  const float *L = X(e);
  {
    float *m = m4;
    for (int j = 0; j < lanes; j++) m[j] = (float)((double)L[j] * k.S / (1.0 + k.E));
    finish(e, m);
  }
  if (e >= 1) {
    float *m = m4;
    const float *p1 = m1;
    for (int j = 0; j < lanes; j++) m[j] = (float)(k.S * L[j] - k.E * p1[j]);
    finish(e - 1, m);
  }
  if (e >= 2) {
    float *m = m4;
    const float *xa = X(e - 1);
    const float *p1 = m1, *p2 = m2;
    for (int j = 0; j < lanes; j++)
      m[j] = (float)(k.n11m * xa[j] + k.n234m * L[j] - k.d11m * p1[j] - k.d234m * p2[j]);
    finish(e - 2, m);
  }
  if (e >= 3) {
    float *m = m4;
    const float *xa = X(e - 2), *xb = X(e - 1);
    const float *p1 = m1, *p2 = m2, *p3 = m3;
    for (int j = 0; j < lanes; j++)
      m[j] = (float)(k.n11m * xa[j] + k.n22m * xb[j] + k.n34m * L[j] - k.d11m * p1[j] - k.d22m * p2[j] -
                     k.d34m * p3[j]);
    finish(e - 3, m);
  }
  for (int i = n - 5; i >= 0; i--) {
    float *m = m4;  // y-[i+4] is read before its slot takes y-[i]
    const float *xa = X(i + 1), *xb = X(i + 2), *xc = X(i + 3), *xd = X(i + 4);
    const float *p1 = m1, *p2 = m2, *p3 = m3;
    for (int j = 0; j < lanes; j++)
      m[j] = (float)(k.n11m * xa[j] + k.n22m * xb[j] + k.n33m * xc[j] + k.n44m * xd[j] - k.d11m * p1[j] -
                     k.d22m * p2[j] - k.d33m * p3[j] - k.d44m * m[j]);
    finish(i, m);
  }
}

// Reusable work buffers: the filters run often on images of one size, so
// they keep their scratch memory instead of allocating per call.
float *scratch(std::vector<float> &buffer, size_t count) {
  if (buffer.size() < count) buffer.resize(count);
  return buffer.data();
}

thread_local std::vector<float> ringBuffer, rowBlockIn, rowBlockOut, copyPlane, planeA, planeB;

// Filters every column of a w x h plane along y (in and out distinct).
void filterColumns(const float *in, float *out, int w, int h, const Coefficients &k) {
  filterLanes<0>(in, w, out, w, h, w, k, scratch(ringBuffer, 4 * (size_t)w));
}

// Rows filtered a block at a time: the block is transposed so that its rows
// become lanes, filtered like columns and transposed back.
const int rowsPerBlock = 16;

void filterRows(const float *in, float *out, int w, int h, const Coefficients &k) {
  float *blockIn = scratch(rowBlockIn, (size_t)w * rowsPerBlock);
  float *blockOut = scratch(rowBlockOut, (size_t)w * rowsPerBlock);
  float *ring = scratch(ringBuffer, 4 * rowsPerBlock);
  for (int r0 = 0; r0 < h; r0 += rowsPerBlock) {
    const int rows = std::min(rowsPerBlock, h - r0);
    const float *src = in + (size_t)r0 * w;
    for (int i = 0; i < w; i++)
      for (int r = 0; r < rows; r++) blockIn[(size_t)i * rows + r] = src[(size_t)r * w + i];
    if (rows == rowsPerBlock)
      filterLanes<rowsPerBlock>(blockIn, rowsPerBlock, blockOut, rowsPerBlock, w, rowsPerBlock, k, ring);
    else
      filterLanes<0>(blockIn, rows, blockOut, rows, w, rows, k, ring);
    float *dst = out + (size_t)r0 * w;
    for (int i = 0; i < w; i++)
      for (int r = 0; r < rows; r++) dst[(size_t)r * w + i] = blockOut[(size_t)i * rows + r];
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
