// The AVX2 row of vozirozov's clamped affine warp (interpolateClamped).
#include "imageAdditions_avx2.h"

#include <immintrin.h>

#include "ImageContent/pixelPairs_avx2.h"

namespace {

// The pixels at[k] + offset (`left`) and at[k] + offset + 1 (`right`) of the
// eight lanes.
__attribute__((target("avx2"))) inline void pixelPairsOfEight(const float *plane, const int *at,
                                                             int offset, __m256 &left,
                                                             __m256 &right) {
  __m128 lanes01, lanes23, lanes45, lanes67;
  pixelPairs(plane, at, offset, lanes01, lanes23);
  pixelPairs(plane, at + 4, offset, lanes45, lanes67);
  const __m256 low = _mm256_set_m128(lanes45, lanes01);
  const __m256 high = _mm256_set_m128(lanes67, lanes23);
  left = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
  right = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
}

}  // namespace

// One output row, eight pixels per step with AVX2 while all eight positions
// lie inside; each lane does the float operations of sampleClamped in the
// same order, so the values are the same bit for bit. colU and colV hold
// whole groups of eight, padded past `width` with inside positions (the
// last one repeated). Returns the first column not done (the caller samples
// the next eight, border lanes included, and calls again for the rest).
__attribute__((target("avx2"))) int sampleClampedRowAvx2(const float *plane, int stride,
                                                         const float *colU, const float *colV,
                                                         float rowU, float rowV, float F,
                                                         float G, float *out, int width) {
  const __m256 vRowU = _mm256_set1_ps(rowU), vRowV = _mm256_set1_ps(rowV);
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  const __m256 vF = _mm256_set1_ps(F), vG = _mm256_set1_ps(G);
  const __m256i vStride = _mm256_set1_epi32(stride);
  alignas(32) int at[8];
  int col = 0;
  for (; col < width; col += 8) {
    const __m256 u = _mm256_add_ps(_mm256_loadu_ps(colU + col), vRowU);
    const __m256 v = _mm256_add_ps(_mm256_loadu_ps(colV + col), vRowV);
    const __m256 inside = _mm256_and_ps(
        _mm256_and_ps(_mm256_cmp_ps(u, zero, _CMP_GE_OQ), _mm256_cmp_ps(u, vF, _CMP_LT_OQ)),
        _mm256_and_ps(_mm256_cmp_ps(v, zero, _CMP_GE_OQ), _mm256_cmp_ps(v, vG, _CMP_LT_OQ)));
    if (_mm256_movemask_ps(inside) != 0xff) break;
    const __m256i c = _mm256_cvttps_epi32(u), r = _mm256_cvttps_epi32(v);
    const __m256 du = _mm256_sub_ps(u, _mm256_cvtepi32_ps(c));
    const __m256 dv = _mm256_sub_ps(v, _mm256_cvtepi32_ps(r));
    _mm256_store_si256((__m256i *)at, _mm256_add_epi32(_mm256_mullo_epi32(r, vStride), c));
    __m256 p00, p01, p10, p11;
    pixelPairsOfEight(plane, at, 0, p00, p01);
    pixelPairsOfEight(plane, at, stride, p10, p11);
    const __m256 eu = _mm256_sub_ps(one, du), ev = _mm256_sub_ps(one, dv);
    const __m256 top = _mm256_add_ps(_mm256_mul_ps(eu, p00), _mm256_mul_ps(du, p01));
    const __m256 bottom = _mm256_add_ps(_mm256_mul_ps(eu, p10), _mm256_mul_ps(du, p11));
    const __m256 value = _mm256_add_ps(_mm256_mul_ps(ev, top), _mm256_mul_ps(dv, bottom));
    if (col + 8 <= width) {
      _mm256_storeu_ps(out + col, value);
    } else {
      // The row's last, partial group: its padding lanes repeat the last
      // position and are not stored.
      const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
      _mm256_maskstore_ps(out + col, _mm256_cmpgt_epi32(_mm256_set1_epi32(width - col), lane),
                          value);
      return width;
    }
  }
  return col;
}
