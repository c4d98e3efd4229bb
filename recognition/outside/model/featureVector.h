#ifndef RECOGNITION_OUTSIDE_FEATUREVECTOR_H
#define RECOGNITION_OUTSIDE_FEATUREVECTOR_H

// Small float vectors and matrices (0-based) for calibration, voting and
// result files. Operations on operands of different sizes throw
// std::invalid_argument instead of reading past an end.

#include <utility>
#include <vector>

class FeatureVector {
public:
  FeatureVector() {}
  explicit FeatureVector(int dims, float fill = 0.0f);
  // Takes the values over without copying them.
  explicit FeatureVector(std::vector<float> &&values) : m_data(std::move(values)) {}

  int numDims() const { return static_cast<int>(m_data.size()); }
  void clear() { m_data.clear(); }
  // Resizes to dims elements; new elements are 0.
  void setNumDims(int dims);
  void setValue(int i, float v) { at(i) = v; }
  float getValue(int i) const { return at(i); }

  // Checked element access.
  float &at(int i);
  float at(int i) const;
  float &operator[](int i) { return at(i); }
  float operator[](int i) const { return at(i); }
  const std::vector<float> &getData() const { return m_data; }
  // The numDims() values, unchecked, for loops over all of them.
  float *data() { return m_data.data(); }

  FeatureVector operator+(const FeatureVector &o) const;
  FeatureVector operator-(const FeatureVector &o) const;
  FeatureVector operator*(float f) const;

  // Sum of squared differences.
  float compSSD(const FeatureVector &o) const;
  // Pearson correlation of the elements, in -1..1; 0 when either vector is
  // constant (no spread to correlate).
  float compCorrelation(const FeatureVector &o) const;

private:
  void requireSameSize(const FeatureVector &o) const;
  std::vector<float> m_data;
};

class FeatureMatrix {
public:
  FeatureMatrix() : m_rows(0), m_cols(0) {}
  FeatureMatrix(int rows, int cols, float fill = 0.0f);

  int numRows() const { return m_rows; }
  int numCols() const { return m_cols; }
  float &operator()(int i, int j);
  float operator()(int i, int j) const;

  FeatureMatrix transpose() const;
  FeatureVector operator*(const FeatureVector &v) const;
  FeatureMatrix operator*(const FeatureMatrix &m) const;

private:
  int m_rows, m_cols;
  std::vector<float> m_data; // row-major
};

#endif
