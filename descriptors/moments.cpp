// Moment descriptor: low-order moments of the x and y difference images of
// the patch.

#include "descriptors/descriptors.h"
#include "descriptors/familyUtil.h"
#include "descriptors/rawStages.h"
#include "gauss_iir/fixed_kernels.h"

using descriptor_detail::pixelOrZero;
using descriptor_detail::rejectInput;

namespace {

// Sum of term(x, y, I) over the (2r+1) x (2r+1) square centred at (r, r),
// in extended precision. The integer factors are formed by the terms in
// integer arithmetic.
template <class Term>
float momentSum(ImageContent *image, int r, Term term) {
  if (!ImageContent::isGreyFloat(image) || r < 0) return 0.0f;
  long double sum = 0.0L;
  for (int y = -r; y <= r; ++y) {
    for (int x = -r; x <= r; ++x) {
      const long double I = pixelOrZero(image, r + y, r + x);
      sum += term(x, y, I);
    }
  }
  return (float)sum;
}

const int kMomentLength = kRawMoments;

// The ten moments of one derivative image, each divided by the pixel count.
void tenMoments(ImageContent *D, int r, float count, float *out) {
  out[0] = moment_yI(D, r) / count;
  out[1] = moment_xI(D, r) / count;
  out[2] = moment_yII(D, r) / count;
  out[3] = moment_xII(D, r) / count;
  out[4] = moment_xyI(D, r) / count;
  out[5] = moment_yyI(D, r) / count;
  out[6] = moment_xxI(D, r) / count;
  out[7] = moment_xyII(D, r) / count;
  out[8] = moment_yyII(D, r) / count;
  out[9] = moment_xxII(D, r) / count;
}

}  // namespace

float moment_1(ImageContent *, int r) {
  if (r < 0) return 0.0f;
  const long long side = 2LL * r + 1;
  return (float)(side * side);
}

float moment_I(ImageContent *im, int r) {
  return momentSum(im, r, [](int, int, long double I) { return I; });
}
float moment_II(ImageContent *im, int r) {
  return momentSum(im, r, [](int, int, long double I) { return I * I; });
}
float moment_yI(ImageContent *im, int r) {
  return momentSum(im, r, [](int, int y, long double I) { return (long double)y * I; });
}
float moment_xI(ImageContent *im, int r) {
  return momentSum(im, r, [](int x, int, long double I) { return (long double)x * I; });
}
float moment_xyI(ImageContent *im, int r) {
  return momentSum(im, r, [](int x, int y, long double I) { return (long double)(x * y) * I; });
}
float moment_yII(ImageContent *im, int r) {
  return momentSum(im, r, [](int, int y, long double I) { return (long double)y * I * I; });
}
float moment_xII(ImageContent *im, int r) {
  return momentSum(im, r, [](int x, int, long double I) { return (long double)x * I * I; });
}
float moment_yyI(ImageContent *im, int r) {
  return momentSum(im, r, [](int, int y, long double I) { return (long double)(y * y) * I; });
}
float moment_xxI(ImageContent *im, int r) {
  return momentSum(im, r, [](int x, int, long double I) { return (long double)(x * x) * I; });
}
float moment_xxyI(ImageContent *im, int r) {
  return momentSum(im, r,
                   [](int x, int y, long double I) { return (long double)(x * x * y) * I; });
}
float moment_xyyI(ImageContent *im, int r) {
  return momentSum(im, r,
                   [](int x, int y, long double I) { return (long double)(x * y * y) * I; });
}
float moment_yyyI(ImageContent *im, int r) {
  return momentSum(im, r, [](int, int y, long double I) { return (long double)(y * y * y) * I; });
}
float moment_xxxI(ImageContent *im, int r) {
  return momentSum(im, r, [](int x, int, long double I) { return (long double)(x * x * x) * I; });
}
float moment_xyII(ImageContent *im, int r) {
  return momentSum(im, r,
                   [](int x, int y, long double I) { return (long double)(x * y) * I * I; });
}
float moment_yyII(ImageContent *im, int r) {
  return momentSum(im, r, [](int, int y, long double I) { return (long double)(y * y) * I * I; });
}
float moment_xxII(ImageContent *im, int r) {
  return momentSum(im, r, [](int x, int, long double I) { return (long double)(x * x) * I * I; });
}

void rawMoments(ImageContent *patch, float *out) {
  if (!ImageContent::isGreyFloat(patch)) {
    for (int i = 0; i < kMomentLength; ++i) out[i] = 0.0f;
    return;
  }
  ImageContent Dx(patch->y(), patch->x()), Dy(patch->y(), patch->x());
  dX2(patch, &Dx);
  dY2(patch, &Dy);
  const int r = (int)patch->x() / 2;
  const float count = moment_1(&Dx, r);
  tenMoments(&Dx, r, count, out);
  tenMoments(&Dy, r, count, out + 10);
}

int computeMoments(ImageContent *patch, CornerDescriptor *record) {
  if (!record) return -1;
  if (!ImageContent::isGreyFloat(patch))
    return rejectInput(record, kMomentLength, "computeMoments");
  record->allocVec(kMomentLength);
  rawMoments(patch, record->vec);
  record->changeBase(mom_base);
  return 0;
}
