// Recursive Gaussian filters: coefficients, the two 1-D passes and the
// whole-image operations built from them.
#include "gauss_iir/recursive_gauss.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>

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
  std::cerr << operation << ": scale must be a positive number" << std::endl;
  return false;
}

// The 17 coefficients as the pass functions name them.
struct Coefficients {
  float n00p, n11p, n22p, n33p, n11m, n22m, n33m, n44m;
  float d11p, d22p, d33p, d44p, d11m, d22m, d33m, d44m, scale;
  explicit Coefficients(const float *c)
      : n00p(c[0]), n11p(c[1]), n22p(c[2]), n33p(c[3]), n11m(c[4]), n22m(c[5]), n33m(c[6]),
        n44m(c[7]), d11p(c[8]), d22p(c[9]), d33p(c[10]), d44p(c[11]), d11m(c[12]), d22m(c[13]),
        d33m(c[14]), d44m(c[15]), scale(c[16]) {}
};

// Filters one line of n samples x[0], x[stride], ... into out (same stride),
// using tmp (same stride) for the anti-causal part. Samples before the line
// count as x[0] and after it as x[n-1]; positions outside the line are never
// touched, so any n >= 1 works.
void filterLine(const float *x, float *out, float *tmp, long stride, int n, const Coefficients &k) {
  auto X = [&](int i) { return (double)x[i * stride]; };
  auto YP = [&](int i) { return (double)out[i * stride]; };
  auto YM = [&](int i) { return (double)tmp[i * stride]; };
  // Causal part, into out.
  double D = (double)k.d11p + k.d22p + k.d33p + k.d44p;
  out[0] = (float)(X(0) * ((double)k.n00p + k.n11p + k.n22p + k.n33p) / (1.0 + D));
  if (n > 1)
    out[stride] = (float)(k.n00p * X(1) + ((double)k.n11p + k.n22p + k.n33p) * X(0) - D * YP(0));
  if (n > 2)
    out[2 * stride] = (float)(k.n00p * X(2) + k.n11p * X(1) + ((double)k.n22p + k.n33p) * X(0) -
                              k.d11p * YP(1) - ((double)k.d22p + k.d33p + k.d44p) * YP(0));
  if (n > 3)
    out[3 * stride] = (float)(k.n00p * X(3) + k.n11p * X(2) + k.n22p * X(1) + k.n33p * X(0) -
                              k.d11p * YP(2) - k.d22p * YP(1) - ((double)k.d33p + k.d44p) * YP(0));
  for (int i = 4; i < n; i++)
    out[i * stride] = (float)(k.n00p * X(i) + k.n11p * X(i - 1) + k.n22p * X(i - 2) +
                              k.n33p * X(i - 3) - k.d11p * YP(i - 1) - k.d22p * YP(i - 2) -
                              k.d33p * YP(i - 3) - k.d44p * YP(i - 4));
  // Anti-causal part, from the end, into tmp.
  double S = (double)k.n11m + k.n22m + k.n33m + k.n44m;
  double E = (double)k.d11m + k.d22m + k.d33m + k.d44m;
  double L = X(n - 1);
  const int e = n - 1;
  tmp[e * stride] = (float)(L * S / (1.0 + E));
  if (e - 1 >= 0) tmp[(e - 1) * stride] = (float)(S * L - E * YM(e));
  if (e - 2 >= 0)
    tmp[(e - 2) * stride] = (float)(k.n11m * X(e - 1) + ((double)k.n22m + k.n33m + k.n44m) * L -
                                    k.d11m * YM(e - 1) - ((double)k.d22m + k.d33m + k.d44m) * YM(e));
  if (e - 3 >= 0)
    tmp[(e - 3) * stride] = (float)(k.n11m * X(e - 2) + k.n22m * X(e - 1) + ((double)k.n33m + k.n44m) * L -
                                    k.d11m * YM(e - 2) - k.d22m * YM(e - 1) - ((double)k.d33m + k.d44m) * YM(e));
  for (int i = n - 5; i >= 0; i--)
    tmp[i * stride] = (float)(k.n11m * X(i + 1) + k.n22m * X(i + 2) + k.n33m * X(i + 3) +
                              k.n44m * X(i + 4) - k.d11m * YM(i + 1) - k.d22m * YM(i + 2) -
                              k.d33m * YM(i + 3) - k.d44m * YM(i + 4));
  // Sum of both parts, normalised.
  for (int i = 0; i < n; i++)
    out[i * stride] = (float)(k.scale * ((double)tmp[i * stride] + (double)out[i * stride]));
}

// Runs one pass over every row (alongRows) or every column of `image` into
// `result`.
void filterImage(ImageContent *image, ImageContent *result, const float *coefs, bool alongRows,
                 const char *operation) {
  if (!checkFilterImages(operation, image, result)) return;
  const Coefficients k(coefs);
  const int w = (int)image->x(), h = (int)image->y();
  // The input may be the output: then filter a copy of it.
  std::unique_ptr<ImageContent> copy;
  const float *source = image->fel[0];
  if (image == result) {
    copy.reset(new ImageContent(h, w));
    memcpy(copy->fel[0], source, (size_t)w * h * sizeof(float));
    source = copy->fel[0];
  }
  ImageContent anti(h, w);
  float *target = result->fel[0], *tmp = anti.fel[0];
  if (alongRows) {
    for (long r = 0; r < h; r++) filterLine(source + r * w, target + r * w, tmp + r * w, 1, w, k);
  } else {
    for (int c = 0; c < w; c++) filterLine(source + c, target + c, tmp + c, w, h, k);
  }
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

// Two passes: `xKernel` along x at scalex and `yKernel` along y at scaley,
// the y pass first when yFirst.
void twoPasses(const char *operation, ImageContent *in, ImageContent *out, Kernel xKernel, float scalex,
               Kernel yKernel, float scaley, bool yFirst) {
  if (!checkFilterImages(operation, in, out)) return;
  if (!validScale(operation, scalex) || !validScale(operation, scaley)) {
    memset(out->fel[0], 0, (size_t)out->size() * sizeof(float));
    return;
  }
  float xc[IIR_COEF_COUNT], yc[IIR_COEF_COUNT];
  coefficientsFor(xKernel, scalex, xc);
  coefficientsFor(yKernel, scaley, yc);
  ImageContent tmp((int)in->y(), (int)in->x());
  if (yFirst) {
    horizontal(in, &tmp, yc);
    vertical(&tmp, out, xc);
  } else {
    vertical(in, &tmp, xc);
    horizontal(&tmp, out, yc);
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
    memset(xx_image->fel[0], 0, (size_t)xx_image->size() * sizeof(float));
    return;
  }
  float second[IIR_COEF_COUNT], smoothing[IIR_COEF_COUNT];
  set_second_derive_coefficients(scale, second);
  set_smooth_coefficients(scale, smoothing);
  const int w = (int)image_in->x(), h = (int)image_in->y();
  ImageContent a(h, w), b(h, w);
  vertical(image_in, &a, second);
  horizontal(image_in, &b, second);
  horizontal(&a, xx_image, smoothing);
  vertical(&b, &a, smoothing);
  float *out = xx_image->fel[0];
  const float *yy = a.fel[0];
  for (uint i = 0; i < xx_image->size(); i++) out[i] = out[i] + yy[i];
}
