#include "tools/learn-tables/rawDescriptors.h"

#include <cmath>

#include "ImageContent/imageContent.h"
#include "descriptors/descriptors.h"
#include "descriptors/edgeMap.h"
#include "features/corner.h"
#include "features/orientation.h"
#include "gauss_iir/fixed_kernels.h"

void rawSteerable(ImageContent *patch, float *out) {
  CornerDescriptor record;
  computeSteerableFilters(patch, &record);
  for (int i = 0; i < kRawSteerable; ++i) out[i] = record.vec[i];
}

// The same single-precision expressions as computeDiffInvariants.
void rawDiffInvariants(ImageContent *patch, float *out) {
  float v[kRawSteerable];
  rawSteerable(patch, v);
  const float Lx = v[0], Ly = v[1], Lxx = v[2], Lxy = v[3], Lyy = v[4];
  const float Lxxx = v[5], Lxxy = v[6], Lxyy = v[7], Lyyy = v[8];
  const float Lxxxx = v[9], Lxxxy = v[10], Lxxyy = v[11], Lxyyy = v[12], Lyyyy = v[13];

  const float g = std::sqrt(Lx * Lx + Ly * Ly);
  const float G = g * g * g;
  const float Lx2 = Lx * Lx, Ly2 = Ly * Ly, Lx3 = Lx2 * Lx, Ly3 = Ly2 * Ly;

  double d[kRawInvariants];
  d[0] = Lx2 + Ly2;
  d[1] = Lxx + Lyy;
  d[2] = Lx2 * Lxx + 2.0f * Lx * Ly * Lxy + Ly2 * Lyy;
  d[3] = Lxx * Lxx + 2.0f * Lxy * Lxy + Lyy * Lyy;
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
    for (int i = 4; i < kRawInvariants; ++i) d[i] = 0.0;
  }
  for (int i = 0; i < kRawInvariants; ++i) {
    const float value = (float)d[i];
    out[i] = std::isfinite(value) ? value : 0.0f;
  }
}

namespace {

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

void rawMoments(ImageContent *patch, float *out) {
  ImageContent Dx(patch->y(), patch->x()), Dy(patch->y(), patch->x());
  dX2(patch, &Dx);
  dY2(patch, &Dy);
  const int r = (int)patch->x() / 2;
  const float count = moment_1(&Dx, r);
  tenMoments(&Dx, r, count, out);
  tenMoments(&Dy, r, count, out + 10);
}

void rawComplexFilters(ImageContent *patch, float *out) {
  const int x = (int)patch->x() / 2, y = (int)patch->y() / 2;
  out[0] = responseKr11(x, y, patch);
  out[1] = responseKr22(x, y, patch);
  out[2] = responseKr33(x, y, patch);
  out[3] = responseK10(x, y, patch);
  out[4] = responseK21(x, y, patch);
  out[5] = responseK32(x, y, patch);
  out[6] = responseK20(x, y, patch);
  out[7] = responseK31(x, y, patch);
  out[8] = responseK42(x, y, patch);
  out[9] = responseK30(x, y, patch);
  out[10] = responseK41(x, y, patch);
  out[11] = responseK40(x, y, patch);
  out[12] = responseK51(x, y, patch);
  out[13] = responseK50(x, y, patch);
  out[14] = responseK60(x, y, patch);
}

void rawGloh(ImageContent *patch, float *out) {
  ImageContent M(patch->y(), patch->x()), O(patch->y(), patch->x());
  GradOriImages(patch, &M, &O);
  for (int i = 0; i < ESiftSize; ++i) out[i] = 0.0f;
  gradientHistogram(out, &M, &O, 0.0f, EOriSize, EIndexSize);
  normalizeMeanAbs(out, ESiftSize);
}

void rawShapeContext(ImageContent *patch, float *out) {
  const uint rows = patch->y(), cols = patch->x();
  ImageContent Dx(rows, cols), Dy(rows, cols), E(rows, cols), A(rows, cols);
  dX2(patch, &Dx);
  dY2(patch, &Dy);
  for (uint k = 0; k < patch->size(); ++k) {
    const float dx = Dx.fel[0][k], dy = Dy.fel[0][k];
    E.fel[0][k] = std::sqrt(dx * dx + dy * dy);
    A.fel[0][k] = std::atan2(dy, dx);
  }
  ImageContent edges(rows, cols);
  edges.set(0.0f);
  edgeMap(&Dx, &Dy, &E, &edges, 5.0f, 15.0f);
  for (int i = 0; i < ShapeSize; ++i) out[i] = 0.0f;
  gradientHistogram(out, &edges, &A, 0.0f, SOriSize, SIndexSize);
  normalizeAndClip(out, ShapeSize, SMaxIndexVal);
  quantizeHistogram(out, ShapeSize);
}

void rawGradientPca(ImageContent *patch, float *out) {
  gradientPcaInput(patch, out);
  normalizeMeanAbs(out, GPLEN);
}
