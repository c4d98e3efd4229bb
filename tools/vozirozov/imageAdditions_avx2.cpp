// The AVX2 row of vozirozov's clamped affine warp (interpolateClamped).
#include "imageAdditions_avx2.h"

#include <immintrin.h>

// One output row, eight pixels per step with AVX2 while all eight positions
// lie inside; each lane does the float operations of sampleClamped in the
// same order, so the values are the same bit for bit. Returns the first
// column not done (the caller finishes the row, border lanes included).
__attribute__((target("avx2"))) int sampleClampedRowAvx2(const float *plane, int stride,
                                                         const float *colU, const float *colV,
                                                         float rowU, float rowV, float F,
                                                         float G, float *out, int width) {
  const __m256 vRowU = _mm256_set1_ps(rowU), vRowV = _mm256_set1_ps(rowV);
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  const __m256 vF = _mm256_set1_ps(F), vG = _mm256_set1_ps(G);
  const __m256i vStride = _mm256_set1_epi32(stride), vOne = _mm256_set1_epi32(1);
  int col = 0;
  for (; col + 8 <= width; col += 8) {
    const __m256 u = _mm256_add_ps(_mm256_loadu_ps(colU + col), vRowU);
    const __m256 v = _mm256_add_ps(_mm256_loadu_ps(colV + col), vRowV);
    const __m256 inside = _mm256_and_ps(
        _mm256_and_ps(_mm256_cmp_ps(u, zero, _CMP_GE_OQ), _mm256_cmp_ps(u, vF, _CMP_LT_OQ)),
        _mm256_and_ps(_mm256_cmp_ps(v, zero, _CMP_GE_OQ), _mm256_cmp_ps(v, vG, _CMP_LT_OQ)));
    if (_mm256_movemask_ps(inside) != 0xff) break;
    const __m256i c = _mm256_cvttps_epi32(u), r = _mm256_cvttps_epi32(v);
    const __m256 du = _mm256_sub_ps(u, _mm256_cvtepi32_ps(c));
    const __m256 dv = _mm256_sub_ps(v, _mm256_cvtepi32_ps(r));
    const __m256i i00 = _mm256_add_epi32(_mm256_mullo_epi32(r, vStride), c);
    const __m256i i01 = _mm256_add_epi32(i00, vOne);
    const __m256i i10 = _mm256_add_epi32(i00, vStride);
    const __m256i i11 = _mm256_add_epi32(i10, vOne);
    const __m256 p00 = _mm256_i32gather_ps(plane, i00, 4);
    const __m256 p01 = _mm256_i32gather_ps(plane, i01, 4);
    const __m256 p10 = _mm256_i32gather_ps(plane, i10, 4);
    const __m256 p11 = _mm256_i32gather_ps(plane, i11, 4);
    const __m256 eu = _mm256_sub_ps(one, du), ev = _mm256_sub_ps(one, dv);
    const __m256 top = _mm256_add_ps(_mm256_mul_ps(eu, p00), _mm256_mul_ps(du, p01));
    const __m256 bottom = _mm256_add_ps(_mm256_mul_ps(eu, p10), _mm256_mul_ps(du, p11));
    _mm256_storeu_ps(out + col,
                     _mm256_add_ps(_mm256_mul_ps(ev, top), _mm256_mul_ps(dv, bottom)));
  }
  return col;
}
