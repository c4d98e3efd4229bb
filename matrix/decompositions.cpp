// Cholesky factors, LU decomposition with back-substitution and the inverse,
// fraction-free Gauss-Jordan elimination, and the quantities built on them
// (determinant, minors, cofactors, rank, largest singular value, cross
// product). The singular value decomposition itself is in svd.cpp.

#include <cmath>
#include <cstdlib>
#include <vector>

#include "ImageContent/report.h"
#include "matrix/matrix.h"

// ---- Cholesky --------------------------------------------------------------------------

Matrix Matrix::choleskiL() const {
  int n = nrows;
  Matrix L(n, n, 0.0);
  for (int i = 1; i <= n; i++)
    for (int j = i; j <= n; j++) {
      double s = 0.0;
      for (int k = 1; k < i; k++) s += L.m[j][k] * L.m[i][k];
      if (j == i) L.m[i][i] = std::sqrt((*this)(i, i) - s);
      else L.m[j][i] = ((*this)(j, i) - s) / L.m[i][i];
    }
  return L;
}

Matrix Matrix::choleskiU() const {
  int n = nrows;
  Matrix U(n, n, 0.0);
  for (int i = n; i >= 1; i--)
    for (int j = i; j >= 1; j--) {
      double s = 0.0;
      for (int k = i + 1; k <= n; k++) s += U.m[j][k] * U.m[i][k];
      if (j == i) U.m[i][i] = std::sqrt((*this)(i, i) - s);
      else U.m[j][i] = ((*this)(j, i) - s) / U.m[i][i];
    }
  return U;
}

// ---- LU decomposition ------------------------------------------------------------------

void ludcmp(Matrix &a, int *indx, double &d) {
  const double tiny = 1.0e-20;
  int n = a.nrows;
  if (a.ncols != n) Matrix::error("ludcmp : matrice non carree");
  std::vector<double> scale(n + 1);
  d = 1.0;
  for (int i = 1; i <= n; i++) {
    double big = 0.0;
    for (int j = 1; j <= n; j++) big = std::fmax(big, std::fabs(a(i, j)));
    if (big == 0.0) {
      reportErr() << "Singular matrix in routine ludcmp" << std::endl;
      exit(1);
    }
    scale[i] = 1.0 / big;
  }
  for (int j = 1; j <= n; j++) {
    for (int i = 1; i < j; i++) {
      double s = a(i, j);
      for (int k = 1; k < i; k++) s -= a(i, k) * a(k, j);
      a(i, j) = s;
    }
    double big = 0.0;
    int imax = j;
    for (int i = j; i <= n; i++) {
      double s = a(i, j);
      for (int k = 1; k < j; k++) s -= a(i, k) * a(k, j);
      a(i, j) = s;
      double candidate = scale[i] * std::fabs(s);
      if (candidate >= big) {
        big = candidate;
        imax = i;
      }
    }
    if (imax != j) {
      for (int k = 1; k <= n; k++) {
        double t = a(imax, k);
        a(imax, k) = a(j, k);
        a(j, k) = t;
      }
      d = -d;
      scale[imax] = scale[j];
    }
    indx[j] = imax;
    if (a(j, j) == 0.0) a(j, j) = tiny;
    if (j != n) {
      double pivot = a(j, j);
      for (int i = j + 1; i <= n; i++) a(i, j) /= pivot;
    }
  }
}

void lubksb(const Matrix &a, int *indx, Vector &b) {
  int n = a.nrows;
  if (a.ncols != n || b.nrows != n) Matrix::error("lubksb : dimensions incompatibles");
  int ii = 0;
  for (int i = 1; i <= n; i++) {
    int ip = indx[i];
    double s = b(ip);
    b(ip) = b(i);
    if (ii != 0) {
      for (int j = ii; j < i; j++) s -= a(i, j) * b(j);
    } else if (s != 0.0) {
      ii = i;
    }
    b(i) = s;
  }
  for (int i = n; i >= 1; i--) {
    double s = b(i);
    for (int j = i + 1; j <= n; j++) s -= a(i, j) * b(j);
    b(i) = s / a(i, i);
  }
}

Matrix Matrix::inverse() const {
  if (nrows != ncols) error("inverse : matrice non carree");
  int n = nrows;
  Matrix lu(*this);
  Matrix result(n, n);
  if (n == 0) return result;
  Vector col(n);
  std::vector<int> indx(n + 1);
  double d;
  ludcmp(lu, indx.data(), d);
  for (int j = 1; j <= n; j++) {
    for (int i = 1; i <= n; i++) col.v[i] = 0.0;
    col.v[j] = 1.0;
    lubksb(lu, indx.data(), col);
    for (int i = 1; i <= n; i++) result.m[i][j] = col.v[i];
  }
  return result;
}

