#include "detectors/responses.h"

#include "ImageContent/imageContent.h"
#include "detectors/pointExtraction.h"
#include "gauss_iir/fixed_kernels.h"
#include "gauss_iir/recursive_gauss.h"

namespace {

bool usable(ImageContent *image) { return image != nullptr && image->size() > 0; }

}  // namespace

void harris(ImageContent *image, ImageContent *out, float dscale, float iscale, float alpha) {
  if (!usable(image) || !ImageContent::sameSize(image, out)) return;
  const uint h = image->y(), w = image->x(), n = image->size();
  ImageContent ix(h, w), iy(h, w), ixy(h, w);
  dX(image, &ix, dscale);
  dY(image, &iy, dscale);
  float *gx = ix.fel[0], *gy = iy.fel[0], *gxy = ixy.fel[0];
  for (uint i = 0; i < n; i++) {
    const float dx = dscale * gx[i], dy = dscale * gy[i];
    gxy[i] = dx * dy;
    gx[i] = dx * dx;
    gy[i] = dy * dy;
  }
  ImageContent A(h, w), B(h, w), C(h, w);
  smooth(&ix, &A, iscale);
  smooth(&iy, &B, iscale);
  smooth(&ixy, &C, iscale);
  const float *a = A.fel[0], *b = B.fel[0], *c = C.fel[0];
  float *o = out->fel[0];
  for (uint i = 0; i < n; i++) {
    const float sum = a[i] + b[i];
    o[i] = a[i] * b[i] - c[i] * c[i] - alpha * sum * sum;
  }
}

void harris(ImageContent *image, FeatureList &list, float threshold, float dscale, float iscale,
            float alpha) {
  if (!usable(image)) return;
  ImageContent response(image->y(), image->x());
  harris(image, &response, dscale, iscale, alpha);
  findMax(&response, list, threshold, dscale, 1);
}

void harris(ImageContent *image, ImageContent *out, ImageContent *xx, ImageContent *xy,
            ImageContent *yy) {
  if (!usable(image) || !ImageContent::sameSize(image, out) || !ImageContent::sameSize(image, xx) ||
      !ImageContent::sameSize(image, xy) || !ImageContent::sameSize(image, yy))
    return;
  const uint h = image->y(), w = image->x(), n = image->size();
  ImageContent ix(h, w), iy(h, w), ixy(h, w);
  dX6(image, &ix);
  dY6(image, &iy);
  float *gx = ix.fel[0], *gy = iy.fel[0], *gxy = ixy.fel[0];
  for (uint i = 0; i < n; i++) {
    const float dx = gx[i], dy = gy[i];
    gxy[i] = dx * dy;
    gx[i] = dx * dx;
    gy[i] = dy * dy;
  }
  smoothSqrt(&ix, xx);
  smoothSqrt(&iy, yy);
  smoothSqrt(&ixy, xy);
  const float *a = xx->fel[0], *b = yy->fel[0], *c = xy->fel[0];
  float *o = out->fel[0];
  for (uint i = 0; i < n; i++) {
    const float sum = a[i] + b[i];
    o[i] = (float)(a[i] * b[i] - c[i] * c[i] - 0.05 * sum * sum);
  }
}

void hessian(ImageContent *image, ImageContent *out, float scale) {
  if (!usable(image) || !ImageContent::sameSize(image, out)) return;
  const uint h = image->y(), w = image->x(), n = image->size();
  ImageContent lxx(h, w), lyy(h, w), lxy(h, w);
  dXX(image, &lxx, scale);
  dYY(image, &lyy, scale);
  dXY(image, &lxy, scale);
  const float s2 = scale * scale;
  const float *a = lxx.fel[0], *b = lyy.fel[0], *c = lxy.fel[0];
  float *o = out->fel[0];
  for (uint i = 0; i < n; i++) {
    const float xx = s2 * a[i], yy = s2 * b[i], xy = s2 * c[i];
    o[i] = xx * yy - xy * xy;
  }
}

void hessian(ImageContent *image, FeatureList &list, float threshold, float scale) {
  if (!usable(image)) return;
  ImageContent response(image->y(), image->x());
  hessian(image, &response, scale);
  findMax(&response, list, threshold, scale, 2);
}

void hessian(ImageContent *image, ImageContent *determinant, ImageContent *trace) {
  if (!usable(image) || !ImageContent::sameSize(image, determinant) ||
      !ImageContent::sameSize(image, trace))
    return;
  const uint h = image->y(), w = image->x(), n = image->size();
  ImageContent lxy(h, w);
  ImageContent lxx(h, w);
  dXX9(image, &lxx);
  dYY9(image, trace);  // Lyy, summed into the trace below
  dXY7(image, &lxy);
  const float *a = lxx.fel[0], *c = lxy.fel[0];
  float *t = trace->fel[0], *d = determinant->fel[0];
  for (uint i = 0; i < n; i++) {
    const float xx = a[i], yy = t[i], xy = c[i];
    t[i] = xx + yy;
    d[i] = xx * yy - xy * xy;
  }
}

void laplacian(ImageContent *image, ImageContent *out) {
  if (!usable(image) || !ImageContent::sameSize(image, out)) return;
  ImageContent lyy(image->y(), image->x());
  dXX7(image, out);
  dYY7(image, &lyy);
  const uint n = image->size();
  float *o = out->fel[0];
  const float *b = lyy.fel[0];
  for (uint i = 0; i < n; i++) o[i] += b[i];
}
