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

// Five moment sums over the (2r+1) x (2r+1) square centred at (r, r), each
// in extended precision and in row order like momentSum, advancing together
// pixel by pixel so that their chains of dependent additions overlap (five
// sums stay in the extended-precision registers). terms(x, y, I, t) sets the
// five terms of a pixel.
template <class Terms>
void fiveMomentSums(ImageContent *image, int r, Terms terms, float *out) {
  long double s0 = 0.0L, s1 = 0.0L, s2 = 0.0L, s3 = 0.0L, s4 = 0.0L;
  if (ImageContent::isGreyFloat(image) && r >= 0) {
    for (int y = -r; y <= r; ++y) {
      for (int x = -r; x <= r; ++x) {
        const long double I = pixelOrZero(image, r + y, r + x);
        long double t[5];
        terms(x, y, I, t);
        s0 += t[0];
        s1 += t[1];
        s2 += t[2];
        s3 += t[3];
        s4 += t[4];
      }
    }
  }
  out[0] = (float)s0;
  out[1] = (float)s1;
  out[2] = (float)s2;
  out[3] = (float)s3;
  out[4] = (float)s4;
}

// The ten moments of one derivative image, each divided by the pixel count:
// yI xI yII xII xyI, then yyI xxI xyII yyII xxII, with the terms of the
// moment_* functions.
void tenMoments(ImageContent *D, int r, float count, float *out) {
  fiveMomentSums(D, r, [](int x, int y, long double I, long double *t) {
    t[0] = (long double)y * I;
    t[1] = (long double)x * I;
    t[2] = (long double)y * I * I;
    t[3] = (long double)x * I * I;
    t[4] = (long double)(x * y) * I;
  }, out);
  fiveMomentSums(D, r, [](int x, int y, long double I, long double *t) {
    t[0] = (long double)(y * y) * I;
    t[1] = (long double)(x * x) * I;
    t[2] = (long double)(x * y) * I * I;
    t[3] = (long double)(y * y) * I * I;
    t[4] = (long double)(x * x) * I * I;
  }, out + 5);
  for (int i = 0; i < 10; ++i) out[i] = out[i] / count;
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
