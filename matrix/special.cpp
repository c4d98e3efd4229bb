// Constructors of special matrices and vectors: identity, diagonal, explicit
// elements, cross-product matrix, rotations, the fixed-seed random matrix and
// the unit basis vector. All reshape the object through its virtual create.

#include <cmath>
#include <cstdarg>
#include <cstdlib>

#include "matrix/matrix.h"

Matrix &Matrix::identity(int n) {
  create(n, n, 0.0);
  for (int i = 1; i <= nrows; i++) (*this)(i, i) = 1.0;
  return *this;
}

Matrix &Matrix::diag(int n, ...) {
  create(n, n, 0.0);
  va_list args;
  va_start(args, n);
  for (int i = 1; i <= nrows; i++) (*this)(i, i) = va_arg(args, double);
  va_end(args);
  return *this;
}

Matrix &Matrix::diag(std::initializer_list<double> values) {
  create(static_cast<int>(values.size()), static_cast<int>(values.size()), 0.0);
  int i = 1;
  for (double x : values) {
    (*this)(i, i) = x;
    i++;
  }
  return *this;
}

Matrix &Matrix::setMat(int r, int c, ...) {
  create(r, c);
  va_list args;
  va_start(args, c);
  for (int i = 1; i <= nrows; i++)
    for (int j = 1; j <= ncols; j++) (*this)(i, j) = va_arg(args, double);
  va_end(args);
  return *this;
}

// Values beyond r*c are ignored; elements without a value become 0.
Matrix &Matrix::setMat(int r, int c, std::initializer_list<double> values) {
  create(r, c, 0.0);
  const double *x = values.begin();
  for (int i = 1; i <= nrows; i++)
    for (int j = 1; j <= ncols && x != values.end(); j++) (*this)(i, j) = *x++;
  return *this;
}

Matrix &Matrix::crossMatrix(const Vector &v) {
  create(3, 3, 0.0);
  (*this)(1, 2) = -v(3);
  (*this)(1, 3) = v(2);
  (*this)(2, 1) = v(3);
  (*this)(2, 3) = -v(1);
  (*this)(3, 1) = -v(2);
  (*this)(3, 2) = v(1);
  return *this;
}

Matrix &Matrix::rotationX(double a) {
  create(3, 3, 0.0);
  (*this)(1, 1) = 1.0;
  (*this)(2, 2) = (*this)(3, 3) = std::cos(a);
  (*this)(2, 3) = -std::sin(a);
  (*this)(3, 2) = std::sin(a);
  return *this;
}

Matrix &Matrix::rotationY(double a) {
  create(3, 3, 0.0);
  (*this)(2, 2) = 1.0;
  (*this)(1, 1) = (*this)(3, 3) = std::cos(a);
  (*this)(1, 3) = std::sin(a);
  (*this)(3, 1) = -std::sin(a);
  return *this;
}

Matrix &Matrix::rotationZ(double a) {
  create(3, 3, 0.0);
  (*this)(3, 3) = 1.0;
  (*this)(1, 1) = (*this)(2, 2) = std::cos(a);
  (*this)(1, 2) = -std::sin(a);
  (*this)(2, 1) = std::sin(a);
  return *this;
}

// The fixed seed makes every call give the same matrix for a given shape.
Matrix &Matrix::rnd(int r, int c) {
  srandom(1000);
  create(r, c);
  for (int i = 1; i <= nrows; i++)
    for (int j = 1; j <= ncols; j++) (*this)(i, j) = rand() % 100;
  return *this;
}

Vector &Vector::basisVector(int n, int k) {
  create(n, 0.0);
  (*this)(k) = 1.0;
  return *this;
}

Vector &Vector::setVect(int n, ...) {
  create(n);
  va_list args;
  va_start(args, n);
  for (int i = 1; i <= nrows; i++) v[i] = va_arg(args, double);
  va_end(args);
  return *this;
}

Vector &Vector::setVect(std::initializer_list<double> values) {
  create(static_cast<int>(values.size()));
  int i = 1;
  for (double x : values) v[i++] = x;
  return *this;
}
