// The AVX2 loop of smoothf3Quads (see gauss_masks_avx2.h).
#include "gauss_iir/gauss_masks_avx2.h"

#include <immintrin.h>

#include "ImageContent/checkedRows.h"

namespace {

// The loop of quadWindowSumsAvx2, unchecked under AddressSanitizer: its
// caller checks the window's rows and the weights once (checkedRows.h).
__attribute__((target("avx2"))) UNCHECKED_ROW_LOOP void windowSums(const float *quads, int w,
                                                                   int x, int y, int n,
                                                                   const float *const *gauss,
                                                                   double sums[3]) {
  // Lanes 0 to 2 start from the caller's sums, so the function adds to them; lane 3 starts at 0
  // and only collects the fourth component of each quadruple.
  __m256d sum = _mm256_set_pd(0.0, sums[2], sums[1], sums[0]);
  for (int r = -n; r <= n; r++) {
    // q points at column x of row y + r, so q + 4 * k for k in -n..n reads the quadruples of
    // columns x - n to x + n.
    const float *q = quads + ((size_t)(y + r) * w + x) * 4;
    const float *m = gauss[n + r] + n;
    for (int k = -n; k <= n; k++) {
      const __m256d weight = _mm256_set1_pd((double)m[k]);
      // The weight goes to all four lanes and the quadruple is widened to double before the
      // multiply, so each lane makes the same double product and sum as the scalar loop.
      sum = _mm256_add_pd(sum, _mm256_mul_pd(weight, _mm256_cvtps_pd(_mm_loadu_ps(q + 4 * k))));
    }
  }
  // Only the first three lanes are copied back; the fourth lane's total is dropped.
  double lanes[4];
  _mm256_storeu_pd(lanes, sum);
  sums[0] = lanes[0];
  sums[1] = lanes[1];
  sums[2] = lanes[2];
}

}  // namespace

__attribute__((target("avx2"))) void quadWindowSumsAvx2(const float *quads, int w, int x, int y,
                                                       int n, const float *const *gauss,
                                                       double sums[3]) {
  const size_t side = 2 * (size_t)n + 1;
  // Each block that windowSums reads is checked here once: the mask's row pointers, then every
  // window row of 2n + 1 quadruples starting at column x - n, and every mask row.
  requireAddressable(gauss, side * sizeof(float *));
  for (int r = -n; r <= n; r++) {
    requireAddressable(quads + ((size_t)(y + r) * w + x - n) * 4, side * 4 * sizeof(float));
    requireAddressable(gauss[n + r], side * sizeof(float));
  }
  requireAddressable(sums, 3 * sizeof(double));
  windowSums(quads, w, x, y, n, gauss, sums);
}
