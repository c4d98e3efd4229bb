// Storage, construction, element access and the error report of Matrix and
// Vector.

#include "matrix/matrix.h"

#include <cstdlib>
#include <new>

#include "ImageContent/report.h"

// ---- error report -------------------------------------------------------------------

void Matrix::error(const char *message) {
  // Each line ends with std::endl, which flushes the stream, so the whole report is written before
  // abort ends the process; a null message leaves out only the middle line.
  reportErr() << "ERREUR classe Matrix" << std::endl;
  if (message) reportErr() << message << std::endl;
  reportErr() << "Interruption du programme..." << std::endl;
  abort();
}

// ---- Matrix construction and storage ------------------------------------------------

Matrix::Matrix() : m(nullptr), nrows(0), ncols(0) {}

// Delegating to Matrix() first leaves m null and the shape 0 x 0, which create needs: it compares
// the requested shape with the current one and calls clear, which reads m.
Matrix::Matrix(int rows, int cols) : Matrix() { Matrix::create(rows, cols); }

Matrix::Matrix(int rows, int cols, double value) : Matrix() {
  Matrix::create(rows, cols, value);
}

// a(i, j) goes through a's own virtual access, so copying a Vector of length 3 gives a 3 x 1
// Matrix read from its v.
Matrix::Matrix(const Matrix &a) : Matrix() {
  Matrix::create(a.nrows, a.ncols);
  for (int i = 1; i <= nrows; i++)
    for (int j = 1; j <= ncols; j++) m[i][j] = a(i, j);
}

Matrix::Matrix(int rows, int cols, const double *const *a) : Matrix() {
  Matrix::create(rows, cols);
  for (int i = 1; i <= nrows; i++)
    for (int j = 1; j <= ncols; j++) m[i][j] = a[i][j];
}

Matrix::Matrix(const char *filename) : Matrix() { read(filename); }

// For a Vector, ~Vector has already run Vector::clear, so m is null here and this call returns at
// once.
Matrix::~Matrix() { Matrix::clear(); }

void Matrix::create(int rows, int cols) {
  if (rows < 0 || cols < 0)
    error("allocation matrice (les nombres de lignes et colonnes doivent etre positifs)");
  // For example create(0, 5) and create(4, 0) both give the empty 0 x 0 shape, with m left null by
  // the return below.
  if (rows == 0 || cols == 0) rows = cols = 0;
  // An unchanged shape keeps the storage and the old element values.
  if (rows == nrows && cols == ncols) return;
  clear();
  nrows = rows;
  ncols = cols;
  if (nrows == 0) return;
  // Slot 0 of every array is allocated but unused, so that index 1 addresses
  // the first element without pointer arithmetic outside the allocation.
  m = new (std::nothrow) double *[nrows + 1]();
  // Allocation failures go to error, which aborts; row elements are left uninitialised.
  if (!m) error("plus de place memoire");
  for (int i = 1; i <= nrows; i++) {
    m[i] = new (std::nothrow) double[ncols + 1];
    if (!m[i]) error("plus de place memoire");
  }
}

void Matrix::create(int rows, int cols, double value) {
  create(rows, cols);
  for (int i = 1; i <= nrows; i++)
    for (int j = 1; j <= ncols; j++) (*this)(i, j) = value;
}

// Slot 0 holds no row, so only rows 1..nrows are freed; an empty matrix returns at once, its shape
// already 0 x 0.
void Matrix::clear() {
  if (!m) return;
  for (int i = 1; i <= nrows; i++) delete[] m[i];
  delete[] m;
  m = nullptr;
  nrows = ncols = 0;
}

// ---- Vector ---------------------------------------------------------------------------

Vector::Vector() : v(nullptr) {}

Vector::Vector(int n) : v(nullptr) { create(n); }

Vector::Vector(int n, double value) : v(nullptr) { create(n, 1, value); }

Vector::Vector(const Matrix &a) : v(nullptr) {
  // An empty Vector seen as a Matrix copies to an empty vector, like the
  // Vector copy constructor.
  if (!a.isAllocated() && dynamic_cast<const Vector *>(&a)) return;
  // create accepts only n x 1 with n >= 1, so a 3 x 2 Matrix or an empty plain Matrix aborts here;
  // a(i, 1) reads through the source's own access.
  create(a.nrows, a.ncols);
  for (int i = 1; i <= nrows; i++) v[i] = a(i, 1);
}

// An empty source gives an empty vector, so that containers of vectors can
// copy default-constructed elements.
Vector::Vector(const Vector &a) : Matrix(), v(nullptr) {
  // Without this early return create(0) would abort, since Vector::create refuses lengths below 1.
  if (!a.isAllocated()) return;
  create(a.nrows);
  for (int i = 1; i <= nrows; i++) v[i] = a(i);
}

Vector::Vector(int n, const double *a) : v(nullptr) {
  create(n);
  for (int i = 1; i <= nrows; i++) v[i] = a[i];
}

Vector::Vector(const char *filename) : v(nullptr) { read(filename); }

Vector::~Vector() { Vector::clear(); }

void Vector::create(int rows, int cols) {
  if (cols != 1) error("allocation vecteur (le nombre de colonnes doit etre egal a 1)");
  if (rows <= 0) error("allocation vecteur (le nombre de lignes doit etre positif)");
  // An empty vector has nrows 0, so any valid length reallocates; an equal length keeps the
  // storage and old values.
  if (rows == nrows) return;
  clear();
  nrows = rows;
  ncols = 1;
  v = new (std::nothrow) double[rows + 1];
  if (!v) error("plus de place memoire");
}

void Vector::create(int rows, int cols, double value) {
  create(rows, cols);
  for (int i = 1; i <= nrows; i++) v[i] = value;
}

void Vector::clear() {
  delete[] v;
  v = nullptr;
  nrows = ncols = 0;
}

Vector &Vector::operator=(const Vector &a) {
  if (&a == this) return *this;
  if (!a.isAllocated()) {
    clear();
    return *this;
  }
  create(a.nrows);
  for (int i = 1; i <= nrows; i++) v[i] = a(i, 1);
  return *this;
}

Vector &Vector::operator=(const Matrix &a) {
  if (&a == this) return *this;
  // A Vector source, even an empty one, takes the Vector assignment, which empties this one
  // instead of aborting on the 0 x 0 shape.
  if (const Vector *av = dynamic_cast<const Vector *>(&a)) return *this = *av;
  create(a.nrows, a.ncols);
  for (int i = 1; i <= nrows; i++) v[i] = a(i, 1);
  return *this;
}

Vector &Vector::operator=(const double *a) {
  // No resize: a must supply a[1..nrows]; on an empty vector nothing is read.
  if (a == v) return *this;
  for (int i = 1; i <= nrows; i++) v[i] = a[i];
  return *this;
}

void swap(Vector &a, Vector &b) {
  std::swap(a.nrows, b.nrows);
  std::swap(a.ncols, b.ncols);
  std::swap(a.v, b.v);
}
