#ifndef LEARN_TABLES_SAMPLESTATISTICS_H
#define LEARN_TABLES_SAMPLESTATISTICS_H

#include <cstddef>
#include <vector>

#include "tools/learn-tables/symmetricEigen.h"

// Training vectors of one descriptor stage, all of one length, in the order
// they were added.
class SampleSet {
 public:
  explicit SampleSet(int dim) : dim_(dim) {}
  int dim() const { return dim_; }
  size_t count() const { return dim_ > 0 ? data_.size() / dim_ : 0; }
  // Appends the first dim values of v.
  void add(const float *v) { data_.insert(data_.end(), v, v + dim_); }
  const float *row(size_t i) const { return &data_[i * dim_]; }

 private:
  int dim_;
  std::vector<float> data_;
};

// Per-dimension mean (double sums in sample order).
std::vector<double> sampleMean(const SampleSet &s);
// Per-dimension variance around the mean, divided by the sample count.
std::vector<double> sampleVariance(const SampleSet &s, const std::vector<double> &mean);
// Covariance matrix (dim x dim, row-major) around the mean, divided by the
// sample count. Work is split over `threads` threads by matrix rows; every
// entry sums the samples in the same order, so the result does not depend
// on the thread count.
std::vector<double> sampleCovariance(const SampleSet &s, const std::vector<double> &mean,
                                     int threads);

// Principal components: the mean and the `count` leading eigenvectors of the
// covariance (see symmetricEigen for order and signs). False when the
// eigen-decomposition fails.
struct PrincipalComponents {
  std::vector<double> mean;
  EigenSystem eigen;
};
bool principalComponents(const SampleSet &s, int count, int threads, PrincipalComponents &out);

// Per-dimension normaliser 1 / standard deviation; 1 for a dimension that
// does not vary.
std::vector<double> inverseStandardDeviations(const SampleSet &s);

#endif
