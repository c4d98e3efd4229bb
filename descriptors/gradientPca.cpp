// Gradient-PCA descriptor: the raw x and y differences of the patch,
// normalised, centred and projected on 36 learnt eigenvectors.

#include <vector>

#include "descriptors/descriptors.h"
#include "descriptors/familyUtil.h"
#include "descriptors/rawStages.h"

using descriptor_detail::rejectInput;

void gradientPcaInput(ImageContent *patch, float *g) {
  for (int i = 0; i < GPLEN; ++i) g[i] = 0.0f;
  if (!ImageContent::isGreyFloat(patch)) return;
  // The tables are laid out for the 39 x 39 inner pixels of a 41 x 41 patch.
  // A smaller patch fills the leading values in order (29 x 29 pixels of a
  // 31 x 31 patch give 1682); the rest stay 0. A larger one stops at GPLEN.
  float **P = patch->fel;
  const int rows = (int)patch->y(), cols = (int)patch->x();
  int k = 0;
  for (int r = 1; r + 1 < rows && k < GPLEN; ++r) {
    for (int c = 1; c + 1 < cols && k + 1 < GPLEN; ++c) {
      g[k++] = P[r][c + 1] - P[r][c - 1];
      g[k++] = P[r + 1][c] - P[r - 1][c];
    }
  }
}

void rawGradientPca(ImageContent *patch, float *out) {
  gradientPcaInput(patch, out);
  normalizeMeanAbs(out, GPLEN);
}

int computeGradientPca(ImageContent *patch, CornerDescriptor *record) {
  if (!record) return -1;
  if (!ImageContent::isGreyFloat(patch)) return rejectInput(record, PCALEN, "computeGradientPca");
  std::vector<float> g(GPLEN);
  rawGradientPca(patch, g.data());
  for (int i = 0; i < GPLEN; ++i) g[i] -= avgs[i];

  record->allocVec(PCALEN);
  // Each projection is a float sum over i in order; the 36 sums do not
  // depend on each other and advance together, one input value at a time,
  // instead of one long chain of dependent additions after another. The
  // eigenvectors are read from a transposed copy, so that the 36 factors of
  // one input value lie side by side.
  static const std::vector<float> eigsByInput = [] {
    std::vector<float> t((size_t)GPLEN * PCALEN);
    for (int j = 0; j < PCALEN; ++j)
      for (int i = 0; i < GPLEN; ++i) t[(size_t)i * PCALEN + j] = eigs[j][i];
    return t;
  }();
  float sums[PCALEN] = {};
  for (int i = 0; i < GPLEN; ++i) {
    const float value = g[i];
    const float *factors = &eigsByInput[(size_t)i * PCALEN];
    for (int j = 0; j < PCALEN; ++j) sums[j] += value * factors[j];
  }
  for (int j = 0; j < PCALEN; ++j) record->vec[j] = sums[j];
  return 0;
}
