// The AVX2 row of the affine sampling (ImageContent::interpolate). Only
// functions marked for AVX2 live here; the caller runs them when
// vectorPathsEnabled() says so, the scalar loop otherwise.
#include "ImageContent/imageSampling_avx2.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "ImageContent/checkedRows.h"
#include "ImageContent/pixelPairs_avx2.h"

namespace {

// Columns sampled per batch: the batch's positions are worked out first and
// its pixels read after, so that the reads of many columns are in flight at
// once instead of each waiting behind its own position arithmetic.
const long batchColumns = 64;

// The row's groups of four columns (width at least 4), the last one ending
// at the row's end: each column is sampled on its own, so the columns it
// shares with the group before get the same values again. With allInside
// every position is known to be inside the plane: the range tests and the
// masking of outside lanes (which would change nothing) are left out.
// Unchecked as sampleRowsUnchecked, which it is inlined into: also the
// scope marks of its local arrays are left out, which an unchecked frame
// would never clear.
template <bool allInside>
__attribute__((target("avx2"), always_inline)) UNCHECKED_ROW_LOOP inline void sampleGroups(
    const float *plane, int stride, const double *rowX, const double *rowY, double bi, double di,
    double lastCol, double lastRow, float *out, long width) {
  const __m256d vbi = _mm256_set1_pd(bi), vdi = _mm256_set1_pd(di);
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  const __m256d vLastCol = _mm256_set1_pd(lastCol), vLastRow = _mm256_set1_pd(lastRow);
  const __m256d vStride = _mm256_set1_pd(stride);
  alignas(32) __m256d insideOf[batchColumns / 4], dxOf[batchColumns / 4], dyOf[batchColumns / 4];
  alignas(16) int at[batchColumns];
  int maskOf[batchColumns / 4];
  const long lastGroup = width - 4;
  long col = 0;
  while (col < width) {
    const long groups = (std::min(batchColumns, width - col) + 3) / 4;
    // Positions: range test, pixel offset and fractions of each group.
    for (long g = 0; g < groups; g++) {
      const long c = std::min(col + 4 * g, lastGroup);
      __m256d X = _mm256_add_pd(_mm256_loadu_pd(rowX + c), vbi);
      __m256d Y = _mm256_add_pd(_mm256_loadu_pd(rowY + c), vdi);
      if (!allInside) {
        const __m256d inside = _mm256_and_pd(
            _mm256_and_pd(_mm256_cmp_pd(X, zero, _CMP_GE_OQ), _mm256_cmp_pd(X, vLastCol, _CMP_LT_OQ)),
            _mm256_and_pd(_mm256_cmp_pd(Y, zero, _CMP_GE_OQ), _mm256_cmp_pd(Y, vLastRow, _CMP_LT_OQ)));
        // Lanes outside read pixel 0 and are cleared at the end.
        X = _mm256_and_pd(X, inside);
        Y = _mm256_and_pd(Y, inside);
        insideOf[g] = inside;
        maskOf[g] = _mm256_movemask_pd(inside);
      }
      // The integer parts as doubles: the same values as the scalar loop's
      // (double)(long)X (adding +0 turns a truncated -0 into +0, as that
      // round trip does). Pixel offsets are below 2^31, so exact in double.
      const __m256d ix =
          _mm256_add_pd(_mm256_round_pd(X, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), zero);
      const __m256d iy =
          _mm256_add_pd(_mm256_round_pd(Y, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), zero);
      dxOf[g] = _mm256_sub_pd(X, ix);
      dyOf[g] = _mm256_sub_pd(Y, iy);
      _mm_store_si128((__m128i *)(at + 4 * g),
                      _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(iy, vStride), ix)));
    }
    // Pixels: the bilinear blend of each group.
    for (long g = 0; g < groups; g++) {
      float *o = out + std::min(col + 4 * g, lastGroup);
      if (!allInside && maskOf[g] == 0) {
        _mm_storeu_ps(o, _mm_setzero_ps());
        continue;
      }
      // Each lane's two neighbours in a row are adjacent: one 64-bit load per
      // lane and row, then the left and right samples are split apart (plain
      // loads are cheaper than gathers).
      __m128 upperPair, lowerPair;
      __m256d p00, p01, p10, p11;
      pixelPairs(plane, at + 4 * g, 0, upperPair, lowerPair);
      p00 = _mm256_cvtps_pd(_mm_shuffle_ps(upperPair, lowerPair, _MM_SHUFFLE(2, 0, 2, 0)));
      p01 = _mm256_cvtps_pd(_mm_shuffle_ps(upperPair, lowerPair, _MM_SHUFFLE(3, 1, 3, 1)));
      pixelPairs(plane, at + 4 * g, stride, upperPair, lowerPair);
      p10 = _mm256_cvtps_pd(_mm_shuffle_ps(upperPair, lowerPair, _MM_SHUFFLE(2, 0, 2, 0)));
      p11 = _mm256_cvtps_pd(_mm_shuffle_ps(upperPair, lowerPair, _MM_SHUFFLE(3, 1, 3, 1)));
      const __m256d dx = dxOf[g], dy = dyOf[g];
      const __m256d ex = _mm256_sub_pd(one, dx), ey = _mm256_sub_pd(one, dy);
      const __m256d top = _mm256_add_pd(_mm256_mul_pd(ex, p00), _mm256_mul_pd(dx, p01));
      const __m256d bottom = _mm256_add_pd(_mm256_mul_pd(ex, p10), _mm256_mul_pd(dx, p11));
      __m256d v = _mm256_add_pd(_mm256_mul_pd(ey, top), _mm256_mul_pd(dy, bottom));
      if (!allInside) v = _mm256_and_pd(v, insideOf[g]);
      _mm_storeu_ps(o, _mm256_cvtpd_ps(v));
    }
    col += 4 * groups;
  }
}

