// The AVX2 loops of the fixed-kernel filters (see fixed_kernels_avx2.h). The
// tap count is a template parameter so that the sums are unrolled.
#include "gauss_iir/fixed_kernels_avx2.h"

#include <immintrin.h>

namespace {

template <int N>
__attribute__((target("avx2"))) int interiorOfLine(const float *line, float *out, int begin,
                                                   int end, const int *offsets,
                                                   const double *weights) {
  __m256d w[N];
  for (int t = 0; t < N; t++) w[t] = _mm256_set1_pd(weights[t]);
  int j = begin;
  for (; j + 4 <= end; j += 4) {
    __m256d sum = _mm256_mul_pd(w[0], _mm256_cvtps_pd(_mm_loadu_ps(line + j + offsets[0])));
    for (int t = 1; t < N; t++)
      sum = _mm256_add_pd(sum,
                          _mm256_mul_pd(w[t], _mm256_cvtps_pd(_mm_loadu_ps(line + j + offsets[t]))));
    _mm_storeu_ps(out + j, _mm256_cvtpd_ps(sum));
  }
  return j;
}

template <int N>
__attribute__((target("avx2"))) int weightedRows(const float *const *rows, const double *weights,
                                                 float *out, int w) {
  __m256d wt[N];
  for (int t = 0; t < N; t++) wt[t] = _mm256_set1_pd(weights[t]);
  int x = 0;
  for (; x + 4 <= w; x += 4) {
    __m256d sum = _mm256_mul_pd(wt[0], _mm256_cvtps_pd(_mm_loadu_ps(rows[0] + x)));
    for (int t = 1; t < N; t++)
      sum = _mm256_add_pd(sum, _mm256_mul_pd(wt[t], _mm256_cvtps_pd(_mm_loadu_ps(rows[t] + x))));
    _mm_storeu_ps(out + x, _mm256_cvtpd_ps(sum));
  }
  return x;
}

}  // namespace

__attribute__((target("avx2"))) int interiorOfLineAvx2(const float *line, float *out, int begin,
                                                       int end, const int *offsets,
                                                       const double *weights, int count) {
  switch (count) {
    case 1: return interiorOfLine<1>(line, out, begin, end, offsets, weights);
    case 2: return interiorOfLine<2>(line, out, begin, end, offsets, weights);
    case 3: return interiorOfLine<3>(line, out, begin, end, offsets, weights);
    case 4: return interiorOfLine<4>(line, out, begin, end, offsets, weights);
    case 5: return interiorOfLine<5>(line, out, begin, end, offsets, weights);
    case 6: return interiorOfLine<6>(line, out, begin, end, offsets, weights);
    case 7: return interiorOfLine<7>(line, out, begin, end, offsets, weights);
    case 8: return interiorOfLine<8>(line, out, begin, end, offsets, weights);
    case 9: return interiorOfLine<9>(line, out, begin, end, offsets, weights);
    default: return begin;
  }
}

__attribute__((target("avx2"))) int weightedRowsAvx2(const float *const *rows,
                                                     const double *weights, int count, float *out,
                                                     int w) {
  switch (count) {
    case 1: return weightedRows<1>(rows, weights, out, w);
    case 2: return weightedRows<2>(rows, weights, out, w);
    case 3: return weightedRows<3>(rows, weights, out, w);
    case 4: return weightedRows<4>(rows, weights, out, w);
    case 5: return weightedRows<5>(rows, weights, out, w);
    case 6: return weightedRows<6>(rows, weights, out, w);
    case 7: return weightedRows<7>(rows, weights, out, w);
    case 8: return weightedRows<8>(rows, weights, out, w);
    case 9: return weightedRows<9>(rows, weights, out, w);
    default: return 0;
  }
}
