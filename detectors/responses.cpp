#include "detectors/responses.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

#include "ImageContent/imageContent.h"
#include "ImageContent/parallelFor.h"
#include "detectors/pointExtraction.h"
#include "gauss_iir/fixed_kernels.h"
#include "gauss_iir/recursive_gauss.h"

namespace {

bool usable(ImageContent *image) { return image != nullptr && image->size() > 0; }

// A copy of the image when it is one of the outputs, which are written
// before it has been read in full; null otherwise.
std::unique_ptr<ImageContent> unaliased(ImageContent *image,
                                        std::initializer_list<ImageContent *> outputs) {
  for (ImageContent *o : outputs)
    if (o == image) return std::unique_ptr<ImageContent>(new ImageContent(image));
  return nullptr;
}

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

void harrisMoments(ImageContent *image, ImageContent *xx, ImageContent *xy, ImageContent *yy) {
  if (!usable(image) || !ImageContent::sameSize(image, xx) || !ImageContent::sameSize(image, xy) ||
      !ImageContent::sameSize(image, yy))
    return;
  // The outputs are the only planes: the gradients and their products are
  // made in them and smoothed in place.
  std::unique_ptr<ImageContent> copy = unaliased(image, {xx, xy, yy});
  if (copy) image = copy.get();
  const uint n = image->size();
  dX6(image, xx);
  dY6(image, yy);
  float *gx = xx->fel[0], *gy = yy->fel[0], *gxy = xy->fel[0];
  for (uint i = 0; i < n; i++) {
    const float dx = gx[i], dy = gy[i];
    gxy[i] = dx * dy;
    gx[i] = dx * dx;
    gy[i] = dy * dy;
  }
  smoothSqrt(xx, xx);
  smoothSqrt(yy, yy);
  smoothSqrt(xy, xy);
}

void harris(ImageContent *image, ImageContent *out, ImageContent *xx, ImageContent *xy,
            ImageContent *yy) {
  if (!usable(image) || !ImageContent::sameSize(image, out) || !ImageContent::sameSize(image, xx) ||
      !ImageContent::sameSize(image, xy) || !ImageContent::sameSize(image, yy))
    return;
  // The image is read only by harrisMoments, before out is written: out may
  // be the image.
  harrisMoments(image, xx, xy, yy);
  const float *a = xx->fel[0], *b = yy->fel[0], *c = xy->fel[0];
  float *o = out->fel[0];
  for (uint i = 0; i < image->size(); i++) o[i] = harrisResponse(a[i], b[i], c[i]);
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
  // The outputs are the only planes: Lxx in the determinant, Lyy in the
  // trace, Lxy a row at a time just before the row of both is written.
  std::unique_ptr<ImageContent> copy = unaliased(image, {determinant, trace});
  if (copy) image = copy.get();
  const uint h = image->y(), w = image->x();
  // Lxx and Lyy side by side, then the rows in bands side by side: the
  // finest level is the largest piece of work of a pyramid's Hessians.
  parallelFor(2, [&](size_t k) {
    if (k == 0)
      dXX9(image, determinant);
    else
      dYY9(image, trace);
  });
  const uint kBandRows = 32;
  parallelFor((h + kBandRows - 1) / kBandRows, [&](size_t band) {
    std::vector<float> lxy(w);
    for (uint y = (uint)band * kBandRows; y < std::min(h, (uint)(band + 1) * kBandRows); y++) {
      dXY7Row(image, (int)y, lxy.data());
      float *t = trace->fel[y], *d = determinant->fel[y];
      for (uint x = 0; x < w; x++) {
        const float xx = d[x], yy = t[x], xy = lxy[x];
        t[x] = xx + yy;
        d[x] = xx * yy - xy * xy;
      }
    }
  });
}

namespace {

// Lxx + Lyy of one kernel size: Lxx in the output, Lyy added a row at a
// time, so no plane beyond the output is needed.
void secondDerivativeSum(ImageContent *image, ImageContent *out,
                         void (*xx)(ImageContent *, ImageContent *),
                         void (*yyRow)(ImageContent *, int, float *)) {
  if (!usable(image) || !ImageContent::sameSize(image, out)) return;
  std::unique_ptr<ImageContent> copy = unaliased(image, {out});
  if (copy) image = copy.get();
  xx(image, out);
  std::vector<float> lyy(image->x());
  for (uint y = 0; y < image->y(); y++) {
    yyRow(image, (int)y, lyy.data());
    float *o = out->fel[y];
    for (uint x = 0; x < image->x(); x++) o[x] += lyy[x];
  }
}

}  // namespace

// The trace as hessian sums it, Lxx + Lyy.
void hessianTrace(ImageContent *image, ImageContent *trace) {
  secondDerivativeSum(image, trace, dXX9, dYY9Row);
}

void laplacian(ImageContent *image, ImageContent *out) {
  secondDerivativeSum(image, out, dXX7, dYY7Row);
}
