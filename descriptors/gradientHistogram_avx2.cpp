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

__attribute__((target("avx2"))) bool sampleSharesAvx2(const float *weights,
                                                      const float *positions,
                                                      const float *rowFractions,
                                                      const float *colFractions, float *shares,
                                                      int *bins) {
  const __m256 w = _mm256_loadu_ps(weights), zero = _mm256_setzero_ps();
  if (_mm256_movemask_ps(_mm256_cmp_ps(w, zero, _CMP_NEQ_UQ)) == 0) return false;
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 opos = _mm256_loadu_ps(positions);
  // Truncation toward zero, after subtracting 1 from negative positions.
  const __m256 below = _mm256_cmp_ps(opos, zero, _CMP_LT_OQ);
  const __m256i io = _mm256_cvttps_epi32(_mm256_blendv_ps(opos, _mm256_sub_ps(opos, one), below));
  _mm256_store_si256((__m256i *)bins, io);
  const __m256 fo = _mm256_sub_ps(opos, _mm256_cvtepi32_ps(io));
  const __m256 go = _mm256_sub_ps(one, fo);
  const __m256 fr = _mm256_loadu_ps(rowFractions), fc = _mm256_loadu_ps(colFractions);
  const __m256 gc = _mm256_sub_ps(one, fc);
  const __m256 r0 = _mm256_mul_ps(w, _mm256_sub_ps(one, fr)), r1 = _mm256_mul_ps(w, fr);
  const __m256 c00 = _mm256_mul_ps(r0, gc), c01 = _mm256_mul_ps(r0, fc);
  const __m256 c10 = _mm256_mul_ps(r1, gc), c11 = _mm256_mul_ps(r1, fc);
  _mm256_store_ps(shares + 0 * 8, _mm256_mul_ps(c00, go));
  _mm256_store_ps(shares + 1 * 8, _mm256_mul_ps(c00, fo));
  _mm256_store_ps(shares + 2 * 8, _mm256_mul_ps(c01, go));
  _mm256_store_ps(shares + 3 * 8, _mm256_mul_ps(c01, fo));
  _mm256_store_ps(shares + 4 * 8, _mm256_mul_ps(c10, go));
  _mm256_store_ps(shares + 5 * 8, _mm256_mul_ps(c10, fo));
  _mm256_store_ps(shares + 6 * 8, _mm256_mul_ps(c11, go));
  _mm256_store_ps(shares + 7 * 8, _mm256_mul_ps(c11, fo));
  return true;
}
