// The AVX2 bins of the dominant-orientation histogram. Only functions marked
// for AVX2 live here; the caller runs them when vectorPathsEnabled() says so
// and the scalar loop otherwise.
#include "features/orientationBins_avx2.h"

#include <immintrin.h>

#include <cmath>

__attribute__((target("avx2"))) int orientationHistogramBinsAvx2(const float *orientations,
                                                                 int *bins, int count,
                                                                 int binCount) {
  const __m256d pi = _mm256_set1_pd(M_PI), nudge = _mm256_set1_pd(0.001);
  const __m256d perTurn = _mm256_set1_pd((double)binCount), turn = _mm256_set1_pd(2 * M_PI);
  const __m128i last = _mm_set1_epi32(binCount - 1), first = _mm_setzero_si128();
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    const __m256d o = _mm256_cvtps_pd(_mm_loadu_ps(orientations + k));
    const __m256d position =
        _mm256_div_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_add_pd(o, pi), nudge), perTurn), turn);
    // Truncation; a value out of int range gives INT_MIN, as the scalar
    // conversion does, and is clamped to bin 0.
    const __m128i bin = _mm256_cvttpd_epi32(position);
    _mm_storeu_si128((__m128i *)(bins + k), _mm_max_epi32(_mm_min_epi32(bin, last), first));
  }
  return k;
}
