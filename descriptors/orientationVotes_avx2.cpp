// The AVX2 votes of the dominant-orientation histogram. Only functions
// marked for AVX2 live here; the caller runs them when vectorPathsEnabled()
// says so and the scalar loop otherwise.
#include "descriptors/orientationVotes_avx2.h"

#include <immintrin.h>

#include <cmath>

__attribute__((target("avx2"))) int orientationVotesAvx2(const float *magnitude,
                                                         const float *orientation,
                                                         const float *mask, int first, int end,
                                                         float *hist, int bins, double twoPi) {
  const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
  const __m128 infinity = _mm_set1_ps(INFINITY), top = _mm_set1_ps((float)bins);
  const __m256d pi = _mm256_set1_pd(M_PI), vBins = _mm256_set1_pd((double)bins);
  const __m256d vTwoPi = _mm256_set1_pd(twoPi);
  alignas(16) int bin[4], next[4];
  alignas(16) float share[4], nextShare[4];
  int k = first;
  for (; k + 4 <= end; k += 4) {
    const __m128 m = _mm_loadu_ps(magnitude + k), w = _mm_loadu_ps(mask + k);
    // m > 1, w > 0 and m finite (NaN fails every test).
    const __m128 votes = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(m, one), _mm_cmpgt_ps(w, zero)),
                                    _mm_cmplt_ps(m, infinity));
    const int voting = _mm_movemask_ps(votes);
    if (voting == 0) continue;
    // (float)(o + pi), then (float)(shifted * bins / twoPi), in double.
    const __m128 shifted = _mm256_cvtpd_ps(
        _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(orientation + k)), pi));
    const __m128 f = _mm256_cvtpd_ps(
        _mm256_div_pd(_mm256_mul_pd(_mm256_cvtps_pd(shifted), vBins), vTwoPi));
    // Only f in [0, bins] here (NaN fails the test): the scalar step wraps
    // the others.
    const __m128 inRange = _mm_and_ps(_mm_cmpge_ps(f, zero), _mm_cmple_ps(f, top));
    if ((_mm_movemask_ps(inRange) & voting) != voting) return k;
    const __m128 b = _mm_floor_ps(f);
    const __m128 t = _mm_sub_ps(f, b);
    // f = bins falls on bin 0 (the bins wrap), with t = 0.
    const __m128i whole = _mm_cvttps_epi32(b);
    const __m128i vBinsI = _mm_set1_epi32(bins);
    const __m128i wrapped = _mm_andnot_si128(_mm_cmpeq_epi32(whole, vBinsI), whole);
    const __m128i after = _mm_add_epi32(wrapped, _mm_set1_epi32(1));
    _mm_store_si128((__m128i *)bin, wrapped);
    _mm_store_si128((__m128i *)next, _mm_andnot_si128(_mm_cmpeq_epi32(after, vBinsI), after));
    _mm_store_ps(share, _mm_mul_ps(_mm_mul_ps(m, _mm_sub_ps(one, t)), w));
    _mm_store_ps(nextShare, _mm_mul_ps(_mm_mul_ps(m, t), w));
    // The votes added in pixel order, as the scalar step adds them.
    for (int l = 0; l < 4; l++) {
      if (!(voting >> l & 1)) continue;
      hist[bin[l]] += share[l];
      hist[next[l]] += nextShare[l];
    }
  }
  return k;
}
