// The AVX2 steps of GradOriImagesUnderMask (see maskedGradients_avx2.h).
#include "features/maskedGradients_avx2.h"

#include <immintrin.h>

__attribute__((target("avx2"))) bool centralDifferencesAvx2(const float *above, const float *row,
                                                            const float *below, float *gx,
                                                            float *gy, int w) {
  if (w < 10) return false;
  // Columns 1 .. w - 2 in steps of eight; the last step ends at column w - 2,
  // writing the columns it shares with the step before again, to the same
  // values.
  const int last = w - 9;
  for (int c = 1; c < w - 1; c += 8) {
    const int at = c < last ? c : last;
    _mm256_storeu_ps(gx + at,
                     _mm256_sub_ps(_mm256_loadu_ps(row + at + 1), _mm256_loadu_ps(row + at - 1)));
    _mm256_storeu_ps(gy + at, _mm256_sub_ps(_mm256_loadu_ps(below + at), _mm256_loadu_ps(above + at)));
  }
  return true;
}

__attribute__((target("avx2"))) bool keepUnderMaskAvx2(float *ori, const float *mask, int first,
                                                       int end) {
  if (end - first < 8) return false;
  // The last step ends at `end`: a column masked twice keeps its value or
  // stays 0. A NaN mask value is not above 0, as in the scalar test.
  const int last = end - 8;
  const __m256 zero = _mm256_setzero_ps();
  for (int c = first; c < end; c += 8) {
    const int at = c < last ? c : last;
    const __m256 keep = _mm256_cmp_ps(_mm256_loadu_ps(mask + at), zero, _CMP_GT_OQ);
    _mm256_storeu_ps(ori + at, _mm256_and_ps(_mm256_loadu_ps(ori + at), keep));
  }
  return true;
}
