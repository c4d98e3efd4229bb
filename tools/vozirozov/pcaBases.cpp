/*
 * Estimates a principal-component basis from the descriptors of a record list, projects records
 * onto it, and reads and writes the mean and basis as text. estimatePcaBase checks the list,
 * averages and centres the descriptors, sums the upper triangle of the scatter matrix, mirrors it
 * and passes it to jacobi. jacobi diagonalises a copy by plane rotations and ends with
 * sortEigenvectors, so the first K eigenvector columns become the basis rows. Matrix and Vector
 * are indexed from 1, so loops over them run 1..n while the float arrays run 0..D-1.
 */
#include "pcaBases.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <locale>
#include <memory>
#include <ostream>
#include <vector>

#include "ImageContent/report.h"
#include "matrix/matrix.h"

namespace {

const unsigned kMinimumFeatures = 100;
const int kMaxSweeps = 50;

// One Jacobi rotation of the pair a(i,j), a(k,l) by sine s and tau = s / (1 + c); both new values
// are computed from the old g and h, which is why both are read before either is written.
inline void rotate(Matrix &a, int i, int j, int k, int l, double s, double tau) {
  double g = a(i, j), h = a(k, l);
  a(i, j) = g - s * (h + g * tau);
  a(k, l) = h + s * (g - h * tau);
}

}  // namespace

// Selection sort on the 1-based eigenvalues: for each position it takes the largest remaining
// value, and the >= lets the last of equal values win, then swaps that value's column of v alike.
// Example: d = (1, 3, 3) picks the third entry for position 1, giving (3, 3, 1).
void sortEigenvectors(Vector &d, Matrix &v) {
  const int n = d.nrows;
  for (int i = 1; i < n; i++) {
    int k = i;
    double p = d(i, 1);
    for (int j = i + 1; j <= n; j++)
      if (d(j, 1) >= p) {
        k = j;
        p = d(j, 1);
      }
    if (k != i) {
      d(k, 1) = d(i, 1);
      d(i, 1) = p;
      for (int j = 1; j <= v.nrows; j++) {
        double t = v(j, i);
        v(j, i) = v(j, k);
        v(j, k) = t;
      }
    }
  }
}

