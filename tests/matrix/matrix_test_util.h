#ifndef TESTS_MATRIX_TEST_UTIL_H
#define TESTS_MATRIX_TEST_UTIL_H

#include <gtest/gtest.h>

#include <initializer_list>

#include "matrix/matrix.h"

// Builds a matrix from its rows.
inline Matrix rows(std::initializer_list<std::initializer_list<double>> values) {
  int r = static_cast<int>(values.size());
  int c = r ? static_cast<int>(values.begin()->size()) : 0;
  Matrix a(r, c);
  int i = 1;
  for (auto &row : values) {
    int j = 1;
    for (double x : row) a(i, j++) = x;
    i++;
  }
  return a;
}

inline Vector vec(std::initializer_list<double> values) {
  Vector v;
  v.setVect(values);
  return v;
}

// Element-wise comparison with a shape check.
inline void expectNear(const Matrix &a, const Matrix &b, double tol) {
  ASSERT_EQ(a.nrows, b.nrows);
  ASSERT_EQ(a.ncols, b.ncols);
  for (int i = 1; i <= a.nrows; i++)
    for (int j = 1; j <= a.ncols; j++)
      EXPECT_NEAR(a(i, j), b(i, j), tol) << "element (" << i << ", " << j << ")";
}

// Regex matching the library's full error report around one message.
inline std::string errorReport(const std::string &escapedMessage) {
  return "ERREUR classe Matrix\n" + escapedMessage + "\nInterruption du programme\\.\\.\\.";
}

#endif
