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

// Kernel-weighted sum around (x, y) in extended precision. The kernel
// reaches ksize pixels from the centre, usually beyond the patch: samples
// outside the image count as 0.
long double kernelSum(int x, int y, ImageContent *image, Kernel kernel) {
  if (!ImageContent::isGreyFloat(image)) return 0.0L;
  long double sum = 0.0L;
  for (int j = -ksize; j <= ksize; ++j) {
    for (int i = -ksize; i <= ksize; ++i) {
      const float value = pixelOrZero(image, y + j, x + i);
      if (value != 0.0f) sum += kernel[j + ksize][i + ksize] * (long double)value;
    }
  }
  return sum;
}

float squaredMagnitude(int x, int y, ImageContent *image, Kernel real, Kernel imaginary) {
  const long double a = kernelSum(x, y, image, real);
  const long double b = kernelSum(x, y, image, imaginary);
  return (float)(a * a + b * b);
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
  v[0] = responseKr11(x, y, patch);
  v[1] = responseKr22(x, y, patch);
  v[2] = responseKr33(x, y, patch);
  v[3] = responseK10(x, y, patch);
  v[4] = responseK21(x, y, patch);
  v[5] = responseK32(x, y, patch);
  v[6] = responseK20(x, y, patch);
  v[7] = responseK31(x, y, patch);
  v[8] = responseK42(x, y, patch);
  v[9] = responseK30(x, y, patch);
  v[10] = responseK41(x, y, patch);
  v[11] = responseK40(x, y, patch);
  v[12] = responseK51(x, y, patch);
  v[13] = responseK50(x, y, patch);
  v[14] = responseK60(x, y, patch);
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