// Each sweep rotates away every off-diagonal a(p,q) above the threshold and accumulates the
// rotations in v. d holds the running eigenvalues, b their value at the start of the sweep and z
// the sweep's changes, folded into b at its end.
void jacobi(const Matrix &input, Vector &d, Matrix &v) {
  const int n = input.nrows;
  // An empty or non-square input gives cleared outputs and no error.
  if (n <= 0 || input.ncols != n) {
    d.clear();
    v.clear();
    return;
  }
  // The rotations work on a copy, and only its upper triangle is ever read or updated.
  Matrix a(input);
  d.create(n, 1);
  v.create(n, n, 0.0);
  std::vector<double> b(n + 1), z(n + 1, 0.0);
  for (int p = 1; p <= n; p++) {
    v(p, p) = 1.0;
    b[p] = d(p, 1) = a(p, p);
  }
  for (int sweep = 1; sweep <= kMaxSweeps; sweep++) {
    double sm = 0;
    for (int p = 1; p < n; p++)
      for (int q = p + 1; q <= n; q++) sm += std::fabs(a(p, q));
    // Exact zero is the only convergence test; entries reach zero through the negligible-entry
    // branch below.
    if (sm == 0.0) {
      sortEigenvectors(d, v);
      return;
    }
    // In the first three sweeps only entries above a fifth of the mean off-diagonal magnitude are
    // rotated; later every nonzero one. Example: n = 4, sm = 8 gives 0.2 * 8 / 16 = 0.1.
    const double threshold = sweep < 4 ? 0.2 * sm / ((double)n * n) : 0.0;
    for (int p = 1; p < n; p++) {
      for (int q = p + 1; q <= n; q++) {
        double g = 100.0 * std::fabs(a(p, q));
        // After four sweeps an entry too small to change either diagonal value in floating point
        // (100 |a| added to |d| leaves |d| unchanged) is set to zero without rotating.
        if (sweep > 4 && std::fabs(d(p, 1)) + g == std::fabs(d(p, 1)) &&
            std::fabs(d(q, 1)) + g == std::fabs(d(q, 1))) {
          a(p, q) = 0.0;
        } else if (std::fabs(a(p, q)) > threshold) {
          double h = d(q, 1) - d(p, 1), t;
          // When h dwarfs a(p,q), t = a / h is taken directly so theta squared cannot overflow.
          if (std::fabs(h) + g == std::fabs(h)) {
            t = a(p, q) / h;
          } else {
            // Otherwise t is the smaller root of t^2 + 2 theta t - 1 = 0, keeping the rotation at
            // most 45 degrees.
            double theta = 0.5 * h / a(p, q);
            t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
            if (theta < 0.0) t = -t;
          }
          double c = 1.0 / std::sqrt(1 + t * t), s = t * c, tau = s / (1.0 + c);
          h = t * a(p, q);
          z[p] -= h;
          z[q] += h;
          d(p, 1) -= h;
          d(q, 1) += h;
          a(p, q) = 0.0;
          // The three ranges of j (before p, between p and q, after q) reach every element of rows
          // and columns p and q while staying in the upper triangle.
          for (int j = 1; j < p; j++) rotate(a, j, p, j, q, s, tau);
          for (int j = p + 1; j < q; j++) rotate(a, p, j, j, q, s, tau);
          for (int j = q + 1; j <= n; j++) rotate(a, p, j, q, j, s, tau);
          // Applying each rotation to columns p and q of v keeps its columns the eigenvectors of
          // the accumulated transform.
          for (int j = 1; j <= n; j++) rotate(v, j, p, j, q, s, tau);
        }
      }
    }
    for (int p = 1; p <= n; p++) {
      b[p] += z[p];
      d(p, 1) = b[p];
      z[p] = 0.0;
    }
  }
  Matrix::error("Too many iterations in routine JACOBI");
}

bool estimatePcaBase(VoziList &list, float *mean, float *basis, unsigned K) {
  reportOut() << "Estimating pca base for " << list.size() << " features..." << std::endl;
  if (list.size() < kMinimumFeatures) {
    reportOut() << "Too few features for pca" << std::endl;
    return false;
  }
  const int D = list[0] ? list[0]->size : 0;
  for (const VoziRecord *r : list) {
    if (!r || !r->vec || r->size != D) {
      reportOut() << "pca: every record needs a descriptor of " << D << " values" << std::endl;
      return false;
    }
  }
  // Checked before any record is changed, so every refusal leaves the list as it was.
  if (!mean || !basis || K == 0 || D <= 0 || K > (unsigned)D) {
    reportOut() << "pca: cannot keep " << K << " components of " << D << " values" << std::endl;
    return false;
  }
  const float count = (float)list.size();
  for (int i = 0; i < D; i++) {
    float sum = 0;
    for (const VoziRecord *r : list) sum += r->vec[i];
    mean[i] = sum / count;
  }
  // Records are centred in place and stay centred after the projection below.
  for (VoziRecord *r : list)
    for (int i = 0; i < D; i++) r->vec[i] -= mean[i];

  // Summed in double and not divided by the count, which scales the eigenvalues but leaves the
  // eigenvectors and their order unchanged.
  Matrix scatter(D, D, 0.0);
  for (const VoziRecord *r : list)
    for (int i = 0; i < D; i++)
      for (int j = i; j < D; j++) scatter(i + 1, j + 1) += (double)r->vec[i] * r->vec[j];
  for (int i = 1; i <= D; i++)
    for (int j = 1; j < i; j++) scatter(i, j) = scatter(j, i);

  Vector eigenvalues;
  Matrix eigenvectors;
  jacobi(scatter, eigenvalues, eigenvectors);
  for (unsigned k = 0; k < K; k++)
    for (int i = 0; i < D; i++) basis[k * D + i] = (float)eigenvectors(i + 1, (int)k + 1);

  // A buffer is needed because r->vec[k] is overwritten while later sums still read vec. Example:
  // D = 128, K = 36 leaves 36 values at the front of vec and size 36.
  std::vector<float> projected(K);
  for (VoziRecord *r : list) {
    for (unsigned k = 0; k < K; k++) {
      float sum = 0;
      for (int i = 0; i < D; i++) sum += basis[k * D + i] * r->vec[i];
      projected[k] = sum;
    }
    for (unsigned k = 0; k < K; k++) r->vec[k] = projected[k];
    r->size = (int)K;  // the array keeps its allocation
  }
  return true;
}

