#include "tools/learn-tables/sampleStatistics.h"

#include <algorithm>
#include <cmath>
#include <thread>

std::vector<double> sampleMean(const SampleSet &s) {
  std::vector<double> mean(s.dim(), 0.0);
  for (size_t k = 0; k < s.count(); ++k) {
    const float *x = s.row(k);
    for (int i = 0; i < s.dim(); ++i) mean[i] += x[i];
  }
  if (s.count() > 0)
    for (double &m : mean) m /= (double)s.count();
  return mean;
}

std::vector<double> sampleVariance(const SampleSet &s, const std::vector<double> &mean) {
  std::vector<double> var(s.dim(), 0.0);
  for (size_t k = 0; k < s.count(); ++k) {
    const float *x = s.row(k);
    for (int i = 0; i < s.dim(); ++i) {
      const double d = x[i] - mean[i];
      var[i] += d * d;
    }
  }
  if (s.count() > 0)
    for (double &v : var) v /= (double)s.count();
  return var;
}

namespace {

const int kBatch = 256;  // samples centred at a time
const int kBlock = 4;    // covariance rows and columns per register block

// Two doubles that the compiler handles as one SIMD register; the element
// operations round exactly as scalar ones do.
typedef double Pair __attribute__((vector_size(16)));

// One centred batch in two layouts: single dimensions (row i: the batch's
// values of dimension i) and interleaved dimension pairs (entry (p, b):
// the values of dimensions 2p and 2p + 1 of sample b). Dimensions are
// padded with zeros to a multiple of kBlock.
struct Batch {
  int samples = 0;
  std::vector<double> single;
  std::vector<Pair> pairs;
};

const int kColumnChunk = 128;  // columns whose batch values stay in cache together

// Adds the batch to the covariance entries (i, j) with i0 <= i < i0 + 4 and
// max(i, j0) <= j < j1. Each entry adds the batch's sum, accumulated in
// sample order, so the result does not depend on how the work is dealt out.
void accumulateBlock(const Batch &x, int dim, int i0, int j0, int j1, std::vector<double> &cov) {
  const double *a[kBlock];
  for (int r = 0; r < kBlock; ++r) a[r] = &x.single[(size_t)(i0 + r) * kBatch];
  for (int jb = std::max(i0, j0); jb < j1; jb += kBlock) {
    const Pair *y0 = &x.pairs[(size_t)(jb / 2) * kBatch];
    const Pair *y1 = y0 + kBatch;
    Pair acc[kBlock][2] = {};
    for (int b = 0; b < x.samples; ++b) {
      const Pair p0 = y0[b], p1 = y1[b];
      for (int r = 0; r < kBlock; ++r) {
        const Pair ar = {a[r][b], a[r][b]};
        acc[r][0] += ar * p0;
        acc[r][1] += ar * p1;
      }
    }
    for (int r = 0; r < kBlock && i0 + r < dim; ++r) {
      double *c = &cov[(size_t)(i0 + r) * dim];
      for (int k = 0; k < kBlock; ++k) {
        const int j = jb + k;
        if (j >= i0 + r && j < dim) c[j] += acc[r][k / 2][k % 2];
      }
    }
  }
}

// The row blocks block0, block0 + step, ... of one batch, a column chunk at
// a time so that the chunk's values are reused from the cache.
void accumulateRows(const Batch &x, int dim, int blocks, int block0, int step,
                    std::vector<double> &cov) {
  for (int j0 = 0; j0 < dim; j0 += kColumnChunk) {
    const int j1 = std::min(dim, j0 + kColumnChunk);
    for (int block = block0; block < blocks && block * kBlock < j1; block += step)
      accumulateBlock(x, dim, block * kBlock, j0, j1, cov);
  }
}

}  // namespace

std::vector<double> sampleCovariance(const SampleSet &s, const std::vector<double> &mean,
                                     int threads) {
  const int dim = s.dim();
  const int blocks = (dim + kBlock - 1) / kBlock, padded = blocks * kBlock;
  threads = std::max(1, std::min(threads, blocks));
  std::vector<double> cov((size_t)dim * dim, 0.0);
  Batch x;
  x.single.assign((size_t)padded * kBatch, 0.0);
  x.pairs.assign((size_t)padded / 2 * kBatch, Pair{0.0, 0.0});
  for (size_t start = 0; start < s.count(); start += kBatch) {
    x.samples = (int)std::min<size_t>(kBatch, s.count() - start);
    for (int b = 0; b < x.samples; ++b) {
      const float *row = s.row(start + b);
      for (int i = 0; i < dim; ++i) {
        const double v = row[i] - mean[i];
        x.single[(size_t)i * kBatch + b] = v;
        x.pairs[(size_t)(i / 2) * kBatch + b][i % 2] = v;
      }
    }
    // Row blocks are dealt out round-robin: the triangle shrinks along the rows.
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
accumulateRows(x, dim, blocks, t, threads, cov);
      });
    }
    for (std::thread &w : workers) w.join();
  }
  const double n = (double)std::max<size_t>(1, s.count());
  for (int i = 0; i < dim; ++i) {
    for (int j = i; j < dim; ++j) {
      cov[(size_t)i * dim + j] /= n;
      cov[(size_t)j * dim + i] = cov[(size_t)i * dim + j];
    }
  }
  return cov;
}

bool principalComponents(const SampleSet &s, int count, int threads, PrincipalComponents &out) {
  out.mean = sampleMean(s);
  return symmetricEigen(sampleCovariance(s, out.mean, threads), s.dim(), count, out.eigen);
}

std::vector<double> inverseStandardDeviations(const SampleSet &s) {
  std::vector<double> var = sampleVariance(s, sampleMean(s));
  std::vector<double> scale(var.size(), 1.0);
  for (size_t i = 0; i < var.size(); ++i)
    if (var[i] > 0.0) scale[i] = 1.0 / std::sqrt(var[i]);
  return scale;
}
