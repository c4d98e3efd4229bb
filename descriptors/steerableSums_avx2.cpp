// The steerable filters' sums, four lanes of doubles a register. Only the
// functions marked for AVX2 and FMA use those instructions; the caller runs
// them when steerableSumsVectorReady().

#include "descriptors/steerableSums_avx2.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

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

// The check's constants, on the bit pattern of a step's double result y
// (see steerableSums_avx2.h): y plus half a float's last place and
// kMargin units of y's last place; the bits kept as the float nearest y; the
// bits tested (the exponent, and the bits of the margin's window).
const long long kMargin = 1LL << 15;
const long long kUp = (1LL << 28) + kMargin;
const long long kKept = ~((1LL << 29) - 1);
const long long kWindow = (1LL << 29) - 2 * kMargin;
const long long kExponent = 0x7ff0000000000000LL;

// The same test as the vector loop's for one lane: y's bits moved by kUp
// leave a bit of the window set, and their exponent lies above the floor's.
bool clearStep(double y, double floor) {
  unsigned long long bits, floorBits;
  std::memcpy(&bits, &y, sizeof bits);
  std::memcpy(&floorBits, &floor, sizeof floorBits);
  const unsigned long long moved = bits + kUp;
  return (moved & kWindow) != 0 && (moved & kExponent) > (floorBits & kExponent);
}

double keptBits(double y) {
  unsigned long long bits;
  std::memcpy(&bits, &y, sizeof bits);
  bits = (bits + kUp) & kKept;
  std::memcpy(&y, &bits, sizeof y);
  return y;
}

// The largest magnitude of `count` floats; false when one is not finite.
__attribute__((target("avx2"))) bool largestMagnitude(const float *values, int count,
                                                      float *largest) {
  const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  const __m256 finiteEnd = _mm256_set1_ps(INFINITY);
  __m256 most = _mm256_setzero_ps(), finite = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256 v = _mm256_and_ps(_mm256_loadu_ps(values + i), magnitude);
    finite = _mm256_and_ps(finite, _mm256_cmp_ps(v, finiteEnd, _CMP_LT_OQ));
    most = _mm256_max_ps(most, v);
  }
  float lanes[8];
  _mm256_storeu_ps(lanes, most);
  bool allFinite = _mm256_movemask_ps(finite) == 0xff;
  float m = 0.0f;
  for (int l = 0; l < 8; ++l) m = std::max(m, lanes[l]);
  for (; i < count; ++i) {
    const float v = std::fabs(values[i]);
    allFinite = allFinite && v < INFINITY;
    m = std::max(m, v);
  }
  *largest = m;
  return allFinite;
}

}  // namespace

bool steerableSumsVectorReady() {
  static const bool processorHasFma = __builtin_cpu_supports("fma");
  return processorHasFma && vectorPathsEnabled() && x87RoundsExtendedToNearest() &&
         sseRoundsToNearestWithSubnormals();
}