void projectFeatures(VoziList &list, const float *mean, const float *basis, int K) {
  reportOut() << std::endl;
  for (VoziRecord *r : list)
    if (r) r->pca(K, mean, basis);
}

namespace {

// Reads a count and that many floats; false when the values do not fill it.
bool readValues(std::istream &in, unsigned &count, std::unique_ptr<float[]> &values) {
  // Read as long long so negative counts and counts above unsigned's range are refused, not
  // wrapped.
  long long n;
  if (!(in >> n) || n < 0 || n > (long long)std::numeric_limits<unsigned>::max()) return false;
  // Values arrive one per line: a count beyond what the stream could still
  // hold is refused before anything is allocated.
  std::vector<float> read;
  // Reservation is capped at 65536; the vector grows only as values actually arrive.
  read.reserve((size_t)std::min<long long>(n, 1 << 16));
  float v;
  for (long long i = 0; i < n; i++) {
    if (!(in >> v) || !std::isfinite(v)) return false;
    read.push_back(v);
  }
  count = (unsigned)n;
  // A zero count still allocates one element, so a successful read never leaves values null.
  values.reset(new float[n > 0 ? (size_t)n : 1]);
  for (long long i = 0; i < n; i++) values[i] = read[i];
  return true;
}

}  // namespace

bool loadPcaVectors(const char *name, float *&mean, unsigned &meanCount, float *&basis,
                    unsigned &basisCount) {
  reportOut() << "Loading pca vectors from " << (name ? name : "") << std::endl;
  std::ifstream file;
  if (name) file.open(name);
  if (!name || !file) {
    reportOut() << "No pca vectors in " << (name ? name : "") << std::endl;
    return false;
  }
  // The classic locale fixes the decimal point whatever the environment's locale.
  file.imbue(std::locale::classic());
  unsigned c1 = 0, c2 = 0;
  std::unique_ptr<float[]> m, b;
  if (!readValues(file, c1, m) || !readValues(file, c2, b)) {
    reportOut() << "Malformed pca vectors in " << name << std::endl;
    return false;
  }
  // Outputs are assigned only after both blocks are read; on failure the unique_ptrs free whatever
  // was read.
  mean = m.release();
  basis = b.release();
  meanCount = c1;
  basisCount = c2;
  return true;
}

bool savePcaVectors(const char *name, const float *mean, unsigned meanCount, const float *basis,
                    unsigned basisCount) {
  reportOut() << "Saving pca vectors in " << (name ? name : "") << std::endl;
  std::ofstream file;
  if (name) file.open(name, std::ios::out | std::ios::trunc);
  if (!name || !file || (meanCount && !mean) || (basisCount && !basis)) {
    reportOut() << "Saving error " << std::endl;
    return false;
  }
  file.imbue(std::locale::classic());
  file << meanCount << '\n';
  for (unsigned i = 0; i < meanCount; i++) file << mean[i] << '\n';
  file << basisCount << '\n';
  for (unsigned i = 0; i < basisCount; i++) file << basis[i] << '\n';
  // Closing before the test catches write errors that show only when the buffer is flushed.
  file.close();
  if (!file) {
    reportOut() << "Saving error " << std::endl;
    return false;
  }
  return true;
}
