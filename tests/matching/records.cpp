/*
 * Test fixtures for the matching code: a pool that allocates corner records and keeps them in
 * unique_ptrs, so they are freed with the pool, plus 3x3 matrix builders, a fixed point set and a
 * relative error between matrices. make is the only allocation path, and shaped and points both go
 * through it.
 */
#include "records.h"

#include <cmath>

CornerDescriptor *RecordPool::make(float x, float y, float scale, float angle, float m11,
                                   float m12, float m21, float m22) {
  owned_.emplace_back(new CornerDescriptor(x, y));
  CornerDescriptor *r = owned_.back().get();
  r->cornerScale = scale;
  r->angle = angle;
  r->mi11 = m11;
  r->mi12 = m12;
  r->mi21 = m21;
  r->mi22 = m22;
  return r;
}

CornerDescriptor *RecordPool::shaped(float x, float y, float scale, double ratio, double theta) {
  // With a = sqrt(ratio) and b = 1/a, the shape is R diag(a, b) R^T for rotation theta, so its
  // determinant is a*b = 1; ratio 4 with theta 0 gives [2 0; 0 0.5].
  const double a = std::sqrt(ratio), b = 1 / a, c = std::cos(theta), s = std::sin(theta);
  const float off = (float)((a - b) * c * s);
  return make(x, y, scale, 0, (float)(a * c * c + b * s * s), off, off,
              (float)(a * s * s + b * c * c));
}

FeatureList RecordPool::points(const std::vector<std::pair<double, double>> &xy) {
  FeatureList list;
  for (const auto &p : xy) list.push_back(make((float)p.first, (float)p.second));
  return list;
}

Matrix matrix3(std::initializer_list<double> rowMajor) {
  Matrix M(3, 3, 0.0);
  int k = 0;
  for (double v : rowMajor) {
    // Matrix indices start at 1, so list element k goes to row k/3+1, column k%3+1; element 5
    // lands at (2, 3).
    M(k / 3 + 1, k % 3 + 1) = v;
    k++;
  }
  return M;
}

Matrix identity3() { return matrix3({1, 0, 0, 0, 1, 0, 0, 0, 1}); }

std::vector<std::pair<double, double>> generalPoints() {
  return {{50, 40},   {600, 30},  {320, 250}, {90, 420},  {580, 450},
          {200, 130}, {450, 160}, {150, 300}, {510, 330}, {380, 400}};
}

double relativeError(const Matrix &got, const Matrix &want) {
  double diff = 0, size = 0;
  for (int r = 1; r <= want.nrows; r++)
    for (int c = 1; c <= want.ncols; c++) {
      // diff is the largest absolute element difference and size the largest absolute element of
      // want; the loops run over want's shape.
      diff = std::fmax(diff, std::fabs(got(r, c) - want(r, c)));
      size = std::fmax(size, std::fabs(want(r, c)));
    }
  return diff / size;
}