// ---- fraction-free Gauss-Jordan elimination -------------------------------------------

namespace {

enum class ZeroPivot { Stop, SwapRows };

// Eliminates R in place over min(rows, cols) steps, applying the same row
// operations to B. With pivoting the row of largest |R(d,i)| at or below the
// diagonal is exchanged in first. On a zero pivot the elimination either stops
// or exchanges in the first lower row with a non-zero pivot (the exchanges are
// counted in *swaps); with no such row it stops as well. Returns false when it
// stopped on a zero pivot.
bool eliminate(Matrix &R, Matrix &B, bool pivoting, ZeroPivot onZero, int *swaps) {
  int r = R.nrows, c = R.ncols;
  bool useB = B.isAllocated();
  if (useB && B.nrows < r) Matrix::error("jordan : dimensions incompatibles");
  double p = 1.0;
  int steps = r < c ? r : c;
  for (int i = 1; i <= steps; i++) {
    if (pivoting) {
      int d = i;
      for (int k = i + 1; k <= r; k++)
        if (std::fabs(R(k, i)) > std::fabs(R(d, i))) d = k;
      R.swapRows(i, d);
      if (useB) B.swapRows(i, d);
    }
    if (R(i, i) == 0.0 && onZero == ZeroPivot::SwapRows) {
      for (int k = i + 1; k <= r; k++)
        if (R(k, i) != 0.0) {
          R.swapRows(i, k);
          if (useB) B.swapRows(i, k);
          if (swaps) (*swaps)++;
          break;
        }
    }
    double pivot = R(i, i);
    if (pivot == 0.0) return false;
    for (int j = 1; j <= r; j++) {
      if (j == i) continue;
      double rji = R(j, i);
      for (int k = 1; k <= c; k++)
        if (k != i) R(j, k) = (R(j, k) * pivot - R(i, k) * rji) / p;
      if (useB)
        for (int k = 1; k <= B.ncols; k++) B(j, k) = (B(j, k) * pivot - rji * B(i, k)) / p;
      R(j, i) = 0.0;
    }
    p = pivot;
  }
  return true;
}

}  // namespace

Matrix Matrix::jordan(Matrix &B, int pivoting) const {
  Matrix R(*this);
  eliminate(R, B, pivoting != 0, ZeroPivot::Stop, nullptr);
  return R;
}

// Fraction-free elimination without pivoting: every diagonal element ends as
// the determinant. A zero pivot is replaced by exchanging in a lower row (which
// changes the sign); when there is none the matrix is singular.
double Matrix::determinant() const {
  if (!isAllocated()) return 1.0;
  Matrix R(*this), noB;
  int swaps = 0;
  if (!eliminate(R, noB, false, ZeroPivot::SwapRows, &swaps)) return 0.0;
  return swaps % 2 ? -R(1, 1) : R(1, 1);
}

double Matrix::Minor(int i, int j) const { return extract(i, j).determinant(); }

double Matrix::cofactor(int i, int j) const {
  double s = (i + j) % 2 == 0 ? 1.0 : -1.0;
  return s * (*this)(i, j) * Minor(i, j);
}

int Matrix::rank() const {
  Matrix U, D, V;
  svd(U, D, V);
  int k = D.nrows;
  while (k >= 1 && D(k, k) < 1e-7) k--;
  return k;
}

double Matrix::maxSingVal() const {
  Matrix U, D, V;
  svd(U, D, V);
  return D.isAllocated() ? D(1, 1) : 0.0;
}

// ---- cross product ------------------------------------------------------------------------

Vector cross(const Vector &a, const Vector &b, const std::vector<Vector> &further) {
  int n = a.nrows;
  // Columns without a vector (or rows a shorter vector lacks) are zero.
  Matrix M(n, n, 0.0);
  auto putColumn = [&](const Vector &v, int col) {
    if (col > n) return;
    for (int i = 1; i <= n && i <= v.nrows; i++) M(i, col) = v(i);
  };
  putColumn(a, 1);
  putColumn(b, 2);
  for (size_t k = 0; k < further.size(); k++) putColumn(further[k], 3 + static_cast<int>(k));
  Vector result(n, 1.0);
  for (int i = 1; i <= n; i++) {
    double s = 2 * ((n + i + 1) % 2) - 1;
    result(i) = s * M.Minor(i, n);
  }
  return result;
}
