// Assignment, comparison, the arithmetic operators and the derived scalars and
// matrices (trace, transpose, symmetric parts, angle between vectors).
// Elements are reached through the virtual element access so that Vector
// operands work everywhere.

#include <cmath>

#include "matrix/matrix.h"

namespace {

// The shape test for element-wise operations and dot; the operands must agree in both dimensions.
bool sameShape(const Matrix &a, const Matrix &b) {
  return a.nrows == b.nrows && a.ncols == b.ncols;
}

}  // namespace

// ---- assignment and comparison --------------------------------------------------------

Matrix &Matrix::operator=(const Matrix &a) {
  // Self-assignment returns at once, so create never reshapes the matrix that is about to be read.
  if (&a == this) return *this;
  create(a.nrows, a.ncols);
  // Elements are indexed from 1: rows 1..nrows and columns 1..ncols.
  for (int i = 1; i <= nrows; i++)
    for (int j = 1; j <= ncols; j++) (*this)(i, j) = a(i, j);
  return *this;
}

Matrix &Matrix::operator=(const double *const *a) {
  // The shape stays as it is, so a must supply rows 1..nrows and columns 1..ncols. When a is this
  // matrix's own storage, there is nothing to copy.
  if (a == m) return *this;
  for (int i = 1; i <= nrows; i++)
    for (int j = 1; j <= ncols; j++) (*this)(i, j) = a[i][j];
  return *this;
}

// Equality is delegated to isEgal with 0.0 as its second argument, and a nonzero result means
// equal.
bool Matrix::operator==(const Matrix &a) const { return isEgal(a, 0.0) != 0; }

bool Matrix::operator!=(const Matrix &a) const { return isEgal(a, 0.0) == 0; }

// ---- addition and subtraction ---------------------------------------------------------

Matrix Matrix::operator+(const Matrix &a) const {
  if (!sameShape(*this, a)) error("addition de matrices : tailles des matrices incompatibles");
  // The result starts as a copy of *this, and the operand is read through a(i, j), so a Vector
  // operand works too.
  Matrix r(*this);
  for (int i = 1; i <= nrows; i++)
    for (int j = 1; j <= ncols; j++) r.m[i][j] += a(i, j);
  return r;
}

Matrix Matrix::operator+(double x) const {
  Matrix r(*this);
  r += x;
  return r;
}

// The scalar-on-the-left forms reuse the member operators, since addition and scaling commute.
Matrix operator+(double x, const Matrix &a) { return a + x; }

Matrix Matrix::operator+() const { return *this; }

Matrix &Matrix::operator+=(const Matrix &a) {
  if (!sameShape(*this, a)) error("addition de matrices : tailles des matrices incompatibles");
  for (int i = 1; i <= nrows; i++)
    for (int j = 1; j <= ncols; j++) (*this)(i, j) += a(i, j);
  return *this;
}

Matrix &Matrix::operator+=(double x) {
  for (int i = 1; i <= nrows; i++)
    for (int j = 1; j <= ncols; j++) (*this)(i, j) += x;
  return *this;
}

Matrix Matrix::operator-(const Matrix &a) const {
  if (!sameShape(*this, a))
    error("soustraction de matrices : tailles des matrices incompatibles");
  Matrix r(*this);
  for (int i = 1; i <= nrows; i++)
    for (int j = 1; j <= ncols; j++) r.m[i][j] -= a(i, j);
  return r;
}

Matrix Matrix::operator-(double x) const {
  Matrix r(*this);
  r -= x;
  return r;
}

// Negation is scaling by -1.0.
Matrix Matrix::operator-() const {
  Matrix r(*this);
  r *= -1.0;
  return r;
}

Matrix &Matrix::operator-=(const Matrix &a) {
  if (!sameShape(*this, a))
    error("soustraction de matrices : tailles des matrices incompatibles");
  for (int i = 1; i <= nrows; i++)
    for (int j = 1; j <= ncols; j++) (*this)(i, j) -= a(i, j);
  return *this;
}

Matrix &Matrix::operator-=(double x) {
  for (int i = 1; i <= nrows; i++)
    for (int j = 1; j <= ncols; j++) (*this)(i, j) -= x;
  return *this;
}

// ---- products and quotients -------------------------------------------------------------

Matrix Matrix::operator*(const Matrix &a) const {
  // The inner dimensions must agree: 2x3 times 3x4 gives 2x4, each element being a sum of 3
  // products.
  if (a.nrows != ncols) error("multiplication de matrices : tailles des matrices incompatibles");
  Matrix r(nrows, a.ncols);
  for (int i = 1; i <= r.nrows; i++)
    for (int j = 1; j <= r.ncols; j++) {
      double s = 0.0;
      for (int k = 1; k <= ncols; k++) s += (*this)(i, k) * a(k, j);
      r.m[i][j] = s;
    }
  return r;
}

