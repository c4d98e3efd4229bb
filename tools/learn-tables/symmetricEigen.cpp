#include "tools/learn-tables/symmetricEigen.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// sqrt(a^2 + b^2) without overflow of the squares.
double pythag(double a, double b) {
  const double absa = std::fabs(a), absb = std::fabs(b);
  if (absa > absb) {
    const double r = absb / absa;
    return absa * std::sqrt(1.0 + r * r);
  }
  if (absb == 0.0) return 0.0;
  const double r = absa / absb;
  return absb * std::sqrt(1.0 + r * r);
}

// One Householder reflector H = I - beta v v^T acting on indices first..dim-1.
struct Reflector {
  int first = 0;
  double beta = 0.0;
  std::vector<double> v;
};

// Reduces a (dim x dim, symmetric, row-major) to the tridiagonal matrix with
// diagonal d and off-diagonal e (e[k] at (k, k+1); e[dim-1] = 0), so that
// T = Q^T A Q with Q the product of the reflectors in order.
void tridiagonalize(std::vector<double> &a, int n, std::vector<double> &d, std::vector<double> &e,
                    std::vector<Reflector> &reflectors) {
  d.assign(n, 0.0);
  e.assign(n, 0.0);
  std::vector<double> p(n), w(n);
  for (int k = 0; k + 2 < n; ++k) {
    const int first = k + 1, m = n - first;
    const double *x = &a[(size_t)k * n + first];  // row k right of the diagonal
    double sigma = 0.0;
    for (int i = 1; i < m; ++i) sigma += x[i] * x[i];
    d[k] = a[(size_t)k * n + k];
    Reflector h;
    h.first = first;
    if (sigma == 0.0) {
      e[k] = x[0];  // already tridiagonal in this row: no reflection
      reflectors.push_back(h);
      continue;
    }
    const double norm = std::sqrt(x[0] * x[0] + sigma);
    const double alpha = x[0] <= 0.0 ? norm : -norm;
    h.v.assign(x, x + m);
    h.v[0] = x[0] - alpha;
    h.beta = 2.0 / (h.v[0] * h.v[0] + sigma);
    e[k] = alpha;

    // Trailing block B: B -= v w^T + w v^T with p = beta B v and
    // w = p - (beta / 2)(p^T v) v. p is gathered row by row (B is symmetric)
    // so that the inner loops run over contiguous memory.
    const std::vector<double> &v = h.v;
    std::fill(p.begin(), p.begin() + m, 0.0);
    for (int j = 0; j < m; ++j) {
      const double vj = h.beta * v[j];
      const double *row = &a[(size_t)(first + j) * n + first];
      for (int i = 0; i < m; ++i) p[i] += vj * row[i];
    }
    double pv = 0.0;
    for (int i = 0; i < m; ++i) pv += p[i] * v[i];
    const double K = 0.5 * h.beta * pv;
    for (int i = 0; i < m; ++i) w[i] = p[i] - K * v[i];
    for (int i = 0; i < m; ++i) {
      double *row = &a[(size_t)(first + i) * n + first];
      const double vi = v[i], wi = w[i];
      for (int j = 0; j < m; ++j) row[j] -= vi * w[j] + wi * v[j];
    }
    reflectors.push_back(h);
  }
  if (n >= 2) {
    d[n - 2] = a[(size_t)(n - 2) * n + (n - 2)];
    e[n - 2] = a[(size_t)(n - 2) * n + (n - 1)];
  }
  d[n - 1] = a[(size_t)(n - 1) * n + (n - 1)];
  e[n - 1] = 0.0;
}

