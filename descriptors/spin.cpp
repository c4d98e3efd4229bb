// Spin image: a soft histogram of pixel intensity against distance from the
// patch centre, 5 rings x 10 levels.

#include <cmath>

#include "descriptors/descriptors.h"
#include "descriptors/familyUtil.h"
#include "features/patchMask.h"

using descriptor_detail::rejectInput;

namespace {

const int kSpinLength = SpinNbRings * SpinNbGrLev;

// Bilinear share of one sample: ring coordinate u, level coordinate v.
// Shares beyond the last ring or level are dropped.
void addSpinSample(float *hist, float u, float v) {
  const int iu = (int)u, iv = (int)v;
  const float fu = u - iu, fv = v - iv;
  if (iu < 0 || iu >= SpinNbRings || iv < 0 || iv >= SpinNbGrLev) return;
  hist[SpinNbGrLev * iu + iv] += (1 - fu) * (1 - fv);
  if (iv < SpinNbGrLev - 1) hist[SpinNbGrLev * iu + iv + 1] += (1 - fu) * fv;
  if (iu < SpinNbRings - 1) {
    hist[SpinNbGrLev * (iu + 1) + iv] += fu * (1 - fv);
    if (iv < SpinNbGrLev - 1) hist[SpinNbGrLev * (iu + 1) + iv + 1] += fu * fv;
  }
}

}  // namespace

int computeSpin(ImageContent *patch, CornerDescriptor *record) {
  if (!record) return -1;
  if (!ImageContent::isGreyFloat(patch)) return rejectInput(record, kSpinLength, "computeSpin");
  record->allocVec(kSpinLength);
  float *hist = record->vec;

  // Centre and radius follow the patch (15 for 31 x 31, 10 for 21 x 21).
  const int cx = (int)patch->x() / 2, cy = (int)patch->y() / 2;
  const int radius = cx < cy ? cx : cy;
  if (radius < 1) return 0;
  for (int y = -radius; y < radius; ++y) {
    for (int x = -radius; x < radius; ++x) {
      if (!(patchMaskAt(cy + y, cx + x) > 0.0f)) continue;
      const float value = patch->fel[cy + y][cx + x];
      // Values outside 0..255 have no level (negative ones would otherwise
      // truncate into level 0 with negative shares).
      if (!(value >= 0.0f && value < 256.0f)) continue;
      const float d = std::sqrt((float)(x * x + y * y));
      const float u = SpinNbRings * d / radius;
      const float v = SpinNbGrLev * (value / 256.0f);
      addSpinSample(hist, u, v);
    }
  }

  // Each ring scaled to sum to 512, truncated to integers; an empty ring
  // stays 0.
  for (int ring = 0; ring < SpinNbRings; ++ring) {
    float *levels = hist + SpinNbGrLev * ring;
    float sum = 0.0f;
    for (int k = 0; k < SpinNbGrLev; ++k) sum += levels[k];
    for (int k = 0; k < SpinNbGrLev; ++k)
      levels[k] = sum > 0.0f ? (float)(int)(512.0f * levels[k] / sum) : 0.0f;
  }
  return 0;
}
