#ifndef IMAGECONTENT_PIXELPAIRS_AVX2_H
#define IMAGECONTENT_PIXELPAIRS_AVX2_H

// Bilinear samplers read each position's pixel and its right neighbour,
// which are adjacent: one 64-bit load per position is cheaper than gathers.
#include <immintrin.h>

// The pixels at[k] + offset and at[k] + offset + 1 of four positions, as
// left, right pairs: positions 0 and 1 in `first`, 2 and 3 in `second`.
// Always inlined, also into loops that run unchecked under the sanitizers.
__attribute__((target("avx2"), always_inline)) inline void pixelPairs(const float *plane, const int *at,
                                                      int offset, __m128 &first, __m128 &second) {
  first = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), (const __m64 *)(plane + at[0] + offset)),
                       (const __m64 *)(plane + at[1] + offset));
  second = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), (const __m64 *)(plane + at[2] + offset)),
                        (const __m64 *)(plane + at[3] + offset));
}

#endif
