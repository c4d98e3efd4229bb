// Singular value decomposition by the Golub-Reinsch algorithm: Householder
// bidiagonalisation followed by implicitly shifted QR iterations, then the
// singular values sorted in non-increasing order.
//
// The work is done on plain 1-based arrays (a copy of A, or of its transpose
// when A has fewer rows than columns, so that rows >= columns throughout); the
// results are then written into U, D and V through their virtual create and
// element access.

#include <cmath>
#include <vector>

#include "matrix/matrix.h"

namespace {

// Dense 1-based work array.
class Grid {
 public:
  Grid(int rows, int cols) : cols_(cols), data_((rows + 1) * (cols + 1), 0.0) {}
  double &operator()(int i, int j) { return data_[i * (cols_ + 1) + j]; }

 private:
  int cols_;
  std::vector<double> data_;
};

// sqrt(a^2 + b^2) without overflow or destructive underflow.
double pythag(double a, double b) {
  double absa = std::fabs(a), absb = std::fabs(b);
  if (absa > absb) return absa * std::sqrt(1.0 + (absb / absa) * (absb / absa));
  if (absb == 0.0) return 0.0;
  return absb * std::sqrt(1.0 + (absa / absb) * (absa / absb));
}

double withSignOf(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// Decomposes the m x n array a (m >= n) in place: a becomes the m x n left
// singular vectors, w[1..n] the singular values, v the n x n right singular
// vectors.
void decompose(Grid &a, int m, int n, std::vector<double> &w, Grid &v) {
  std::vector<double> rv1(n + 1, 0.0);
  double g = 0.0, scale = 0.0, anorm = 0.0;
  int l = 1;

  // Householder reduction to bidiagonal form.
  for (int i = 1; i <= n; i++) {
    l = i + 1;
    rv1[i] = scale * g;
    g = scale = 0.0;
    double s = 0.0;
    if (i <= m) {
      for (int k = i; k <= m; k++) scale += std::fabs(a(k, i));
      if (scale != 0.0) {
        for (int k = i; k <= m; k++) {
          a(k, i) /= scale;
          s += a(k, i) * a(k, i);
        }
        double f = a(i, i);
        g = -withSignOf(std::sqrt(s), f);
        double h = f * g - s;
        a(i, i) = f - g;
        for (int j = l; j <= n; j++) {
          s = 0.0;
          for (int k = i; k <= m; k++) s += a(k, i) * a(k, j);
          f = s / h;
          for (int k = i; k <= m; k++) a(k, j) += f * a(k, i);
        }
        for (int k = i; k <= m; k++) a(k, i) *= scale;
      }
    }
    w[i] = scale * g;
    g = s = scale = 0.0;
    if (i <= m && i != n) {
      for (int k = l; k <= n; k++) scale += std::fabs(a(i, k));
      if (scale != 0.0) {
        for (int k = l; k <= n; k++) {
          a(i, k) /= scale;
          s += a(i, k) * a(i, k);
        }
        double f = a(i, l);
        g = -withSignOf(std::sqrt(s), f);
        double h = f * g - s;
        a(i, l) = f - g;
        for (int k = l; k <= n; k++) rv1[k] = a(i, k) / h;
        for (int j = l; j <= m; j++) {
          s = 0.0;
          for (int k = l; k <= n; k++) s += a(j, k) * a(i, k);
          for (int k = l; k <= n; k++) a(j, k) += s * rv1[k];
        }
        for (int k = l; k <= n; k++) a(i, k) *= scale;
      }
    }
    anorm = std::fmax(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
  }

  // Accumulation of the right-hand transformations.
  for (int i = n; i >= 1; i--) {
    if (i < n) {
      if (g != 0.0) {
        // Double division avoids a possible underflow.
        for (int j = l; j <= n; j++) v(j, i) = (a(i, j) / a(i, l)) / g;
        for (int j = l; j <= n; j++) {
          double s = 0.0;
          for (int k = l; k <= n; k++) s += a(i, k) * v(k, j);
          for (int k = l; k <= n; k++) v(k, j) += s * v(k, i);
        }
      }
      for (int j = l; j <= n; j++) v(i, j) = v(j, i) = 0.0;
    }
    v(i, i) = 1.0;
    g = rv1[i];
    l = i;
  }

  // Accumulation of the left-hand transformations.
  for (int i = (m < n ? m : n); i >= 1; i--) {
    l = i + 1;
    g = w[i];
    for (int j = l; j <= n; j++) a(i, j) = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      for (int j = l; j <= n; j++) {
        double s = 0.0;
        for (int k = l; k <= m; k++) s += a(k, i) * a(k, j);
        double f = (s / a(i, i)) * g;
        for (int k = i; k <= m; k++) a(k, j) += f * a(k, i);
      }
      for (int j = i; j <= m; j++) a(j, i) *= g;
    } else {
      for (int j = i; j <= m; j++) a(j, i) = 0.0;
    }
    a(i, i) += 1.0;
  }

  // Diagonalisation of the bidiagonal form.
  for (int k = n; k >= 1; k--) {
    for (int its = 1; its <= 30; its++) {
      bool cancel = true;
      int nm = 0;
      for (l = k; l >= 1; l--) {
        nm = l - 1;
        // rv1[1] is always 0, so the scan ends at l = 1 at the latest; the
        // explicit test keeps non-finite input from reading w[0].
        if (l == 1 || std::fabs(rv1[l]) + anorm == anorm) {
          cancel = false;
          break;
        }
        if (std::fabs(w[nm]) + anorm == anorm) break;
      }
      if (cancel) {
        // Cancellation of rv1[l] when l > 1.
        double c = 0.0, s = 1.0;
        for (int i = l; i <= k; i++) {
          double f = s * rv1[i];
          rv1[i] = c * rv1[i];
          if (std::fabs(f) + anorm == anorm) break;
          g = w[i];
          double h = pythag(f, g);
          w[i] = h;
          h = 1.0 / h;
          c = g * h;
          s = -f * h;
          for (int j = 1; j <= m; j++) {
            double y = a(j, nm), z = a(j, i);
            a(j, nm) = y * c + z * s;
            a(j, i) = z * c - y * s;
          }
        }
      }
      double z = w[k];
      if (l == k) {
        // Convergence: make the singular value non-negative.
        if (z < 0.0) {
          w[k] = -z;
          for (int j = 1; j <= n; j++) v(j, k) = -v(j, k);
        }
        break;
      }
      if (its == 30) Matrix::error("No convergence in 30 SVDCMP iterations");
      // Shift from the bottom 2 x 2 minor.
      double x = w[l];
      nm = k - 1;
      double y = w[nm];
      g = rv1[nm];
      double h = rv1[k];
      double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = pythag(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + withSignOf(g, f))) - h)) / x;
      // Next QR transformation.
      double c = 1.0, s = 1.0;
      for (int j = l; j <= nm; j++) {
        int i = j + 1;
        g = rv1[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = pythag(f, h);
        rv1[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        for (int jj = 1; jj <= n; jj++) {
          x = v(jj, j);
          z = v(jj, i);
          v(jj, j) = x * c + z * s;
          v(jj, i) = z * c - x * s;
        }
        z = pythag(f, h);
        w[j] = z;
        if (z != 0.0) {
          z = 1.0 / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (int jj = 1; jj <= m; jj++) {
          y = a(jj, j);
          z = a(jj, i);
          a(jj, j) = y * c + z * s;
          a(jj, i) = z * c - y * s;
        }
      }
      rv1[l] = 0.0;
      rv1[k] = f;
      w[k] = x;
    }
  }
}

}  // namespace

void Matrix::svd(Matrix &U, Matrix &D, Matrix &V) const {
  bool transposed = nrows < ncols;
  int m = transposed ? ncols : nrows;
  int n = transposed ? nrows : ncols;
  Grid a(m, n), v(n, n);
  for (int i = 1; i <= m; i++)
    for (int j = 1; j <= n; j++) a(i, j) = transposed ? (*this)(j, i) : (*this)(i, j);
  std::vector<double> w(n + 1, 0.0);
  if (n > 0) decompose(a, m, n, w, v);

  // Insertion sort of the singular values into non-increasing order, moving
  // the columns of both factors alike; equal values keep their order.
  for (int i = 2; i <= n; i++) {
    for (int k = i; k >= 2 && w[k - 1] < w[k]; k--) {
      std::swap(w[k], w[k - 1]);
      for (int j = 1; j <= m; j++) std::swap(a(j, k), a(j, k - 1));
      for (int j = 1; j <= n; j++) std::swap(v(j, k), v(j, k - 1));
    }
  }

  // A = a w v^T, or for the transposed case A^T = a w v^T, i.e. A = v w a^T.
  Grid &left = transposed ? v : a;
  Grid &right = transposed ? a : v;
  int leftRows = transposed ? n : m, rightRows = transposed ? m : n;
  U.create(leftRows, n);
  for (int i = 1; i <= leftRows; i++)
    for (int j = 1; j <= n; j++) U(i, j) = left(i, j);
  D.create(n, n, 0.0);
  for (int i = 1; i <= n; i++) D(i, i) = w[i];
  V.create(rightRows, n);
  for (int i = 1; i <= rightRows; i++)
    for (int j = 1; j <= n; j++) V(i, j) = right(i, j);
}
