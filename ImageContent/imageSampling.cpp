// Sampling of the grey float plane: one bilinear sample, affine patches and
// resizing. Positions and weights are computed in double, results stored as
// float. Range tests are made on the double positions before any conversion
// to int, so that huge or non-finite positions are simply outside.
#include <cmath>
#include <vector>

#include <immintrin.h>

#include "ImageContent/imageContent.h"
#include "ImageContent/vectorPaths.h"

namespace {

// Bilinear sample of p at (X, Y) with ix = floor(X), iy = floor(Y); needs
// columns ix, ix+1 and rows iy, iy+1.
inline float bilinear(float **p, long ix, long iy, double X, double Y) {
  double dx = X - ix, dy = Y - iy;
  return (float)((1 - dy) * ((1 - dx) * p[iy][ix] + dx * p[iy][ix + 1]) +
                 dy * ((1 - dx) * p[iy + 1][ix] + dx * p[iy + 1][ix + 1]));
}
// Pixels at[k] + offset and the one to its right, for lanes 0 and 1 in
// `first` and lanes 2 and 3 in `second`.
__attribute__((target("avx2"))) inline void pixelPairs(const float *plane, const int *at,
                                                      int offset, __m128 &first, __m128 &second) {
  first = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), (const __m64 *)(plane + at[0] + offset)),
                       (const __m64 *)(plane + at[1] + offset));
  second = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), (const __m64 *)(plane + at[2] + offset)),
                        (const __m64 *)(plane + at[3] + offset));
}

// One output row of the affine sampling, four pixels per step with AVX2.
// Each lane does exactly the double operations of the scalar loop (range
// test, truncation, the same products and sums in the same order, one
// rounding to float), so the results are bit for bit the same. `plane` is
// the source plane of row stride `stride`; returns the first column not done.
__attribute__((target("avx2"))) long sampleRowAvx2(const float *plane, int stride,
                                                   const double *rowX, const double *rowY,
                                                   double bi, double di, double lastCol,
                                                   double lastRow, float *out, long width) {
  const __m256d vbi = _mm256_set1_pd(bi), vdi = _mm256_set1_pd(di);
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  const __m256d vLastCol = _mm256_set1_pd(lastCol), vLastRow = _mm256_set1_pd(lastRow);
  const __m128i vStride = _mm_set1_epi32(stride);
  long col = 0;
  for (; col + 4 <= width; col += 4) {
    const __m256d X = _mm256_add_pd(_mm256_loadu_pd(rowX + col), vbi);
    const __m256d Y = _mm256_add_pd(_mm256_loadu_pd(rowY + col), vdi);
    const __m256d inside = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(X, zero, _CMP_GE_OQ), _mm256_cmp_pd(X, vLastCol, _CMP_LT_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(Y, zero, _CMP_GE_OQ), _mm256_cmp_pd(Y, vLastRow, _CMP_LT_OQ)));
    const int laneMask = _mm256_movemask_pd(inside);
    if (laneMask == 0) {
      _mm_storeu_ps(out + col, _mm_setzero_ps());
      continue;
    }
    // Lanes outside read pixel 0 and are cleared at the end.
    const __m256d Xs = _mm256_and_pd(X, inside), Ys = _mm256_and_pd(Y, inside);
    const __m128i ix = _mm256_cvttpd_epi32(Xs), iy = _mm256_cvttpd_epi32(Ys);
    const __m256d dx = _mm256_sub_pd(Xs, _mm256_cvtepi32_pd(ix));
    const __m256d dy = _mm256_sub_pd(Ys, _mm256_cvtepi32_pd(iy));
    alignas(16) int at[4];
    _mm_store_si128((__m128i *)at, _mm_add_epi32(_mm_mullo_epi32(iy, vStride), ix));
    // Each lane's two neighbours in a row are adjacent: one 64-bit load per
    // lane and row, then the left and right samples are split apart (plain
    // loads are cheaper than gathers).
    __m128 upperPair, lowerPair;
    __m256d p00, p01, p10, p11;
    pixelPairs(plane, at, 0, upperPair, lowerPair);
    p00 = _mm256_cvtps_pd(_mm_shuffle_ps(upperPair, lowerPair, _MM_SHUFFLE(2, 0, 2, 0)));
    p01 = _mm256_cvtps_pd(_mm_shuffle_ps(upperPair, lowerPair, _MM_SHUFFLE(3, 1, 3, 1)));
    pixelPairs(plane, at, stride, upperPair, lowerPair);
    p10 = _mm256_cvtps_pd(_mm_shuffle_ps(upperPair, lowerPair, _MM_SHUFFLE(2, 0, 2, 0)));
    p11 = _mm256_cvtps_pd(_mm_shuffle_ps(upperPair, lowerPair, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m256d ex = _mm256_sub_pd(one, dx), ey = _mm256_sub_pd(one, dy);
    const __m256d top = _mm256_add_pd(_mm256_mul_pd(ex, p00), _mm256_mul_pd(dx, p01));
    const __m256d bottom = _mm256_add_pd(_mm256_mul_pd(ex, p10), _mm256_mul_pd(dx, p11));
    const __m256d v = _mm256_add_pd(_mm256_mul_pd(ey, top), _mm256_mul_pd(dy, bottom));
    const __m128 f = _mm256_cvtpd_ps(_mm256_and_pd(v, inside));
    _mm_storeu_ps(out + col, f);
  }
  return col;
}

}  // namespace