// Implicit QL with Wilkinson-type shifts on the tridiagonal (d, e). zt holds
// the eigenvectors of T as rows (starts as the identity); d receives the
// eigenvalues in no particular order.
bool tridiagonalQl(std::vector<double> &d, std::vector<double> &e, std::vector<double> &zt,
                   int n) {
  // An off-diagonal value is negligible against the largest row of T, not
  // only against its neighbours: a covariance of rank below its size has a
  // cluster of eigenvalues at rounding level that a purely local test would
  // never split.
  double norm = 0.0;
  for (int i = 0; i < n; ++i) norm = std::max(norm, std::fabs(d[i]) + std::fabs(e[i]));
  for (int l = 0; l < n; ++l) {
    int iterations = 0;
    int m;
    do {
      for (m = l; m < n - 1; ++m) {
        const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
        if (std::fabs(e[m]) + dd == dd || std::fabs(e[m]) + norm == norm) break;
      }
      if (m == l) break;
      if (++iterations > 100) return false;
      double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
      double r = pythag(g, 1.0);
      g = d[m] - d[l] + e[l] / (g + (g >= 0.0 ? std::fabs(r) : -std::fabs(r)));
      double s = 1.0, c = 1.0, p = 0.0;
      int i;
      bool underflow = false;
      for (i = m - 1; i >= l; --i) {
        double f = s * e[i];
        const double b = c * e[i];
        r = pythag(f, g);
        e[i + 1] = r;
        if (r == 0.0) {
          d[i + 1] -= p;
          e[m] = 0.0;
          underflow = true;
          break;
        }
        s = f / r;
        c = g / r;
        g = d[i + 1] - p;
        r = (d[i] - g) * s + 2.0 * c * b;
        p = s * r;
        d[i + 1] = g + p;
        g = c * r - b;
        double *zi = &zt[(size_t)i * n], *zj = &zt[(size_t)(i + 1) * n];
        for (int k = 0; k < n; ++k) {
          f = zj[k];
          zj[k] = s * zi[k] + c * f;
          zi[k] = c * zi[k] - s * f;
        }
      }
      if (underflow) continue;
      d[l] -= p;
      e[l] = g;
      e[m] = 0.0;
    } while (m != l);
  }
  return true;
}

}  // namespace

bool symmetricEigen(std::vector<double> a, int n, int count, EigenSystem &out) {
  if (n <= 0 || count < 0 || count > n || a.size() != (size_t)n * n) return false;
  std::vector<double> d, e;
  std::vector<Reflector> reflectors;
  tridiagonalize(a, n, d, e, reflectors);
  a.clear();
  a.shrink_to_fit();

  std::vector<double> zt((size_t)n * n, 0.0);
  for (int i = 0; i < n; ++i) zt[(size_t)i * n + i] = 1.0;
  if (!tridiagonalQl(d, e, zt, n)) return false;

  // Descending eigenvalues; equal values keep the solver's order.
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return d[x] > d[y]; });

  out.dim = n;
  out.values.assign(count, 0.0);
  out.vectors.assign((size_t)count * n, 0.0);
  for (int k = 0; k < count; ++k) {
    out.values[k] = d[order[k]];
    double *x = &out.vectors[(size_t)k * n];
    const double *z = &zt[(size_t)order[k] * n];
    std::copy(z, z + n, x);
    // Eigenvector of A = Q z = H_0 (H_1 (... H_last z)).
    for (int r = (int)reflectors.size() - 1; r >= 0; --r) {
      const Reflector &h = reflectors[r];
      if (h.beta == 0.0) continue;
      const int m = n - h.first;
      double dot = 0.0;
      for (int i = 0; i < m; ++i) dot += h.v[i] * x[h.first + i];
      const double f = h.beta * dot;
      for (int i = 0; i < m; ++i) x[h.first + i] -= f * h.v[i];
    }
    double norm = 0.0;
    for (int i = 0; i < n; ++i) norm += x[i] * x[i];
    norm = std::sqrt(norm);
    int largest = 0;
    for (int i = 0; i < n; ++i) {
      if (std::fabs(x[i]) > std::fabs(x[largest])) largest = i;
    }
    const double scale = (x[largest] < 0.0 ? -1.0 : 1.0) / norm;
    for (int i = 0; i < n; ++i) x[i] *= scale;
  }
  return true;
}
