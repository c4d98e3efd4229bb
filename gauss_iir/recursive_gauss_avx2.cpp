// The AVX2 build of the recursive Gaussian line filter: the shared code of
// recursive_lanes.h inlined into functions compiled for AVX2; and the
// transposes of sixteen-row blocks into lanes and back.
#include "gauss_iir/recursive_lanes.h"

#include <immintrin.h>

using recursive_lanes::filterLanes;

// Compiled for AVX2, so the shared lane code inlined here uses AVX2 instructions. runLanes checks
// the blocks with requireLaneBlocks and calls this only when vectorPathsEnabled().
UNCHECKED_ROW_LOOP __attribute__((target("avx2"))) void filterLanesAvx2(const float *x, long xs, float *y, long ys,
                                                     int n, int lanes,
                                                     const recursive_lanes::Coefficients &k,
                                                     double *ring) {
  filterLanes<0>(x, xs, y, ys, n, lanes, k, ring);
}

// The lane count is fixed at 16 at compile time, matching the rows of one row block in filterRows.
UNCHECKED_ROW_LOOP __attribute__((target("avx2"))) void filterSixteenLanesAvx2(const float *x, long xs, float *y,
                                                            long ys, int n,
                                                            const recursive_lanes::Coefficients &k,
                                                            double *ring) {
  filterLanes<16>(x, xs, y, ys, n, 16, k, ring);
}

namespace {

// Transposes the 8 x 8 floats at `in` (row stride inStride) into `out` (row
// stride outStride): out[c * outStride + r] = in[r * inStride + c].
__attribute__((target("avx2"))) inline void transposeEight(const float *in, long inStride, float *out,
                                                          long outStride) {
  __m256 r[8], t[8], s[8];
  for (int i = 0; i < 8; i++) r[i] = _mm256_loadu_ps(in + i * inStride);
  // Unpacking interleaves pairs of rows. For example, t[0] is r0[0] r1[0] r0[1] r1[1] in the low
  // half and r0[4] r1[4] r0[5] r1[5] in the high half.
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_ps(r[i], r[i + 1]);
    t[i + 1] = _mm256_unpackhi_ps(r[i], r[i + 1]);
  }
  for (int i = 0; i < 8; i += 4) {
    // Each shuffle joins two pair-interleaved vectors into one column of four rows per half. For
    // example, s[0] holds column 0 of rows 0 to 3 low and column 4 of rows 0 to 3 high; s[4] holds
    // the same for rows 4 to 7.
    s[i] = _mm256_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(1, 0, 1, 0));
    s[i + 1] = _mm256_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(3, 2, 3, 2));
    s[i + 2] = _mm256_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(1, 0, 1, 0));
    s[i + 3] = _mm256_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(3, 2, 3, 2));
  }
  for (int i = 0; i < 4; i++) {
    // 0x20 joins the low halves of s[i] and s[i + 4] into column i of all eight rows; 0x31 joins
    // the high halves into column i + 4.
    _mm256_storeu_ps(out + i * outStride, _mm256_permute2f128_ps(s[i], s[i + 4], 0x20));
    _mm256_storeu_ps(out + (i + 4) * outStride, _mm256_permute2f128_ps(s[i], s[i + 4], 0x31));
  }
}

}  // namespace

__attribute__((target("avx2"))) void rowsToLanesAvx2(const float *rows, long stride, int columns,
                                                     float *lanes) {
  int i = 0;
  // Each step of eight columns transposes two 8 x 8 tiles, rows 0 to 7 and rows 8 to 15. Column i
  // becomes 16 consecutive floats at lanes + 16 i, with row r at offset r.
  for (; i + 8 <= columns; i += 8)
    for (int r = 0; r < 16; r += 8)
      transposeEight(rows + r * stride + i, stride, lanes + (long)i * 16 + r, 16);
  // Columns past the last multiple of eight are copied one float at a time. For example, with 21
  // columns, columns 0 to 15 go through tiles and columns 16 to 20 are copied singly.
  for (; i < columns; i++)
    for (int r = 0; r < 16; r++) lanes[(long)i * 16 + r] = rows[r * stride + i];
}

__attribute__((target("avx2"))) void lanesToRowsAvx2(const float *lanes, int columns, float *rows,
                                                     long stride) {
  // This is the inverse of rowsToLanesAvx2: the same tiles with the two strides swapped.
  int i = 0;
  for (; i + 8 <= columns; i += 8)
    for (int r = 0; r < 16; r += 8)
      transposeEight(lanes + (long)i * 16 + r, 16, rows + r * stride + i, stride);
  for (; i < columns; i++)
    for (int r = 0; r < 16; r++) rows[r * stride + i] = lanes[(long)i * 16 + r];
}
