// The steerable filters' sums, four lanes of doubles a register. Only the
// functions marked for AVX2 and FMA use those instructions; the caller runs
// them when steerableSumsVectorReady().

#include "descriptors/steerableSums_avx2.h"

#include <immintrin.h>

#include "ImageContent/vectorPaths.h"

namespace {

// x87 control word: precision control (bits 8-9, 3 = 64-bit significand) and
// rounding control (bits 10-11, 0 = to nearest).
bool x87RoundsExtendedToNearest() {
  unsigned short word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return ((word >> 8) & 3) == 3 && ((word >> 10) & 3) == 0;
}

// MXCSR: rounding control (bits 13-14, 0 = to nearest), flush to zero (bit
// 15) and denormals are zero (bit 6).
bool sseRoundsToNearestWithSubnormals() {
  const unsigned csr = _mm_getcsr();
  return ((csr >> 13) & 3) == 0 && (csr & (1u << 15)) == 0 && (csr & (1u << 6)) == 0;
}

__attribute__((target("avx2,fma"))) inline __m256d absolute(__m256d x) {
  return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
}

// One step of four lanes: the new sums (floats held as doubles) in *next,
// the lanes taken as they stand in the returned mask.
__attribute__((target("avx2,fma"))) inline __m256d stepOfFour(__m256d value, __m256d weight,
                                                             __m256d sum, __m256d *next) {
  const __m256d y = _mm256_fmadd_pd(value, weight, sum);
  const __m256d nearest = _mm256_cvtps_pd(_mm256_cvtpd_ps(y));
  const __m256d r = absolute(_mm256_sub_pd(y, nearest));
  // 2^e of y's binade: the exponent bits alone (0 for zero and subnormals,
  // infinity for infinities and NaN).
  const __m256d binade =
      _mm256_and_pd(y, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7ff0000000000000LL)));
  const __m256d slack = _mm256_fmadd_pd(absolute(sum), _mm256_set1_pd(0x1p-62),
                                        _mm256_fmadd_pd(binade, _mm256_set1_pd(0x1p-51), r));
  const __m256d clear = _mm256_and_pd(
      _mm256_cmp_pd(slack, _mm256_mul_pd(binade, _mm256_set1_pd(0x1p-24)), _CMP_LT_OQ),
      _mm256_cmp_pd(binade, _mm256_set1_pd(0x1p-125), _CMP_GE_OQ));
  const __m256d zero = _mm256_setzero_pd();
  const __m256d bothZero =
      _mm256_and_pd(_mm256_cmp_pd(y, zero, _CMP_EQ_OQ), _mm256_cmp_pd(sum, zero, _CMP_EQ_OQ));
  *next = nearest;
  return _mm256_or_pd(clear, bothZero);
}

}  // namespace

bool steerableSumsVectorReady() {
  static const bool processorHasFma = __builtin_cpu_supports("fma");
  return processorHasFma && vectorPathsEnabled() && x87RoundsExtendedToNearest() &&
         sseRoundsToNearestWithSubnormals();
}

__attribute__((target("avx2,fma"))) long steerableSumsAvx2(const float *values,
                                                           const double *weights, int count,
                                                           float *sums) {
  long redone = 0;
  __m256d s[4];
  for (int g = 0; g < 4; ++g) s[g] = _mm256_cvtps_pd(_mm_loadu_ps(sums + 4 * g));
  for (int i = 0; i < count; ++i) {
    const __m256d v = _mm256_set1_pd((double)values[i]);
    const double *k = weights + (long)i * kSteerableLanes;
    __m256d next[4];
    const __m256d ok0 = stepOfFour(v, _mm256_loadu_pd(k), s[0], &next[0]);
    const __m256d ok1 = stepOfFour(v, _mm256_loadu_pd(k + 4), s[1], &next[1]);
    const __m256d ok2 = stepOfFour(v, _mm256_loadu_pd(k + 8), s[2], &next[2]);
    const __m256d ok3 = stepOfFour(v, _mm256_loadu_pd(k + 12), s[3], &next[3]);
    const __m256d all = _mm256_and_pd(_mm256_and_pd(ok0, ok1), _mm256_and_pd(ok2, ok3));
    if (__builtin_expect(_mm256_movemask_pd(all) != 0xf, 0)) {
      // Some lane is redone the extended way from its previous sum.
      const __m256d ok[4] = {ok0, ok1, ok2, ok3};
      for (int g = 0; g < 4; ++g) {
        const int mask = _mm256_movemask_pd(ok[g]);
        if (mask == 0xf) continue;
        float before[4], after[4];
        _mm_storeu_ps(before, _mm256_cvtpd_ps(s[g]));
        _mm_storeu_ps(after, _mm256_cvtpd_ps(next[g]));
        for (int l = 0; l < 4; ++l)
          if (!(mask & (1 << l))) {
            after[l] = extendedStep(before[l], values[i], k[4 * g + l]);
            ++redone;
          }
        next[g] = _mm256_cvtps_pd(_mm_loadu_ps(after));
      }
    }
    for (int g = 0; g < 4; ++g) s[g] = next[g];
  }
  for (int g = 0; g < 4; ++g) _mm_storeu_ps(sums + 4 * g, _mm256_cvtpd_ps(s[g]));
  return redone;
}
