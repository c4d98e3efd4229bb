// The AVX2 loops of the fixed-kernel filters (see fixed_kernels_avx2.h). The
// tap count is a template parameter so that the sums are unrolled.
#include "gauss_iir/fixed_kernels_avx2.h"

#include <immintrin.h>

#include <algorithm>

#include "ImageContent/checkedRows.h"

namespace {

// The two row loops below are unchecked under AddressSanitizer: their
// dispatchers check the extent each reads and writes once (checkedRows.h).
template <int N>
__attribute__((target("avx2"))) UNCHECKED_ROW_LOOP int interiorOfLine(const float *line, float *out,
                                                                      int begin, int end,
                                                                      const int *offsets,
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
__attribute__((target("avx2"))) UNCHECKED_ROW_LOOP int weightedRows(const float *const *rows,
                                                                    const double *weights,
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

// A pass over a small plane, V vectors of four per row: all V sums of a row
// advance together through its taps. Unchecked under AddressSanitizer:
// smallPlanePassAvx2 checks the planes and the taps once, and its caller
// passes only taps that read rows of the plane.
template <int V>
__attribute__((target("avx2"))) UNCHECKED_ROW_LOOP void smallPlanePass(const float *in, float *out,
                                                                        int rows,
                                                                        const PlaneRowTaps *taps) {
  const int stride = 4 * V;
  // The input in double once (the rows are as many as the output's), rather
  // than at every tap that reads it.
  __m256d wide[32 * V];
  for (int r = 0; r < rows; r++)
    for (int v = 0; v < V; v++)
      wide[r * V + v] = _mm256_cvtps_pd(_mm_loadu_ps(in + (size_t)r * stride + 4 * v));
  for (int j = 0; j < rows; j++) {
    const PlaneRowTaps &t = taps[j];
    __m256d sum[V];
    int k = 0;
    if (!t.fromZero && t.count > 0) {
      const __m256d w = _mm256_set1_pd(t.weight[0]);
      const __m256d *row = wide + t.index[0] * V;
      for (int v = 0; v < V; v++) sum[v] = _mm256_mul_pd(w, row[v]);
      k = 1;
    } else {
      for (int v = 0; v < V; v++) sum[v] = _mm256_setzero_pd();
    }
    for (; k < t.count; k++) {
      const __m256d w = _mm256_set1_pd(t.weight[k]);
      const __m256d *row = wide + t.index[k] * V;
      for (int v = 0; v < V; v++) sum[v] = _mm256_add_pd(sum[v], _mm256_mul_pd(w, row[v]));
    }
    float *o = out + (size_t)j * stride;
    for (int v = 0; v < V; v++) _mm_storeu_ps(o + 4 * v, _mm256_cvtpd_ps(sum[v]));
  }
}

}  // namespace

__attribute__((target("avx2"))) void smallPlanePassAvx2(const float *in, float *out, int vectors,
                                                       int rows, const PlaneRowTaps *taps) {
  const size_t bytes = (size_t)rows * 4 * vectors * sizeof(float);
  requireAddressable(in, bytes);
  requireAddressable(out, bytes);
  requireAddressable(taps, (size_t)rows * sizeof(PlaneRowTaps));
  switch (vectors) {
    case 1: return smallPlanePass<1>(in, out, rows, taps);
    case 2: return smallPlanePass<2>(in, out, rows, taps);
    case 3: return smallPlanePass<3>(in, out, rows, taps);
    case 4: return smallPlanePass<4>(in, out, rows, taps);
    case 5: return smallPlanePass<5>(in, out, rows, taps);
    case 6: return smallPlanePass<6>(in, out, rows, taps);
    case 7: return smallPlanePass<7>(in, out, rows, taps);
    case 8: return smallPlanePass<8>(in, out, rows, taps);
  }
}

__attribute__((target("avx2"))) int interiorOfLineAvx2(const float *line, float *out, int begin,
                                                       int end, const int *offsets,
                                                       const double *weights, int count) {
  // What the loop touches: the groups of four from begin, each reading the
  // line at every tap's offset from it.
  const int done = end - begin >= 4 ? begin + (end - begin) / 4 * 4 : begin;
  if (done > begin && count >= 1 && count <= 9) {
    requireAddressable(offsets, (size_t)count * sizeof(int));
    requireAddressable(weights, (size_t)count * sizeof(double));
    int lowest = offsets[0], highest = offsets[0];
    for (int t = 1; t < count; t++) {
      lowest = std::min(lowest, offsets[t]);
      highest = std::max(highest, offsets[t]);
    }
    requireAddressable(line + begin + lowest, (size_t)(done - begin + highest - lowest) * sizeof(float));
    requireAddressable(out + begin, (size_t)(done - begin) * sizeof(float));
  }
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
  const int done = w / 4 * 4;
  if (done > 0 && count >= 1 && count <= 9) {
    requireAddressable(rows, (size_t)count * sizeof(const float *));
    requireAddressable(weights, (size_t)count * sizeof(double));
    for (int t = 0; t < count; t++) requireAddressable(rows[t], (size_t)done * sizeof(float));
    requireAddressable(out, (size_t)done * sizeof(float));
  }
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

namespace {

// The loop of transposeBlocksAvx2, unchecked under AddressSanitizer: its
// caller checks both planes once (checkedRows.h).
__attribute__((target("avx2"))) UNCHECKED_ROW_LOOP void transposeBlocks(const float *from,
                                                                        int rows, int cols,
                                                                        float *to, int toStride) {
  for (int y = 0; y < rows; y += 4)
    for (int x = 0; x < cols; x += 4) {
      const float *in = from + (size_t)y * cols + x;
      __m128 r0 = _mm_loadu_ps(in), r1 = _mm_loadu_ps(in + cols);
      __m128 r2 = _mm_loadu_ps(in + 2 * cols), r3 = _mm_loadu_ps(in + 3 * cols);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      float *out = to + (size_t)x * toStride + y;
      _mm_storeu_ps(out, r0);
      _mm_storeu_ps(out + toStride, r1);
      _mm_storeu_ps(out + 2 * toStride, r2);
      _mm_storeu_ps(out + 3 * toStride, r3);
    }
}

}  // namespace

__attribute__((target("avx2"))) void transposeBlocksAvx2(const float *from, int rows, int cols,
                                                        float *to, int toStride) {
  if (rows <= 0 || cols <= 0) return;
  // The blocks' extent, also where a side is not a multiple of four.
  const size_t blockRows = ((size_t)rows + 3) & ~(size_t)3;
  const size_t blockCols = ((size_t)cols + 3) & ~(size_t)3;
  requireAddressable(from, ((blockRows - 1) * cols + blockCols) * sizeof(float));
  requireAddressable(to, ((blockCols - 1) * toStride + blockRows) * sizeof(float));
  transposeBlocks(from, rows, cols, to, toStride);
}

namespace {

// The rows of productQuadsAvx2, unchecked under AddressSanitizer: its caller
// checks the planes and the quadruples once (checkedRows.h).
__attribute__((target("avx2"))) UNCHECKED_ROW_LOOP void productQuadRows(const float *dx,
                                                                        const float *dy, int stride,
                                                                        int h, int w, float *quads) {
  const __m256 zero = _mm256_setzero_ps();
  for (int y = 0; y < h; y++) {
    const float *ix = dx + (size_t)y * stride, *iy = dy + (size_t)y * stride;
    float *row = quads + (size_t)y * w * 4;
    // Eight pixels a step; the last step ends at the row's end, writing the
    // pixels it shares with the step before again, to the same values.
    for (int x = 0; x < w; x += 8) {
      const int at = x + 8 <= w ? x : w - 8;
      const __m256 gx = _mm256_loadu_ps(ix + at), gy = _mm256_loadu_ps(iy + at);
      const __m256 xx = _mm256_mul_ps(gx, gx), xy = _mm256_mul_ps(gx, gy),
                   yy = _mm256_mul_ps(gy, gy);
      // Per 128-bit half: pixels 0 1 from the low unpacks, 2 3 from the high.
      const __m256 lo0 = _mm256_unpacklo_ps(xx, xy), lo1 = _mm256_unpacklo_ps(yy, zero);
      const __m256 hi0 = _mm256_unpackhi_ps(xx, xy), hi1 = _mm256_unpackhi_ps(yy, zero);
      const __m256 p0 = _mm256_shuffle_ps(lo0, lo1, _MM_SHUFFLE(1, 0, 1, 0));  // pixels 0, 4
      const __m256 p1 = _mm256_shuffle_ps(lo0, lo1, _MM_SHUFFLE(3, 2, 3, 2));  // 1, 5
      const __m256 p2 = _mm256_shuffle_ps(hi0, hi1, _MM_SHUFFLE(1, 0, 1, 0));  // 2, 6
      const __m256 p3 = _mm256_shuffle_ps(hi0, hi1, _MM_SHUFFLE(3, 2, 3, 2));  // 3, 7
      float *q = row + (size_t)at * 4;
      _mm256_storeu_ps(q, _mm256_permute2f128_ps(p0, p1, 0x20));
      _mm256_storeu_ps(q + 8, _mm256_permute2f128_ps(p2, p3, 0x20));
      _mm256_storeu_ps(q + 16, _mm256_permute2f128_ps(p0, p1, 0x31));
      _mm256_storeu_ps(q + 24, _mm256_permute2f128_ps(p2, p3, 0x31));
    }
  }
}

}  // namespace

__attribute__((target("avx2"))) void productQuadsAvx2(const float *dx, const float *dy, int stride,
                                                     int h, int w, float *quads) {
  if (h <= 0 || w < 8) return;
  const size_t extent = ((size_t)(h - 1) * stride + w) * sizeof(float);
  requireAddressable(dx, extent);
  requireAddressable(dy, extent);
  requireAddressable(quads, (size_t)h * w * 4 * sizeof(float));
  productQuadRows(dx, dy, stride, h, w, quads);
}
