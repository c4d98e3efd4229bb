// Complex-filter descriptor: responses of the complex filters K_mn at the
// patch centre; the filters with m = n are real, the others enter as squared
// magnitudes, which makes the descriptor invariant to rotation.

#include "descriptors/descriptors.h"
#include "descriptors/familyUtil.h"
#include "descriptors/rawStages.h"

using descriptor_detail::pixelOrZero;
using descriptor_detail::rejectInput;

namespace {

typedef const double (*Kernel)[KERNEL_SIDE];

// Kernel-weighted sums around (x, y) in extended precision, one per kernel.
// The kernels reach ksize pixels from the centre, usually beyond the patch:
// samples outside the image count as 0. Each sum adds its products in row
// order; the sums of a few kernels advance together, sample by sample, so
// that their chains of dependent additions overlap (few enough to stay in
// the extended-precision registers).
template <int count>
void kernelSums(int x, int y, ImageContent *image, const Kernel (&kernels)[count],
                long double (&sums)[count]) {
  long double acc[count];
  for (long double &sum : acc) sum = 0.0L;
  if (ImageContent::isGreyFloat(image)) {
    for (int j = -ksize; j <= ksize; ++j) {
      for (int i = -ksize; i <= ksize; ++i) {
        const float value = pixelOrZero(image, y + j, x + i);
        if (value == 0.0f) continue;
#pragma GCC unroll 8
        for (int k = 0; k < count; ++k)
          acc[k] += kernels[k][j + ksize][i + ksize] * (long double)value;
      }
    }
  }
  for (int k = 0; k < count; ++k) sums[k] = acc[k];
}

long double kernelSum(int x, int y, ImageContent *image, Kernel kernel) {
  const Kernel kernels[1] = {kernel};
  long double sums[1];
  kernelSums(x, y, image, kernels, sums);
  return sums[0];
}

float squaredMagnitudeOf(long double a, long double b) { return (float)(a * a + b * b); }

float squaredMagnitude(int x, int y, ImageContent *image, Kernel real, Kernel imaginary) {
  const Kernel kernels[2] = {real, imaginary};
  long double sums[2];
  kernelSums(x, y, image, kernels, sums);
  return squaredMagnitudeOf(sums[0], sums[1]);
}

const int kComplexLength = kRawComplex;

}  // namespace

float responseKr00(int x, int y, ImageContent *image) { return (float)kernelSum(x, y, image, Kr00); }
float responseKr11(int x, int y, ImageContent *image) { return (float)kernelSum(x, y, image, Kr11); }
float responseKr22(int x, int y, ImageContent *image) { return (float)kernelSum(x, y, image, Kr22); }
float responseKr33(int x, int y, ImageContent *image) { return (float)kernelSum(x, y, image, Kr33); }
float responseK10(int x, int y, ImageContent *image) { return squaredMagnitude(x, y, image, Kr10, Ki10); }
float responseK21(int x, int y, ImageContent *image) { return squaredMagnitude(x, y, image, Kr21, Ki21); }
float responseK32(int x, int y, ImageContent *image) { return squaredMagnitude(x, y, image, Kr32, Ki32); }
float responseK20(int x, int y, ImageContent *image) { return squaredMagnitude(x, y, image, Kr20, Ki20); }
float responseK31(int x, int y, ImageContent *image) { return squaredMagnitude(x, y, image, Kr31, Ki31); }
float responseK42(int x, int y, ImageContent *image) { return squaredMagnitude(x, y, image, Kr42, Ki42); }
float responseK30(int x, int y, ImageContent *image) { return squaredMagnitude(x, y, image, Kr30, Ki30); }
float responseK41(int x, int y, ImageContent *image) { return squaredMagnitude(x, y, image, Kr41, Ki41); }
float responseK40(int x, int y, ImageContent *image) { return squaredMagnitude(x, y, image, Kr40, Ki40); }
float responseK51(int x, int y, ImageContent *image) { return squaredMagnitude(x, y, image, Kr51, Ki51); }
float responseK50(int x, int y, ImageContent *image) { return squaredMagnitude(x, y, image, Kr50, Ki50); }
float responseK60(int x, int y, ImageContent *image) { return squaredMagnitude(x, y, image, Kr60, Ki60); }

void rawComplexFilters(ImageContent *patch, float *v) {
  if (!ImageContent::isGreyFloat(patch)) {
    for (int i = 0; i < kComplexLength; ++i) v[i] = 0.0f;
    return;
  }
  const int x = (int)patch->x() / 2, y = (int)patch->y() / 2;
  const Kernel real[3] = {Kr11, Kr22, Kr33};
  long double sums[3];
  kernelSums(x, y, patch, real, sums);
  for (int k = 0; k < 3; ++k) v[k] = (float)sums[k];
  // K10 K21 K32 K20 K31 K42 K30 K41 K40 K51 K50 K60, two at a time as
  // real and imaginary parts.
  static const Kernel complexParts[12][2] = {
      {Kr10, Ki10}, {Kr21, Ki21}, {Kr32, Ki32}, {Kr20, Ki20}, {Kr31, Ki31}, {Kr42, Ki42},
      {Kr30, Ki30}, {Kr41, Ki41}, {Kr40, Ki40}, {Kr51, Ki51}, {Kr50, Ki50}, {Kr60, Ki60}};
  for (int f = 0; f < 12; f += 3) {
    const Kernel three[6] = {complexParts[f][0],     complexParts[f][1],
                             complexParts[f + 1][0], complexParts[f + 1][1],
                             complexParts[f + 2][0], complexParts[f + 2][1]};
    long double parts[6];
    kernelSums(x, y, patch, three, parts);
    for (int k = 0; k < 3; ++k) v[3 + f + k] = squaredMagnitudeOf(parts[2 * k], parts[2 * k + 1]);
  }
}

int computeComplexFilters(ImageContent *patch, CornerDescriptor *record) {
  if (!record) return -1;
  if (!ImageContent::isGreyFloat(patch))
    return rejectInput(record, kComplexLength, "computeComplexFilters");
  record->allocVec(kComplexLength);
  rawComplexFilters(patch, record->vec);
  record->changeBase(cf_base);
  return 0;
}
