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

__attribute__((target("avx2"))) bool exactMaskedSumAvx2(float *const *pixels,
                                                       float *const *mask, int h, int w,
                                                       double &sum, long &count) {
  const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i magnitudeBits = _mm256_set1_epi32(0x7fffffff), zeroI = _mm256_setzero_si256();
  const __m256i topExponent = _mm256_set1_epi32(255);
  const __m256 zero = _mm256_setzero_ps();
  __m256d low = _mm256_setzero_pd(), high = _mm256_setzero_pd();
  __m256i minExponent = topExponent, maxExponent = zeroI, bad = zeroI, inside = zeroI;
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c += 8) {
      // Lanes past the row's end read nothing and count as outside the mask.
      const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(w - c), laneIndex);
      const __m256 v = _mm256_maskload_ps(pixels[r] + c, lanes);
      const __m256 m = _mm256_maskload_ps(mask[r] + c, lanes);
      const __m256 in = _mm256_cmp_ps(m, zero, _CMP_GT_OQ);
      const __m256 kept = _mm256_and_ps(v, in);
      const __m256i bits = _mm256_and_si256(_mm256_castps_si256(kept), magnitudeBits);
      const __m256i nonZero = _mm256_cmpgt_epi32(bits, zeroI);
      const __m256i exponent = _mm256_srli_epi32(bits, 23);
      // Subnormal (exponent 0 but not zero), infinite or NaN (exponent 255).
      bad = _mm256_or_si256(bad, _mm256_and_si256(nonZero, _mm256_or_si256(
                                                               _mm256_cmpeq_epi32(exponent, zeroI),
                                                               _mm256_cmpeq_epi32(exponent, topExponent))));
      minExponent = _mm256_min_epi32(minExponent, _mm256_blendv_epi8(topExponent, exponent, nonZero));
      maxExponent = _mm256_max_epi32(maxExponent, _mm256_and_si256(exponent, nonZero));
      inside = _mm256_sub_epi32(inside, _mm256_castps_si256(in));
      low = _mm256_add_pd(low, _mm256_cvtps_pd(_mm256_castps256_ps128(kept)));
      high = _mm256_add_pd(high, _mm256_cvtps_pd(_mm256_extractf128_ps(kept, 1)));
    }
  }
  if (!_mm256_testz_si256(bad, bad)) return false;
  alignas(32) int lo[8], hi[8], n[8];
  _mm256_store_si256((__m256i *)lo, minExponent);
  _mm256_store_si256((__m256i *)hi, maxExponent);
  _mm256_store_si256((__m256i *)n, inside);
  int smallest = 255, largest = 0;
  long total = 0;
  for (int l = 0; l < 8; l++) {
    smallest = lo[l] < smallest ? lo[l] : smallest;
    largest = hi[l] > largest ? hi[l] : largest;
    total += n[l];
  }
  // Values below 2^(largest + 1) (as exponents go), multiples of
  // 2^(smallest - 23); total of them stay below 2^53 such units when
  // 2^bits >= total and bits + largest + 1 <= 53 + smallest - 23.
  int bits = 0;
  while ((1L << bits) < total) bits++;
  if (largest >= smallest && bits + largest - smallest > 29) return false;
  alignas(32) double parts[4];
  _mm256_store_pd(parts, _mm256_add_pd(low, high));
  sum = (parts[0] + parts[1]) + (parts[2] + parts[3]);
  count = total;
  return true;
}
