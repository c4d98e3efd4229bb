// Steerable-filter and differential-invariant descriptors: Gaussian
// derivatives up to the fourth order taken at the patch centre.

#include <cmath>

#include "descriptors/descriptors.h"
#include "descriptors/familyUtil.h"
#include "descriptors/rawStages.h"

using descriptor_detail::rejectInput;

namespace {

typedef const double (*Kernel)[KERNEL_SIDE];

// Correlation of the patch with a kernel whose centre lies on the patch
// centre (a 41 x 41 patch uses every kernel element, smaller patches the
// central part). Pixels farther than gsize from the centre have no weight.
// Each product is formed in extended precision and added to a float sum.
float kernelResponse(ImageContent *patch, Kernel kernel, bool transposed) {
  if (!ImageContent::isGreyFloat(patch)) return 0.0f;
  const int rows = (int)patch->y(), cols = (int)patch->x();
  const int rowShift = gsize - rows / 2, colShift = gsize - cols / 2;
  float sum = 0.0f;
  for (int r = 0; r < rows; ++r) {
    const int kr = r + rowShift;
    if (kr < 0 || kr >= KERNEL_SIDE) continue;
    for (int c = 0; c < cols; ++c) {
      const int kc = c + colShift;
      if (kc < 0 || kc >= KERNEL_SIDE) continue;
      const long double k = transposed ? kernel[kc][kr] : kernel[kr][kc];
      sum = (float)(sum + (long double)patch->fel[r][c] * k);
    }
  }
  return sum;
}

const int kSteerableLength = kRawSteerable;
const int kInvariantLength = kRawInvariants;

}  // namespace

float responseLX(ImageContent *patch) { return kernelResponse(patch, LX, false); }
float responseLY(ImageContent *patch) { return kernelResponse(patch, LX, true); }
float responseLXX(ImageContent *patch) { return kernelResponse(patch, LXX, false); }
float responseLYY(ImageContent *patch) { return kernelResponse(patch, LXX, true); }
float responseLXY(ImageContent *patch) { return kernelResponse(patch, LXY, false); }
float responseLXXX(ImageContent *patch) { return kernelResponse(patch, LXXX, false); }
float responseLYYY(ImageContent *patch) { return kernelResponse(patch, LXXX, true); }
float responseLXXY(ImageContent *patch) { return kernelResponse(patch, LXXY, false); }
float responseLXYY(ImageContent *patch) { return kernelResponse(patch, LXXY, true); }
float responseLXXXX(ImageContent *patch) { return kernelResponse(patch, LXXXX, false); }
float responseLYYYY(ImageContent *patch) { return kernelResponse(patch, LXXXX, true); }
float responseLXXXY(ImageContent *patch) { return kernelResponse(patch, LXXXY, false); }
float responseLXYYY(ImageContent *patch) { return kernelResponse(patch, LXXXY, true); }
float responseLXXYY(ImageContent *patch) { return kernelResponse(patch, LXXYY, false); }

void rawSteerable(ImageContent *patch, float *v) {
  v[0] = responseLX(patch);
  v[1] = responseLY(patch);
  v[2] = responseLXX(patch);
  v[3] = responseLXY(patch);
  v[4] = responseLYY(patch);
  v[5] = responseLXXX(patch);
  v[6] = responseLXXY(patch);
  v[7] = responseLXYY(patch);
  v[8] = responseLYYY(patch);
  v[9] = responseLXXXX(patch);
  v[10] = responseLXXXY(patch);
  v[11] = responseLXXYY(patch);
  v[12] = responseLXYYY(patch);
  v[13] = responseLYYYY(patch);
}

int computeSteerableFilters(ImageContent *patch, CornerDescriptor *record) {
  if (!record) return -1;
  if (!ImageContent::isGreyFloat(patch))
    return rejectInput(record, kSteerableLength, "computeSteerableFilters");
  record->allocVec(kSteerableLength);
  rawSteerable(patch, record->vec);
  return 0;
}

