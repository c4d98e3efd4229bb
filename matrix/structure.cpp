// Predicates, row/column/block manipulation and entry-wise norms.

#include <cmath>

#include "matrix/matrix.h"

// ---- predicates ------------------------------------------------------------------------

int Matrix::isAllocated() const { return nrows != 0 && ncols != 0; }

int Matrix::isSize(int r, int c) const { return nrows == r && ncols == c; }

int Matrix::isSymmetric(double t) const {
  t = std::fabs(t);
  if (nrows != ncols) return 0;
  for (int i = 1; i <= nrows; i++)
    for (int j = 1; j < i; j++)
      if (std::fabs((*this)(i, j) - (*this)(j, i)) > t) return 0;
  return 1;
}

// Diagonal elements must lie within t of zero and mirrored pairs must sum to within t of zero.
int Matrix::isAntisymmetric(double t) const {
  t = std::fabs(t);
  if (nrows != ncols) return 0;
  for (int i = 1; i <= nrows; i++) {
    if (std::fabs((*this)(i, i)) > t) return 0;
    for (int j = 1; j < i; j++)
      if (std::fabs((*this)(i, j) + (*this)(j, i)) > t) return 0;
  }
  return 1;
}

// A non-square matrix is never diagonal; only off-diagonal elements are tested.
int Matrix::isDiagonal(double t) const {
  t = std::fabs(t);
  if (nrows != ncols) return 0;
  for (int i = 1; i <= nrows; i++)
    for (int j = 1; j <= ncols; j++)
      if (i != j && std::fabs((*this)(i, j)) > t) return 0;
  return 1;
}

// j is not checked; an empty matrix gives 1 for any j.
int Matrix::isNullCol(int j, double t) const {
  t = std::fabs(t);
  for (int i = 1; i <= nrows; i++)
    if (std::fabs((*this)(i, j)) > t) return 0;
  return 1;
}

int Matrix::isNullRow(int i, double t) const {
  t = std::fabs(t);
  for (int j = 1; j <= ncols; j++)
    if (std::fabs((*this)(i, j)) > t) return 0;
  return 1;
}

int Matrix::isEgal(const Matrix &a, double t) const {
  t = std::fabs(t);
  if (nrows != a.nrows || ncols != a.ncols) return 0;
  // The test is a negated <= so that a NaN difference counts as unequal.
  for (int i = 1; i <= nrows; i++)
    for (int j = 1; j <= ncols; j++)
      if (!(std::fabs((*this)(i, j) - a(i, j)) <= t)) return 0;
  return 1;
}

int Matrix::isDiff(const Matrix &a, double t) const {
  t = std::fabs(t);
  int count = 0;
  // Only this matrix's shape is scanned: elements beyond a's rows or columns count, a's extra
  // elements are ignored, and a NaN difference is not counted. Example: a 3 x 3 against an equal 2
  // x 2 top-left block gives 5.
  for (int i = 1; i <= nrows; i++)
    for (int j = 1; j <= ncols; j++)
      if (i > a.nrows || j > a.ncols || std::fabs((*this)(i, j) - a(i, j)) > t) count++;
  return count;
}

int Matrix::isOrthogonal(double) const {
  Matrix id;
  id.identity(ncols);
  // Compares A^T A with the ncols identity, so a 3 x 2 matrix with orthonormal columns gives 1.
  return (transpose() * (*this)).isEgal(id, 1e-7);
}

// ---- rows, columns and blocks ------------------------------------------------------------

Matrix &Matrix::addCols(int a, int b, double x) {
  // With a == b, column b is scaled by 1 + x.
  for (int i = 1; i <= nrows; i++) (*this)(i, b) += x * (*this)(i, a);
  return *this;
}

Matrix &Matrix::addRows(int a, int b, double x) {
  for (int j = 1; j <= ncols; j++) (*this)(b, j) += x * (*this)(a, j);
  return *this;
}

Matrix &Matrix::swapCols(int a, int b) {
  for (int i = 1; i <= nrows; i++) swapElts(i, a, i, b);
  return *this;
}

Matrix &Matrix::swapRows(int a, int b) {
  for (int j = 1; j <= ncols; j++) swapElts(a, j, b, j);
  return *this;
}

Matrix &Matrix::swapElts(int i1, int j1, int i2, int j2) {
  double t = (*this)(i1, j1);
  (*this)(i1, j1) = (*this)(i2, j2);
  (*this)(i2, j2) = t;
  return *this;
}

double Matrix::sumCol(int j) const {
  double s = 0.0;
  for (int i = 1; i <= nrows; i++) s += (*this)(i, j);
  return s;
}

double Matrix::sumRow(int i) const {
  double s = 0.0;
  for (int j = 1; j <= ncols; j++) s += (*this)(i, j);
  return s;
}

double Matrix::sumElts() const {
  double s = 0.0;
  for (int i = 1; i <= nrows; i++)
    for (int j = 1; j <= ncols; j++) s += (*this)(i, j);
  return s;
}

// An empty matrix gives 0.0 / 0, which is NaN.
double Matrix::avgCol(int j) const { return sumCol(j) / nrows; }

double Matrix::avgRow(int i) const { return sumRow(i) / ncols; }

Vector Matrix::getCol(int j) const {
  // Vector refuses length 0, so a matrix with no rows aborts here.
  Vector c(nrows);
  for (int i = 1; i <= nrows; i++) c(i) = (*this)(i, j);
  return c;
}

Vector Matrix::getRow(int i) const {
  Vector r(ncols);
  for (int j = 1; j <= ncols; j++) r(j) = (*this)(i, j);
  return r;
}

