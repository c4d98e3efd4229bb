// The AVX2 stretch of the photometric normalisation. Only functions marked
// for AVX2 live here; the caller runs them when vectorPathsEnabled() says so
// and the scalar loop otherwise.
#include "features/photometric_avx2.h"

#include <immintrin.h>

__attribute__((target("avx2"))) long stretchPixelsAvx2(float *pixels, long count, double gain,
                                                       double mean) {
  const __m256d vGain = _mm256_set1_pd(gain), vMean = _mm256_set1_pd(mean);
  const __m256d grey = _mm256_set1_pd(128.0), zero = _mm256_setzero_pd();
  const __m256d white = _mm256_set1_pd(255.0);
  long i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256d p = _mm256_cvtps_pd(_mm_loadu_ps(pixels + i));
    const __m256d v = _mm256_add_pd(_mm256_mul_pd(vGain, _mm256_sub_pd(p, vMean)), grey);
    // max(v, 0) is v only where v > 0 and min(., 255) the value only where
    // it is below 255: std::max(0.0, v) and std::min(255.0, .) exactly, NaN
    // included.
    const __m256d clamped = _mm256_min_pd(_mm256_max_pd(v, zero), white);
    _mm_storeu_ps(pixels + i, _mm256_cvtpd_ps(clamped));
  }
  return i;
}
