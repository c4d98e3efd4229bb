// The AVX2 orientation positions of the gradient histogram. Only functions
// marked for AVX2 live here; the caller runs them when vectorPathsEnabled()
// says so and the scalar loop otherwise.
#include "descriptors/gradientHistogram_avx2.h"

#include <immintrin.h>

__attribute__((target("avx2"))) int orientationPositionsAvx2(const float *orientations,
                                                             float *weights, float *positions,
                                                             int first, int count, float angle,
                                                             int oriBins, double twoPi) {
  const __m128 vAngle = _mm_set1_ps(angle), zero = _mm_setzero_ps();
  const __m128 limit = _mm_set1_ps(64.0f), signBit = _mm_set1_ps(-0.0f);
  const __m128 bins = _mm_set1_ps((float)oriBins), farOut = _mm_set1_ps(1e6f);
  const __m256d vTwoPi = _mm256_set1_pd(twoPi), zeroD = _mm256_setzero_pd();
  int k = first;
  for (; k + 4 <= count; k += 4) {
    const __m128 weight = _mm_loadu_ps(weights + k);
    const __m128 active = _mm_cmpneq_ps(weight, zero);
    if (_mm_movemask_ps(active) == 0) continue;
    const __m128 o = _mm_sub_ps(_mm_loadu_ps(orientations + k), vAngle);
    // Not finite or |o| > 64 (NaN fails the test): the scalar way.
    const __m128 tame = _mm_cmple_ps(_mm_andnot_ps(signBit, o), limit);
    if (_mm_movemask_ps(_mm_andnot_ps(tame, active)) != 0) return k;
    // The turns, on the exact double values of the floats; lanes of weight
    // 0 stay as they are.
    const __m256d going = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_castps_si128(active)));
    __m256d od = _mm256_cvtps_pd(o);
    for (;;) {
      const __m256d over = _mm256_and_pd(going, _mm256_cmp_pd(od, vTwoPi, _CMP_GT_OQ));
      if (_mm256_movemask_pd(over) == 0) break;
      const __m256d stepped = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_sub_pd(od, vTwoPi)));
      od = _mm256_blendv_pd(od, stepped, over);
    }
    for (;;) {
      const __m256d under = _mm256_and_pd(going, _mm256_cmp_pd(od, zeroD, _CMP_LT_OQ));
      if (_mm256_movemask_pd(under) == 0) break;
      const __m256d stepped = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(od, vTwoPi)));
      od = _mm256_blendv_pd(od, stepped, under);
    }
    const __m128 product = _mm_mul_ps(bins, _mm256_cvtpd_ps(od));
    const __m128 position = _mm256_cvtpd_ps(_mm256_div_pd(_mm256_cvtps_pd(product), vTwoPi));
    const __m128 outside = _mm_cmpgt_ps(_mm_andnot_ps(signBit, position), farOut);
    _mm_storeu_ps(positions + k, _mm_blendv_ps(_mm_loadu_ps(positions + k), position, active));
    _mm_storeu_ps(weights + k, _mm_andnot_ps(_mm_and_ps(outside, active), weight));
  }
  return k;
}
