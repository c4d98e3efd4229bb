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

// One step of four lanes, and what the check needs.
struct FourSteps {
  __m256d y;        // fma(value, weight, sum)
  __m256d nearest;  // the float nearest y, as a double (see below)
  __m256d slack;    // below zero where y is clear of every float midpoint
  __m256d binade;   // 2^e of y's binade
};

__attribute__((target("avx2,fma"))) inline FourSteps stepOfFour(__m256d value, __m256d weight,
                                                               __m256d sum) {
  FourSteps step;
  step.y = _mm256_fmadd_pd(value, weight, sum);
  // y rounded to a float's 24 bits on its bit pattern: half a float's last
  // place added to the magnitude, the 29 bits below it cleared. A tie goes
  // away from zero, which the check never lets through; out of the checked
  // range the result is not used. Shorter than converting to float and
  // back, and on every sum's chain of dependent steps.
  const __m256i roundBit = _mm256_set1_epi64x(1LL << 28);
  const __m256i keptBits = _mm256_set1_epi64x(~((1LL << 29) - 1));
  step.nearest = _mm256_castsi256_pd(
      _mm256_and_si256(_mm256_add_epi64(_mm256_castpd_si256(step.y), roundBit), keptBits));
  const __m256d r = absolute(_mm256_sub_pd(step.y, step.nearest));
  // The exponent bits alone: 0 for zero and subnormals, infinity for
  // infinities and NaN.
  step.binade =
      _mm256_and_pd(step.y, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7ff0000000000000LL)));
  // |r| + 2^-51 2^e + 2^-62 |s| - 2^-24 2^e.
  step.slack = _mm256_fmadd_pd(absolute(sum), _mm256_set1_pd(0x1p-62),
                               _mm256_fmadd_pd(step.binade, _mm256_set1_pd(0x1p-51 - 0x1p-24), r));
  return step;
}

__attribute__((target("avx2,fma"))) inline __m256d inRange(__m256d low, __m256d high) {
  return _mm256_and_pd(_mm256_cmp_pd(low, _mm256_set1_pd(0x1p-125), _CMP_GE_OQ),
                       _mm256_cmp_pd(high, _mm256_set1_pd(0x1p126), _CMP_LE_OQ));
}

// The lanes of a step taken as they stand: clear of the midpoints and in
// range, or y and s both zero (their bits together a zero).
__attribute__((target("avx2,fma"))) inline int takenLanes(const FourSteps &step, __m256d sum) {
  const __m256d clear =
      _mm256_and_pd(_mm256_cmp_pd(step.slack, _mm256_setzero_pd(), _CMP_LT_OQ),
                    inRange(step.binade, step.binade));
  const __m256d bothZero =
      _mm256_cmp_pd(_mm256_or_pd(step.y, sum), _mm256_setzero_pd(), _CMP_EQ_OQ);
  return _mm256_movemask_pd(_mm256_or_pd(clear, bothZero));
}

// The lanes of one group of four that the quick test did not take, redone
// the extended way from their previous sums; returns how many.
__attribute__((target("avx2,fma"), noinline)) int redoLanes(__m256d value, const double *weights,
                                                           float pixel, __m256d sum,
                                                           __m256d *next) {
  const FourSteps step = stepOfFour(value, _mm256_loadu_pd(weights), sum);
  const int mask = takenLanes(step, sum);
  if (mask == 0xf) return 0;
  float before[4], after[4];
  _mm_storeu_ps(before, _mm256_cvtpd_ps(sum));
  _mm_storeu_ps(after, _mm256_cvtpd_ps(*next));
  int redone = 0;
  for (int l = 0; l < 4; ++l)
    if (!(mask & (1 << l))) {
      after[l] = extendedStep(before[l], pixel, weights[l]);
      ++redone;
    }
  *next = _mm256_cvtps_pd(_mm_loadu_ps(after));
  return redone;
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
  // The four groups' sums stay in registers from pixel to pixel.
  __m256d s0 = _mm256_cvtps_pd(_mm_loadu_ps(sums));
  __m256d s1 = _mm256_cvtps_pd(_mm_loadu_ps(sums + 4));
  __m256d s2 = _mm256_cvtps_pd(_mm_loadu_ps(sums + 8));
  __m256d s3 = _mm256_cvtps_pd(_mm_loadu_ps(sums + 12));
  for (int i = 0; i < count; ++i) {
    const __m256d v = _mm256_set1_pd((double)values[i]);
    const double *k = weights + (long)i * kSteerableLanes;
    const FourSteps a = stepOfFour(v, _mm256_loadu_pd(k), s0);
    const FourSteps b = stepOfFour(v, _mm256_loadu_pd(k + 4), s1);
    const FourSteps c = stepOfFour(v, _mm256_loadu_pd(k + 8), s2);
    const FourSteps d = stepOfFour(v, _mm256_loadu_pd(k + 12), s3);
    // All sixteen lanes at once: the largest slack, the smallest and the
    // largest binade (never NaN).
    const __m256d slack =
        _mm256_max_pd(_mm256_max_pd(a.slack, b.slack), _mm256_max_pd(c.slack, d.slack));
    const __m256d low =
        _mm256_min_pd(_mm256_min_pd(a.binade, b.binade), _mm256_min_pd(c.binade, d.binade));
    const __m256d high =
        _mm256_max_pd(_mm256_max_pd(a.binade, b.binade), _mm256_max_pd(c.binade, d.binade));
    const __m256d all =
        _mm256_and_pd(_mm256_cmp_pd(slack, _mm256_setzero_pd(), _CMP_LT_OQ), inRange(low, high));
    __m256d n0 = a.nearest, n1 = b.nearest, n2 = c.nearest, n3 = d.nearest;
    if (__builtin_expect(_mm256_movemask_pd(all) != 0xf, 0)) {
      // Lane by lane.
      redone += redoLanes(v, k, values[i], s0, &n0);
      redone += redoLanes(v, k + 4, values[i], s1, &n1);
      redone += redoLanes(v, k + 8, values[i], s2, &n2);
      redone += redoLanes(v, k + 12, values[i], s3, &n3);
    }
    s0 = n0;
    s1 = n1;
    s2 = n2;
    s3 = n3;
  }
  _mm_storeu_ps(sums, _mm256_cvtpd_ps(s0));
  _mm_storeu_ps(sums + 4, _mm256_cvtpd_ps(s1));
  _mm_storeu_ps(sums + 8, _mm256_cvtpd_ps(s2));
  _mm_storeu_ps(sums + 12, _mm256_cvtpd_ps(s3));
  return redone;
}
