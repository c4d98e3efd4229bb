// Sampling of the grey float plane: one bilinear sample, affine patches and
// resizing. Positions and weights are computed in double, results stored as
// float. Range tests are made on the double positions before any conversion
// to int, so that huge or non-finite positions are simply outside.
#include <cmath>
#include <vector>

#include "ImageContent/imageContent.h"
#include "ImageContent/imageSampling_avx2.h"
#include "ImageContent/vectorPaths.h"

using image_sampling::bilinear;

float ImageContent::getValue(float x, float y) {
  if (!isGreyFloat(this)) return 0.0f;
  return valueAt(x, y);
}

void ImageContent::interpolate(ImageContent *src, float x, float y, float a, float b, float c,
                               float d) {
  if (!isGreyFloat(this) || !isGreyFloat(src)) return;
  // Centre pixel (hx, hy); the loops cover exactly this image, whatever the
  // parity of its size.
  long hx = (long)x_size / 2, hy = (long)y_size / 2;
  double lastCol = (double)src->x() - 1, lastRow = (double)src->y() - 1;
  float **p = src->fel;
  // The column terms x + a j and y + c j are the same on every row (kept by
  // the thread between calls: every entry is written).
  thread_local std::vector<double> rowX, rowY;
  rowX.resize(x_size);
  rowY.resize(x_size);
  for (long col = 0; col < (long)x_size; col++) {
    long j = col - hx;
    rowX[col] = (double)x + (double)a * j;
    rowY[col] = (double)y + (double)c * j;
  }
  // The vector path indexes the source plane with 32-bit offsets.
  const bool vector = vectorPathsEnabled() && (double)src->x() * src->y() < 2e9;
  if (vector && sampleRowsAvx2(p[0], (int)src->x(), rowX.data(), rowY.data(), b, d, hy, lastCol,
                               lastRow, fel, (long)y_size, (long)x_size))
    return;
  for (long r = 0; r < (long)y_size; r++) {
    long i = r - hy;
    const double bi = (double)b * i, di = (double)d * i;
    float *out = fel[r];
    for (long col = 0; col < (long)x_size; col++) {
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