float ImageContent::getValue(float x, float y) {
  if (!isGreyFloat(this)) return 0.0f;
  double X = x, Y = y;
  double fx = std::floor(X), fy = std::floor(Y);
  long lastCol = (long)x_size - 1, lastRow = (long)y_size - 1;
  if (!(fx >= 0 && fx <= lastCol && fy >= 0 && fy <= lastRow)) return 0.0f;
  long ix = (long)fx, iy = (long)fy;
  float **p = fel;
  if (ix < lastCol && iy < lastRow) return bilinear(p, ix, iy, X, Y);
  if (ix == lastCol && iy < lastRow) {
    double dy = Y - iy;
    return (float)((1 - dy) * p[iy][lastCol] + dy * p[iy + 1][lastCol]);
  }
  if (iy == lastRow && ix < lastCol) {
    double dx = X - ix;
    return (float)((1 - dx) * p[lastRow][ix] + dx * p[lastRow][ix + 1]);
  }
  return p[lastRow][lastCol];
}

void ImageContent::interpolate(ImageContent *src, float x, float y, float a, float b, float c,
                               float d) {
  if (!isGreyFloat(this) || !isGreyFloat(src)) return;
  // Centre pixel (hx, hy); the loops cover exactly this image, whatever the
  // parity of its size.
  long hx = (long)x_size / 2, hy = (long)y_size / 2;
  double lastCol = (double)src->x() - 1, lastRow = (double)src->y() - 1;
  float **p = src->fel;
  // The column terms x + a j and y + c j are the same on every row.
  std::vector<double> rowX(x_size), rowY(x_size);
  for (long col = 0; col < (long)x_size; col++) {
    long j = col - hx;
    rowX[col] = (double)x + (double)a * j;
    rowY[col] = (double)y + (double)c * j;
  }
  // The vector path indexes the source plane with 32-bit offsets.
  const bool vector = vectorPathsEnabled() && (double)src->x() * src->y() < 2e9;
  for (long r = 0; r < (long)y_size; r++) {
    long i = r - hy;
    const double bi = (double)b * i, di = (double)d * i;
    float *out = fel[r];
    long start = 0;
    if (vector)
      start = sampleRowAvx2(p[0], (int)src->x(), rowX.data(), rowY.data(), bi, di, lastCol,
                            lastRow, out, (long)x_size);
    for (long col = start; col < (long)x_size; col++) {
      double X = rowX[col] + bi;
      double Y = rowY[col] + di;
      // floor(X) in [0, W-2] exactly when 0 <= X < W-1; NaN fails both tests.
      // Inside that range truncation is the floor.
      if (X >= 0 && X < lastCol && Y >= 0 && Y < lastRow) {
        out[col] = bilinear(p, (long)X, (long)Y, X, Y);
      } else {
        out[col] = 0.0f;
      }
    }
  }
}

void ImageContent::interpolate(ImageContent *src, float x, float y, float sx, float sy,
                               float angle) {
  double radians = angle * 6.283185307179586 / 360;
  float cs = (float)std::cos(radians);
  float sn = (float)std::sin(radians);
  interpolate(src, x, y, cs / sx, sn / sy, -sn / sx, cs / sy);
}

void ImageContent::scale(ImageContent *src, float fx, float fy) {
  if (!isGreyFloat(this) || !isGreyFloat(src)) return;
  long lastCol = (long)src->x() - 1, lastRow = (long)src->y() - 1;
  float **p = src->fel;
  // Negative or non-finite positions (factors outside the contract) are
  // taken at the first row or column rather than read before the plane.
  // The column positions are the same on every row.
  std::vector<double> colX(x_size);
  std::vector<long> colIx(x_size);
  for (long c = 0; c < (long)x_size; c++) {
    double X = (double)c * fx;
    if (!(X >= 0)) X = 0;
    double floorX = std::floor(X);
    colX[c] = X;
    colIx[c] = floorX > lastCol ? lastCol + 1 : (long)floorX;
  }
  for (long r = 0; r < (long)y_size; r++) {
    double Y = (double)r * fy;
    if (!(Y >= 0)) Y = 0;
    double floorY = std::floor(Y);
    long iy = floorY > lastRow ? lastRow + 1 : (long)floorY;
    float *out = fel[r];
    for (long c = 0; c < (long)x_size; c++) {
      const double X = colX[c];
      const long ix = colIx[c];
      float v;
      if (ix < lastCol && iy < lastRow) {
        v = bilinear(p, ix, iy, X, Y);
      } else if (ix == lastCol && iy < lastRow) {
        double dy = Y - iy;
        v = (float)((1 - dy) * p[iy][lastCol] + dy * p[iy + 1][lastCol]);
      } else if (ix < lastCol && iy == lastRow) {
        double dx = X - ix;
        v = (float)((1 - dx) * p[lastRow][ix] + dx * p[lastRow][ix + 1]);
      } else if (ix > lastCol && iy <= lastRow) {
        v = p[iy][lastCol];
      } else if (ix < lastCol && iy > lastRow) {
        v = p[lastRow][ix];
      } else {
        v = p[lastRow][lastCol];
      }
      out[c] = v;
    }
  }
}