__attribute__((target("avx2,fma"))) long steerableSumsAvx2(const float *values,
                                                           const double *weights,
                                                           const double *largestWeights,
                                                           int count, float *sums) {
  // Every sum, pixel value and product far inside the float range: the
  // first sums and count times the largest product at most 2^100, so that
  // no sum of the call reaches 2^102. Otherwise the extended steps.
  float largestValue;
  bool bounded = count <= (1 << 20) && largestMagnitude(values, count, &largestValue) &&
                 largestValue <= 0x1p100f;
  for (int u = 0; u < kSteerableLanes && bounded; ++u)
    bounded = std::fabs(sums[u]) <= 0x1p100f && largestWeights[u] >= 0 &&
              (double)count * largestValue * largestWeights[u] <= 0x1p100;
  if (!bounded) {
    for (int i = 0; i < count; ++i)
      for (int u = 0; u < kSteerableLanes; ++u)
        sums[u] = extendedStep(sums[u], values[i], weights[(long)i * kSteerableLanes + u]);
    return (long)count * kSteerableLanes;
  }
  // Each lane's floor: half the least power of two a result must reach,
  // 2^(ilogb(P) - 25) for P the largest product, and at least 2^-126.
  alignas(32) double floors[kSteerableLanes];
  for (int g = 0; g < kSteerableLanes; g += 4) {
    const __m256d product = _mm256_mul_pd(_mm256_set1_pd(largestValue),
                                          _mm256_loadu_pd(largestWeights + g));
    const __m256i binade =
        _mm256_and_si256(_mm256_castpd_si256(product), _mm256_set1_epi64x(kExponent));
    const __m256d floor =
        _mm256_castsi256_pd(_mm256_sub_epi64(binade, _mm256_set1_epi64x(25LL << 52)));
    // A product below 2^-1022 gives a negative floor, which the maximum drops.
    _mm256_store_pd(floors + g, _mm256_max_pd(floor, _mm256_set1_pd(0x1p-126)));
  }
  const __m256i up = _mm256_set1_epi64x(kUp), kept = _mm256_set1_epi64x(kKept);
  const __m256i tested = _mm256_set1_epi64x(kExponent | kWindow);
  // The 16-bit words that hold the window (1) and the exponent (3).
  const __m256i testedWords = _mm256_set1_epi64x(0xffff0000ffff0000LL);
  const __m256i f0 = _mm256_castpd_si256(_mm256_load_pd(floors));
  const __m256i f1 = _mm256_castpd_si256(_mm256_load_pd(floors + 4));
  const __m256i f2 = _mm256_castpd_si256(_mm256_load_pd(floors + 8));
  const __m256i f3 = _mm256_castpd_si256(_mm256_load_pd(floors + 12));
  long redone = 0;
  // The four groups' sums stay in registers from pixel to pixel.
  __m256d s0 = _mm256_cvtps_pd(_mm_loadu_ps(sums));
  __m256d s1 = _mm256_cvtps_pd(_mm_loadu_ps(sums + 4));
  __m256d s2 = _mm256_cvtps_pd(_mm_loadu_ps(sums + 8));
  __m256d s3 = _mm256_cvtps_pd(_mm_loadu_ps(sums + 12));
  for (int i = 0; i < count; ++i) {
    const __m256d v = _mm256_set1_pd((double)values[i]);
    const double *k = weights + (long)i * kSteerableLanes;
    const __m256d y0 = _mm256_fmadd_pd(v, _mm256_loadu_pd(k), s0);
    const __m256d y1 = _mm256_fmadd_pd(v, _mm256_loadu_pd(k + 4), s1);
    const __m256d y2 = _mm256_fmadd_pd(v, _mm256_loadu_pd(k + 8), s2);
    const __m256d y3 = _mm256_fmadd_pd(v, _mm256_loadu_pd(k + 12), s3);
    const __m256i w0 = _mm256_add_epi64(_mm256_castpd_si256(y0), up);
    const __m256i w1 = _mm256_add_epi64(_mm256_castpd_si256(y1), up);
    const __m256i w2 = _mm256_add_epi64(_mm256_castpd_si256(y2), up);
    const __m256i w3 = _mm256_add_epi64(_mm256_castpd_si256(y3), up);
    // Per lane, the window's word is zero when y lies near a midpoint, and
    // the exponent's word, less the floor's with saturation, when y lies
    // below the floor; one zero word of the sixteen lanes sends the pixel
    // the slow way.
    const __m256i t0 = _mm256_subs_epu16(_mm256_and_si256(w0, tested), f0);
    const __m256i t1 = _mm256_subs_epu16(_mm256_and_si256(w1, tested), f1);
    const __m256i t2 = _mm256_subs_epu16(_mm256_and_si256(w2, tested), f2);
    const __m256i t3 = _mm256_subs_epu16(_mm256_and_si256(w3, tested), f3);
    const __m256i least = _mm256_min_epu16(_mm256_min_epu16(t0, t1), _mm256_min_epu16(t2, t3));
    __m256d n0 = _mm256_castsi256_pd(_mm256_and_si256(w0, kept));
    __m256d n1 = _mm256_castsi256_pd(_mm256_and_si256(w1, kept));
    __m256d n2 = _mm256_castsi256_pd(_mm256_and_si256(w2, kept));
    __m256d n3 = _mm256_castsi256_pd(_mm256_and_si256(w3, kept));
    if (__builtin_expect(
            !_mm256_testz_si256(_mm256_cmpeq_epi16(least, _mm256_setzero_si256()), testedWords),
            0)) {
      // Lane by lane: the clear ones as they stand, the others the extended
      // way from their previous sums.
      alignas(32) double before[kSteerableLanes], result[kSteerableLanes];
      _mm256_store_pd(before, s0);
      _mm256_store_pd(before + 4, s1);
      _mm256_store_pd(before + 8, s2);
      _mm256_store_pd(before + 12, s3);
      _mm256_store_pd(result, y0);
      _mm256_store_pd(result + 4, y1);
      _mm256_store_pd(result + 8, y2);
      _mm256_store_pd(result + 12, y3);
      for (int u = 0; u < kSteerableLanes; ++u) {
        if (clearStep(result[u], floors[u])) {
          result[u] = keptBits(result[u]);
        } else {
          result[u] = extendedStep((float)before[u], values[i], k[u]);
          ++redone;
        }
      }
      n0 = _mm256_load_pd(result);
      n1 = _mm256_load_pd(result + 4);
      n2 = _mm256_load_pd(result + 8);
      n3 = _mm256_load_pd(result + 12);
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