Matrix Matrix::operator*(double x) const {
  Matrix r(*this);
  r *= x;
  return r;
}

Matrix operator*(double x, const Matrix &a) { return a * x; }

Matrix &Matrix::operator*=(const Matrix &a) {
  // The product goes into a temporary because it may have a different shape, and writing in place
  // would change elements that later sums still read.
  Matrix p = (*this) * a;
  return *this = p;
}

Matrix &Matrix::operator*=(double x) {
  for (int i = 1; i <= nrows; i++)
    for (int j = 1; j <= ncols; j++) (*this)(i, j) *= x;
  return *this;
}

Matrix Matrix::operator/(double x) const {
  Matrix r(*this);
  r /= x;
  return r;
}

Matrix &Matrix::operator/=(double x) {
  for (int i = 1; i <= nrows; i++)
    for (int j = 1; j <= ncols; j++) (*this)(i, j) /= x;
  return *this;
}

// Sums the element-wise products; for two column vectors this is the ordinary dot product.
double dot(const Matrix &a, const Matrix &b) {
  if (!sameShape(a, b)) Matrix::error("dot : dimensions incompatibles");
  double s = 0.0;
  for (int i = 1; i <= a.nrows; i++)
    for (int j = 1; j <= a.ncols; j++) s += a(i, j) * b(i, j);
  return s;
}

// Exchanges storage pointers and dimensions only, so no element is copied.
void swap(Matrix &a, Matrix &b) {
  std::swap(a.m, b.m);
  std::swap(a.nrows, b.nrows);
  std::swap(a.ncols, b.ncols);
}

// ---- derived scalars and matrices -------------------------------------------------------

double Matrix::trace() const {
  if (nrows != ncols) error("trace : matrice non carree");
  double s = 0.0;
  for (int i = 1; i <= nrows; i++) s += (*this)(i, i);
  return s;
}

Matrix Matrix::transpose() const {
  // The result has the dimensions swapped; element (i, j) goes to (j, i).
  Matrix t(ncols, nrows);
  for (int i = 1; i <= nrows; i++)
    for (int j = 1; j <= ncols; j++) t.m[j][i] = (*this)(i, j);
  return t;
}

Matrix Matrix::symmetrization() const {
  if (nrows != ncols) error("symetrization : matrice non carree");
  Matrix s(nrows, ncols);
  for (int i = 1; i <= nrows; i++) {
    s.m[i][i] = (*this)(i, i);
    // The diagonal is kept and each off-diagonal pair becomes its mean: [[1, 4], [2, 3]] gives
    // [[1, 3], [3, 3]].
    for (int j = 1; j < i; j++) s.m[i][j] = s.m[j][i] = ((*this)(i, j) + (*this)(j, i)) / 2.0;
  }
  return s;
}

Matrix Matrix::antisymmetrization() const {
  if (nrows != ncols) error("antisymetrization : matrice non carree");
  Matrix s(nrows, ncols);
  for (int i = 1; i <= nrows; i++) {
    s.m[i][i] = 0.0;
    for (int j = 1; j < i; j++) {
      // The same input gives s(2,1) = (2 - 4) / 2 = -1 and s(1,2) = 1, with a zero diagonal.
      s.m[i][j] = ((*this)(i, j) - (*this)(j, i)) / 2.0;
      s.m[j][i] = -s.m[i][j];
    }
  }
  return s;
}

Matrix Matrix::sqrtDiag() const {
  // The result is square of size nrows, only the diagonal is read, and ncols plays no part.
  Matrix s(nrows, nrows, 0.0);
  for (int i = 1; i <= nrows; i++) s.m[i][i] = std::sqrt((*this)(i, i));
  return s;
}

// ---- angle between vectors ----------------------------------------------------------------

double angle(const Vector &a, const Vector &b) {
  if (!a.isAllocated() || !b.isAllocated()) Matrix::error("angle : vecteurs non definis");
  if (a.ncols != 1 || b.ncols != 1) Matrix::error("angle : vecteurs attendus");
  if (a.nrows != b.nrows) Matrix::error("angle : vecteurs de tailles differentes");
  double s = 1.0;
  // For 2-vectors the sign of the planar cross product signs the angle: a = (1, 0), b = (0, 1)
  // gives +pi/2, and swapping them gives -pi/2. Other lengths give a result in 0..pi.
  if (a.nrows == 2) {
    double d = a(1) * b(2) - a(2) * b(1);
    s = d > 0 ? 1.0 : -1.0;
  }
  double norms = a.norm2() * b.norm2();
  // A zero vector has no direction: report the angle 0 rather than NaN.
  if (norms == 0.0) return s * 0.0;
  double c = dot(a, b) / norms;
  // Rounding can push the quotient just past 1 or -1, where acos would return NaN.
  if (c > 1.0) c = 1.0;
  if (c < -1.0) c = -1.0;
  return s * std::acos(c);
}