// setBlock writes v's full length down column j from row 1, whereas setRow writes exactly ncols
// elements and needs v to have at least that many.
Matrix &Matrix::setCol(const Vector &v, int j) { return setBlock(v, 1, j); }

Matrix &Matrix::setRow(const Vector &v, int i) {
  for (int j = 1; j <= ncols; j++) (*this)(i, j) = v(j);
  return *this;
}

// No bounds check: b's top-left lands at (r, c), so a 2 x 2 block at (2, 3) fills rows 2..3 and
// columns 3..4.
Matrix &Matrix::setBlock(const Matrix &b, int r, int c) {
  for (int i = 1; i <= b.nrows; i++)
    for (int j = 1; j <= b.ncols; j++) (*this)(r + i - 1, c + j - 1) = b(i, j);
  return *this;
}

Matrix Matrix::getBlock(int r1, int c1, int r2, int c2) const {
  // Corners are inclusive: (2, 1, 3, 2) gives 2 x 2; r2 = r1 - 1 gives the empty matrix and a
  // smaller r2 aborts in create.
  Matrix b(r2 - r1 + 1, c2 - c1 + 1);
  for (int i = 1; i <= b.nrows; i++)
    for (int j = 1; j <= b.ncols; j++) b.m[i][j] = (*this)(r1 + i - 1, c1 + j - 1);
  return b;
}

Matrix Matrix::extract(int i, int j) const {
  Matrix e(nrows - 1, ncols - 1);
  // Indices at or past the removed row or column shift by one: extract(2, 2) of a 3 x 3 reads rows
  // and columns 1 and 3.
  for (int r = 1; r <= e.nrows; r++)
    for (int c = 1; c <= e.ncols; c++)
      e.m[r][c] = (*this)(r < i ? r : r + 1, c < j ? c : c + 1);
  return e;
}

Matrix Matrix::concat(const Matrix &b) const {
  Matrix r(nrows, ncols + b.ncols);
  // setBlock copies all of b's rows, so b may have no more rows than this.
  r.setBlock(*this, 1, 1);
  r.setBlock(b, 1, ncols + 1);
  return r;
}

Matrix Matrix::stack(const Matrix &b) const {
  Matrix r(nrows + b.nrows, ncols);
  r.setBlock(*this, 1, 1);
  r.setBlock(b, nrows + 1, 1);
  return r;
}

Matrix Matrix::delCols(int c, int n) const {
  Matrix r(nrows, ncols - n);
  // Removes columns c..c+n-1: delCols(2, 2) of 5 columns maps result columns 1, 2, 3 to source
  // columns 1, 4, 5.
  for (int i = 1; i <= r.nrows; i++)
    for (int j = 1; j <= r.ncols; j++) r.m[i][j] = (*this)(i, j < c ? j : j + n);
  return r;
}

Matrix Matrix::delCol(int c) const { return delCols(c, 1); }

Matrix Matrix::delRows(int r, int n) const {
  Matrix d(nrows - n, ncols);
  for (int i = 1; i <= d.nrows; i++)
    for (int j = 1; j <= d.ncols; j++) d.m[i][j] = (*this)(i < r ? i : i + n, j);
  return d;
}

Matrix Matrix::delRow(int r) const { return delRows(r, 1); }

Matrix Matrix::insertCols(int c, int n, double x) const {
  Matrix r(nrows, ncols + n);
  for (int i = 1; i <= r.nrows; i++)
    for (int j = 1; j <= r.ncols; j++) {
      // Source columns before c, then n columns of x, then the rest shifted by n: insertCols(2, 2,
      // x) of 3 columns gives 1, x, x, 2, 3; c = ncols + 1 appends.
      if (j < c) r.m[i][j] = (*this)(i, j);
      else if (j < c + n) r.m[i][j] = x;
      else r.m[i][j] = (*this)(i, j - n);
    }
  return r;
}

Matrix Matrix::insertCol(int c, double x) const { return insertCols(c, 1, x); }

Matrix Matrix::insertRows(int r, int n, double x) const {
  Matrix d(nrows + n, ncols);
  for (int i = 1; i <= d.nrows; i++)
    for (int j = 1; j <= d.ncols; j++) {
      if (i < r) d.m[i][j] = (*this)(i, j);
      else if (i < r + n) d.m[i][j] = x;
      else d.m[i][j] = (*this)(i - n, j);
    }
  return d;
}

Matrix Matrix::insertRow(int r, double x) const { return insertRows(r, 1, x); }

Matrix Matrix::extend(int r, int c, double x) const {
  // Filled with x first, so only the added rows and columns keep x.
  Matrix e(nrows + r, ncols + c, x);
  e.setBlock(*this, 1, 1);
  return e;
}

// ---- norms --------------------------------------------------------------------------------

double Matrix::normInfty() const {
  double n = 0.0;
  // Takes the largest absolute element, not a row-sum norm; std::fmax ignores a NaN element, and
  // an empty matrix gives 0.
  for (int i = 1; i <= nrows; i++)
    for (int j = 1; j <= ncols; j++) n = std::fmax(n, std::fabs((*this)(i, j)));
  return n;
}

double Matrix::normN(int p) const {
  double s = 0.0;
  for (int i = 1; i <= nrows; i++)
    for (int j = 1; j <= ncols; j++) s += std::pow(std::fabs((*this)(i, j)), p);
  // For [3, 4] and p = 2 the sum is 25 and the result 5.
  return std::pow(s, 1.0 / p);
}

double Matrix::norm1() const { return normN(1); }

double Matrix::norm2() const { return normN(2); }