void rawDiffInvariants(ImageContent *patch, float *out) {
  float v[kSteerableLength];
  rawSteerable(patch, v);
  diffInvariantsFromDerivatives(v, out);
}

void diffInvariantsFromDerivatives(const float *v, float *out) {
  const float Lx = v[0], Ly = v[1], Lxx = v[2], Lxy = v[3], Lyy = v[4];
  const float Lxxx = v[5], Lxxy = v[6], Lxyy = v[7], Lyyy = v[8];
  const float Lxxxx = v[9], Lxxxy = v[10], Lxxyy = v[11], Lxyyy = v[12], Lyyyy = v[13];

  const float g = std::sqrt(Lx * Lx + Ly * Ly);
  const float G = g * g * g;
  const float Lx2 = Lx * Lx, Ly2 = Ly * Ly, Lx3 = Lx2 * Lx, Ly3 = Ly2 * Ly;

  double d[kInvariantLength];
  d[0] = Lx2 + Ly2;
  d[1] = Lxx + Lyy;
  d[2] = Lx2 * Lxx + 2.0f * Lx * Ly * Lxy + Ly2 * Lyy;
  d[3] = Lxx * Lxx + 2.0f * Lxy * Lxy + Lyy * Lyy;
  // The remaining invariants are divided by the cube of the gradient
  // magnitude; without a gradient they are 0.
  if (G > 0.0f) {
    d[4] = (Lxxx * Ly3 - 3.0f * Lxxy * Lx * Ly2 + 3.0f * Lxyy * Lx2 * Ly - Lyyy * Lx3) / G;
    d[5] = (Lxxx * Lx * Ly2 + Lxxy * (Ly3 - 2.0f * Lx2 * Ly) + Lxyy * (Lx3 - 2.0f * Lx * Ly2) +
            Lyyy * Lx2 * Ly) / G;
    d[6] = (Lxxx * Lx2 * Ly + Lxxy * (2.0f * Lx * Ly2 - Lx3) + Lxyy * (Ly3 - 2.0f * Lx2 * Ly) -
            Lyyy * Lx * Ly2) / G;
    d[7] = (Lxxx * Lx3 + 3.0f * Lxxy * Lx2 * Ly + 3.0f * Lxyy * Lx * Ly2 + Lyyy * Ly3) / G;
    d[8] = (Lxx * Lx * Ly + Lxy * Ly2 - Lxy * Lx2 - Lyy * Lx * Ly) / G;
    d[9] = (Lxx * Ly2 - 2.0f * Lxy * Lx * Ly + Lyy * Lx2) / G;
    d[10] = (Lxxxx * Ly2 * Ly2 - 4.0f * Lxxxy * Lx * Ly3 + 6.0f * Lxxyy * Lx2 * Ly2 -
             4.0f * Lxyyy * Lx3 * Ly + Lyyyy * Lx2 * Lx2) / G;
    d[11] = (Lxxxx * Lx2 * Lx2 + 4.0f * Lxxxy * Lx3 * Ly + 6.0f * Lxxyy * Lx2 * Ly2 +
             4.0f * Lxyyy * Lx * Ly3 + Lyyyy * Ly2 * Ly2) / G;
  } else {
    for (int i = 4; i < kInvariantLength; ++i) d[i] = 0.0;
  }

  for (int i = 0; i < kInvariantLength; ++i) {
    const float value = (float)d[i];
    // A near-zero gradient can push a quotient beyond float range.
    out[i] = std::isfinite(value) ? value : 0.0f;
  }
}

int computeDiffInvariants(ImageContent *patch, CornerDescriptor *record) {
  if (!record) return -1;
  if (!ImageContent::isGreyFloat(patch))
    return rejectInput(record, kInvariantLength, "computeDiffInvariants");
  record->allocVec(kInvariantLength);
  rawDiffInvariants(patch, record->vec);
  record->changeBase(dinv_base);
  return 0;
}
