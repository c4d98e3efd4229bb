// The AVX2 orientation positions of the gradient histogram. Only functions
// marked for AVX2 live here; the caller runs them when vectorPathsEnabled()
// says so and the scalar loop otherwise.
#include "descriptors/gradientHistogram_avx2.h"

#include <immintrin.h>

#include <cmath>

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

namespace {

// The two bins of four cells: lanes 2j and 2j + 1 are pairs[j][0] and [1].
__attribute__((target("avx2"), always_inline)) inline __m256 loadPairs(float *const *pairs) {
  const __m128 low = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), (const __m64 *)pairs[0]),
                                  (const __m64 *)pairs[1]);
  const __m128 high = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), (const __m64 *)pairs[2]),
                                   (const __m64 *)pairs[3]);
  return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}

__attribute__((target("avx2"), always_inline)) inline void storePairs(float *const *pairs,
                                                                     __m256 v) {
  const __m128 low = _mm256_castps256_ps128(v), high = _mm256_extractf128_ps(v, 1);
  _mm_storel_pi((__m64 *)pairs[0], low);
  _mm_storeh_pi((__m64 *)pairs[1], low);
  _mm_storel_pi((__m64 *)pairs[2], high);
  _mm_storeh_pi((__m64 *)pairs[3], high);
}

}  // namespace

__attribute__((target("avx2"))) int spreadSamplesAvx2(float *hist, const float *weights,
                                                      const float *positions,
                                                      const float *rowFractions,
                                                      const float *colFractions,
                                                      const int *cellKeys,
                                                      const int *cellOffsets, int first,
                                                      int count, int oriBins) {
  // The pairs of cells outside the grid are summed here and dropped.
  alignas(32) float outside[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  float *pairs[4] = {outside, outside + 2, outside + 4, outside + 6};
  long run = -1;  // the cells and bin summed in sums, -1 for none
  __m256 sums = _mm256_setzero_ps();
  const __m256 one = _mm256_set1_ps(1.0f);
  int k = first;
  for (; k < count; ++k) {
    const float w = weights[k];
    if (w == 0.0f) continue;
    const float opos = positions[k];
    const int io = opos < 0.0f ? (int)(opos - 1.0f) : (int)opos;
    if (io < 0 || io + 1 >= oriBins) break;
    const long key = (long)cellKeys[k] * 64 + io;
    if (key != run) {
      if (run >= 0) storePairs(pairs, sums);
      const int *offsets = cellOffsets + 4 * (size_t)k;
      for (int j = 0; j < 4; ++j)
        pairs[j] = offsets[j] >= 0 ? hist + offsets[j] + io : outside + 2 * j;
      sums = loadPairs(pairs);
      run = key;
    }
    // Lanes: (r0, r0, r0, r0, r1, r1, r1, r1) (1 - fc, 1 - fc, fc, fc, ...)
    // (1 - fo, fo, ...), multiplied in the scalar step's order.
    const __m256 fr = _mm256_set1_ps(rowFractions[k]), fc = _mm256_set1_ps(colFractions[k]);
    const __m256 fo = _mm256_set1_ps(opos - (float)io);
    const __m256 rows = _mm256_blend_ps(_mm256_sub_ps(one, fr), fr, 0xF0);
    const __m256 cols = _mm256_blend_ps(_mm256_sub_ps(one, fc), fc, 0xCC);
    const __m256 bins = _mm256_blend_ps(_mm256_sub_ps(one, fo), fo, 0xAA);
    const __m256 shares =
        _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(w), rows), cols), bins);
    sums = _mm256_add_ps(sums, shares);
  }
  if (run >= 0) storePairs(pairs, sums);
  return k;
}

