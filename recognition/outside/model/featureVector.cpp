/*
 * Implements checked float vectors and row-major matrices: element access, sum, difference,
 * scaling, sum of squared differences and correlation for vectors, and transpose and products for
 * matrices. Each operation on two operands checks their sizes first and throws
 * std::invalid_argument on a mismatch, so no loop ever reads past an end. Sums are accumulated in
 * double and narrowed to float only at the end.
 */
#include "recognition/outside/model/featureVector.h"

#include <cmath>
#include <stdexcept>

// A zero or negative dims gives an empty vector, so a negative int never reaches the vector's
// size_t size.
FeatureVector::FeatureVector(int dims, float fill) : m_data(dims > 0 ? dims : 0, fill) {}

// A zero or negative dims empties the vector; growing keeps the existing values.
void FeatureVector::setNumDims(int dims) { m_data.resize(dims > 0 ? dims : 0, 0.0f); }

float &FeatureVector::at(int i) {
  if (i < 0 || i >= numDims())
    throw std::invalid_argument("FeatureVector: index out of range");
  return m_data[i];
}

float FeatureVector::at(int i) const {
  if (i < 0 || i >= numDims())
    throw std::invalid_argument("FeatureVector: index out of range");
  return m_data[i];
}

void FeatureVector::requireSameSize(const FeatureVector &o) const {
  if (o.numDims() != numDims())
    throw std::invalid_argument("FeatureVector: dimensions differ");
}

FeatureVector FeatureVector::operator+(const FeatureVector &o) const {
  requireSameSize(o);
  // The copy takes this vector's size, which requireSameSize has just made equal to o's, so both
  // indexings stay in range.
  FeatureVector r(*this);
  for (size_t i = 0; i < m_data.size(); ++i)
    r.m_data[i] += o.m_data[i];
  return r;
}

FeatureVector FeatureVector::operator-(const FeatureVector &o) const {
  requireSameSize(o);
  FeatureVector r(*this);
  for (size_t i = 0; i < m_data.size(); ++i)
    r.m_data[i] -= o.m_data[i];
  return r;
}

FeatureVector FeatureVector::operator*(float f) const {
  FeatureVector r(*this);
  for (float &v : r.m_data)
    v *= f;
  return r;
}

// Example: (1, 2) against (3, 5) gives 4 + 9 = 13.
float FeatureVector::compSSD(const FeatureVector &o) const {
  requireSameSize(o);
  double s = 0;
  for (size_t i = 0; i < m_data.size(); ++i) {
    const double d = m_data[i] - o.m_data[i];
    s += d * d;
  }
  return static_cast<float>(s);
}

// Two passes: the means first, then the centred cross and self sums, with r = sab / sqrt(saa *
// sbb). Example: (1, 2, 3) against (2, 4, 6) has means 2 and 4, sab = 4, saa = 2 and sbb = 8, so r
// = 4 / 4 = 1.
float FeatureVector::compCorrelation(const FeatureVector &o) const {
  requireSameSize(o);
  const size_t n = m_data.size();
  if (n == 0)
    return 0.0f;
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) {
    ma += m_data[i];
    mb += o.m_data[i];
  }
  ma /= n;
  mb /= n;
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < n; ++i) {
    const double a = m_data[i] - ma, b = o.m_data[i] - mb;
    sab += a * b;
    saa += a * a;
    sbb += b * b;
  }
  // This also keeps the division from being by zero.
  if (saa <= 0 || sbb <= 0)
    return 0.0f;
  return static_cast<float>(sab / std::sqrt(saa * sbb));
}

// When either size is not positive, both become 0, so m_data's size always equals m_rows * m_cols.
FeatureMatrix::FeatureMatrix(int rows, int cols, float fill)
    : m_rows(rows > 0 && cols > 0 ? rows : 0), m_cols(rows > 0 && cols > 0 ? cols : 0),
      m_data(static_cast<size_t>(m_rows) * m_cols, fill) {}

float &FeatureMatrix::operator()(int i, int j) {
  if (i < 0 || j < 0 || i >= m_rows || j >= m_cols)
    throw std::invalid_argument("FeatureMatrix: index out of range");
  // Row-major: in a 2 x 3 matrix, (1, 2) lies at 1 * 3 + 2 = 5.
  return m_data[static_cast<size_t>(i) * m_cols + j];
}

float FeatureMatrix::operator()(int i, int j) const {
  if (i < 0 || j < 0 || i >= m_rows || j >= m_cols)
    throw std::invalid_argument("FeatureMatrix: index out of range");
  return m_data[static_cast<size_t>(i) * m_cols + j];
}

FeatureMatrix FeatureMatrix::transpose() const {
  FeatureMatrix t(m_cols, m_rows);
  for (int i = 0; i < m_rows; ++i)
    for (int j = 0; j < m_cols; ++j)
      t(j, i) = (*this)(i, j);
  return t;
}

FeatureVector FeatureMatrix::operator*(const FeatureVector &v) const {
  if (v.numDims() != m_cols)
    throw std::invalid_argument("FeatureMatrix: sizes differ");
  FeatureVector r(m_rows);
  for (int i = 0; i < m_rows; ++i) {
    double s = 0;
    for (int j = 0; j < m_cols; ++j)
      s += static_cast<double>((*this)(i, j)) * v[j];
    r[i] = static_cast<float>(s);
  }
  return r;
}

// r(i, j) is the sum over k of this(i, k) * m(k, j); the result is m_rows x m.m_cols.
FeatureMatrix FeatureMatrix::operator*(const FeatureMatrix &m) const {
  if (m.m_rows != m_cols)
    throw std::invalid_argument("FeatureMatrix: sizes differ");
  FeatureMatrix r(m_rows, m.m_cols);
  for (int i = 0; i < m_rows; ++i)
    for (int j = 0; j < m.m_cols; ++j) {
      double s = 0;
      for (int k = 0; k < m_cols; ++k)
        s += static_cast<double>((*this)(i, k)) * m(k, j);
      r(i, j) = static_cast<float>(s);
    }
  return r;
}