#if defined(__SANITIZE_ADDRESS__)
// What the groups of a row touch, checked once: its positions and output,
// the first two pixels of the plane's first two rows (which lanes outside
// the plane read), and the pixels that lanes inside read. The positions are
// monotone along the row, so those lie in the block between the two ends'
// positions, cut to the plane; with an end not finite, anywhere in it.
void checkSampledRow(const float *plane, int stride, const double *rowX, const double *rowY,
                     double bi, double di, double lastCol, double lastRow, const float *out,
                     long width) {
  // Every column: the last ones are sampled as one more group of four.
  const long done = width;
  if (done < 4) return;
  requireAddressable(rowX, (size_t)done * sizeof(double));
  requireAddressable(rowY, (size_t)done * sizeof(double));
  requireAddressable(out, (size_t)done * sizeof(float));
  requireAddressable(plane, 2 * sizeof(float));
  requireAddressable(plane + stride, 2 * sizeof(float));
  if (!(lastCol >= 1 && lastRow >= 1)) return;  // no position is inside
  const double x0 = rowX[0] + bi, x1 = rowX[done - 1] + bi;
  const double y0 = rowY[0] + di, y1 = rowY[done - 1] + di;
  const long rows = (long)lastRow + 1, cols = (long)lastCol + 1;
  if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1))) {
    requireAddressable(plane, (size_t)(rows - 1) * stride * sizeof(float) + cols * sizeof(float));
    return;
  }
  const double xa = std::max(std::min(x0, x1), 0.0), xb = std::max(x0, x1);
  const double ya = std::max(std::min(y0, y1), 0.0), yb = std::max(y0, y1);
  if (xa >= lastCol || ya >= lastRow || xb < 0 || yb < 0) return;
  // Inside positions lie below lastCol and lastRow: their pixel and the one
  // after it lie at most at column cols - 1 and row rows - 1.
  const long c0 = (long)xa, c1 = (xb < lastCol ? (long)xb : cols - 2) + 1;
  const long r0 = (long)ya, r1 = (yb < lastRow ? (long)yb : rows - 2) + 1;
  for (long r = r0; r <= r1; r++)
    requireAddressable(plane + r * stride + c0, (size_t)(c1 - c0 + 1) * sizeof(float));
}
#endif

// The sampling's range test of one coordinate: 0 <= p < last (false for NaN).
inline bool insideRange(double p, double last) { return p >= 0 && p < last; }

// The rows, unchecked under AddressSanitizer: sampleRowsAvx2 checks first
// what each row reads and writes (checkSampledRow). One call for all rows
// of a patch: patches are small (19 columns in the affine adaptation) and
// a call per row cost as much as a fifth of the row's groups.
__attribute__((target("avx2"))) UNCHECKED_ROW_LOOP void sampleRowsUnchecked(
    const float *plane, int stride, const double *rowX, const double *rowY, float b, float d,
    long centreRow, double lastCol, double lastRow, float *const *out, long rows, long width) {
  const long last = width - 1;
  for (long r = 0; r < rows; r++) {
    const long i = r - centreRow;
    const double bi = (double)b * i, di = (double)d * i;
    // rowX and rowY are x + a j and y + c j for consecutive j: a rounded
    // product and a rounded sum, both monotone in j (rounding keeps order),
    // so the positions (one more rounded sum) are monotone along the row,
    // which lies inside the plane when both its ends do.
    const bool allInside =
        insideRange(rowX[0] + bi, lastCol) && insideRange(rowX[last] + bi, lastCol) &&
        insideRange(rowY[0] + di, lastRow) && insideRange(rowY[last] + di, lastRow);
    if (allInside)
      sampleGroups<true>(plane, stride, rowX, rowY, bi, di, lastCol, lastRow, out[r], width);
    else
      sampleGroups<false>(plane, stride, rowX, rowY, bi, di, lastCol, lastRow, out[r], width);
  }
}

}  // namespace

// Rows of the affine sampling, four pixels per step with AVX2. Each lane
// does exactly the double operations of the scalar loop (range test,
// truncation, the same products and sums in the same order, one rounding to
// float), so the results are bit for bit the same.
__attribute__((target("avx2"))) bool sampleRowsAvx2(const float *plane, int stride,
                                                    const double *rowX, const double *rowY,
                                                    float b, float d, long centreRow,
                                                    double lastCol, double lastRow,
                                                    float *const *out, long rows, long width) {
  if (width < 4) return false;
#if defined(__SANITIZE_ADDRESS__)
  for (long r = 0; r < rows; r++) {
    const long i = r - centreRow;
    checkSampledRow(plane, stride, rowX, rowY, (double)b * i, (double)d * i, lastCol, lastRow,
                    out[r], width);
  }
#endif
  sampleRowsUnchecked(plane, stride, rowX, rowY, b, d, centreRow, lastCol, lastRow, out, rows,
                      width);
  return true;
}