namespace {

template <bool kBlend>
__attribute__((target("avx2"), always_inline)) inline int spreadEightBins(
    float *hist, const float *weights, const float *positions, const float *rowFractions,
    const float *colFractions, const int *cellKeys, const int *cellOffsets, int first,
    int count) {
  // The cells outside the grid are summed here and dropped.
  alignas(32) float outside[4][8] = {};
  // The four cells held in registers (named, so that they stay there).
  float *cell0 = outside[0], *cell1 = outside[1], *cell2 = outside[2], *cell3 = outside[3];
  __m256 sum0 = _mm256_setzero_ps(), sum1 = sum0, sum2 = sum0, sum3 = sum0;
  int run = -1;  // the cells held, -1 for none
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256 zero = _mm256_setzero_ps();
  int k = first;
  for (; k < count; ++k) {
    const float w = weights[k];
    if (w == 0.0f) continue;
    const float opos = positions[k];
    const int io = opos < 0.0f ? (int)(opos - 1.0f) : (int)opos;
    if (io < 0 || io > 7) break;
    const int key = cellKeys[k];
    if (key != run) {
      if (run >= 0) {
        _mm256_storeu_ps(cell0, sum0);
        _mm256_storeu_ps(cell1, sum1);
        _mm256_storeu_ps(cell2, sum2);
        _mm256_storeu_ps(cell3, sum3);
      }
      const int *offsets = cellOffsets + 4 * (size_t)k;
      cell0 = offsets[0] >= 0 ? hist + offsets[0] : outside[0];
      cell1 = offsets[1] >= 0 ? hist + offsets[1] : outside[1];
      cell2 = offsets[2] >= 0 ? hist + offsets[2] : outside[2];
      cell3 = offsets[3] >= 0 ? hist + offsets[3] : outside[3];
      sum0 = _mm256_loadu_ps(cell0);
      sum1 = _mm256_loadu_ps(cell1);
      sum2 = _mm256_loadu_ps(cell2);
      sum3 = _mm256_loadu_ps(cell3);
      run = key;
    }
    // The scalar step's products in its order; the shares of bin io and
    // bin io + 1 (bin 0 after bin 7) are added to those lanes only.
    const float fr = rowFractions[k], fc = colFractions[k], fo = opos - (float)io;
    const float r0 = w * (1.0f - fr), r1 = w * fr;
    const __m256i atBin = _mm256_cmpeq_epi32(lanes, _mm256_set1_epi32(io));
    const __m256i atNext = _mm256_cmpeq_epi32(lanes, _mm256_set1_epi32((io + 1) & 7));
    const __m256 touched = _mm256_castsi256_ps(_mm256_or_si256(atBin, atNext));
    const __m256 factors = _mm256_blendv_ps(
        _mm256_blendv_ps(zero, _mm256_set1_ps(1.0f - fo), _mm256_castsi256_ps(atBin)),
        _mm256_set1_ps(fo), _mm256_castsi256_ps(atNext));
    const __m256 share0 = _mm256_mul_ps(_mm256_set1_ps(r0 * (1.0f - fc)), factors);
    const __m256 share1 = _mm256_mul_ps(_mm256_set1_ps(r0 * fc), factors);
    const __m256 share2 = _mm256_mul_ps(_mm256_set1_ps(r1 * (1.0f - fc)), factors);
    const __m256 share3 = _mm256_mul_ps(_mm256_set1_ps(r1 * fc), factors);
    if (kBlend) {
      sum0 = _mm256_blendv_ps(sum0, _mm256_add_ps(sum0, share0), touched);
      sum1 = _mm256_blendv_ps(sum1, _mm256_add_ps(sum1, share1), touched);
      sum2 = _mm256_blendv_ps(sum2, _mm256_add_ps(sum2, share2), touched);
      sum3 = _mm256_blendv_ps(sum3, _mm256_add_ps(sum3, share3), touched);
    } else {
      // The other lanes add a zero, which leaves any value but -0 as it is.
      sum0 = _mm256_add_ps(sum0, share0);
      sum1 = _mm256_add_ps(sum1, share1);
      sum2 = _mm256_add_ps(sum2, share2);
      sum3 = _mm256_add_ps(sum3, share3);
    }
  }
  if (run >= 0) {
    _mm256_storeu_ps(cell0, sum0);
    _mm256_storeu_ps(cell1, sum1);
    _mm256_storeu_ps(cell2, sum2);
    _mm256_storeu_ps(cell3, sum3);
  }
  return k;
}

}  // namespace

__attribute__((target("avx2"))) int spreadSamplesEightBinsAvx2(
    float *hist, int histLength, const float *weights, const float *positions,
    const float *rowFractions, const float *colFractions, const int *cellKeys,
    const int *cellOffsets, int first, int count) {
  // A sum of floats is -0 only when both terms are: from a histogram without
  // -0 (and without NaN, whose bits an addition may change) every sum keeps
  // out of -0 and adding a zero changes no bin.
  bool plain = true;
  for (int i = 0; i < histLength && plain; ++i) {
    const float v = hist[i];
    plain = v == v && !(v == 0.0f && std::signbit(v));
  }
  if (plain)
    return spreadEightBins<false>(hist, weights, positions, rowFractions, colFractions, cellKeys,
                                  cellOffsets, first, count);
  return spreadEightBins<true>(hist, weights, positions, rowFractions, colFractions, cellKeys,
                               cellOffsets, first, count);
}
