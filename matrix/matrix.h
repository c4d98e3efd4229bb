#ifndef MATRIX_MATRIX_H
#define MATRIX_MATRIX_H

// Dense matrices of doubles and column vectors, indexed from 1 in the manner
// of the classic numerical-recipes routines.
//
// Every error of the library goes through Matrix::error, which writes
// "ERREUR classe Matrix", the French message and "Interruption du
// programme..." to the error stream and aborts. The one exception is a
// singular matrix in ludcmp (also reached through inverse), which writes
// "Singular matrix in routine ludcmp" and exits with status 1.

#include <initializer_list>
#include <iosfwd>
#include <vector>

class Vector;

class Matrix {
 public:
  // Row-pointer array: m[i][j] for i = 1..nrows, j = 1..ncols (slot 0 of the
  // pointer array and of every row is allocated but unused). Null when the
  // matrix is empty. A Vector never uses m.
  double **m;
  int nrows;
  int ncols;

  // ---- construction, storage, element access -------------------------------
  Matrix();
  Matrix(int rows, int cols);                // elements unset
  Matrix(int rows, int cols, double value);  // every element = value
  Matrix(const Matrix &a);                   // deep copy (a Vector gives n x 1)
  // element (i, j) = a[i][j], 1-based at both levels (another matrix's m fits)
  Matrix(int rows, int cols, const double *const *a);
  // reads a matrix text file (see read)
  explicit Matrix(const char *filename);
  virtual ~Matrix();

  // Reallocates only when the shape changes; a 0 in either dimension gives
  // the empty 0 x 0 matrix. Without a value the elements are unspecified
  // (kept when the shape was already right); with a value all are set.
  virtual void create(int rows, int cols);
  virtual void create(int rows, int cols, double value);
  virtual void clear();
  // No bounds check: indices must lie in 1..nrows x 1..ncols.
  virtual double operator()(int i, int j) const { return m[i][j]; }
  virtual double &operator()(int i, int j) { return m[i][j]; }

  // The library's single failure report; never returns (aborts).
  [[noreturn]] static void error(const char *message);

  // ---- assignment, comparison, arithmetic -----------------------------------
  Matrix &operator=(const Matrix &a);
  // A(i,j) = a[i][j] over the current shape (1-based source, no resize)
  Matrix &operator=(const double *const *a);
  bool operator==(const Matrix &a) const;  // exact equality, same shape
  bool operator!=(const Matrix &a) const;

  Matrix operator+(const Matrix &a) const;
  Matrix operator+(double x) const;
  Matrix operator+() const;
  Matrix &operator+=(const Matrix &a);
  Matrix &operator+=(double x);
  Matrix operator-(const Matrix &a) const;
  Matrix operator-(double x) const;
  Matrix operator-() const;
  Matrix &operator-=(const Matrix &a);
  Matrix &operator-=(double x);
  Matrix operator*(const Matrix &a) const;
  Matrix operator*(double x) const;
  Matrix &operator*=(const Matrix &a);
  Matrix &operator*=(double x);
  Matrix operator/(double x) const;
  Matrix &operator/=(double x);

  // ---- derived scalars and matrices -----------------------------------------
  double trace() const;
  Matrix transpose() const;
  Matrix symmetrization() const;
  Matrix antisymmetrization() const;
  Matrix sqrtDiag() const;

  // ---- predicates (1 for true) -----------------------------------------------
  int isAllocated() const;
  int isSize(int r, int c) const;
  int isSymmetric(double t) const;
  int isAntisymmetric(double t) const;
  int isDiagonal(double t) const;
  int isNullCol(int j, double t) const;
  int isNullRow(int i, double t) const;
  // 0 when the shapes differ; otherwise 1 when every |A(i,j) - M(i,j)| <= t.
  int isEgal(const Matrix &a, double t) const;
  // Number of elements of A's shape with |A(i,j) - M(i,j)| > t; elements of A
  // that M does not have count as differing.
  int isDiff(const Matrix &a, double t) const;
  int isOrthogonal(double t) const;  // fixed tolerance 1e-7; t is not used

  // ---- rows, columns and blocks -----------------------------------------------
  Matrix &addCols(int a, int b, double x);  // column b += x * column a
  Matrix &addRows(int a, int b, double x);  // row b += x * row a
  Matrix &swapCols(int a, int b);
  Matrix &swapRows(int a, int b);
  Matrix &swapElts(int i1, int j1, int i2, int j2);
  double sumCol(int j) const;
  double sumRow(int i) const;
  double sumElts() const;
  double avgCol(int j) const;
  double avgRow(int i) const;
  Vector getCol(int j) const;
  Vector getRow(int i) const;
  Matrix &setCol(const Vector &v, int j);
  Matrix &setRow(const Vector &v, int i);
  Matrix &setBlock(const Matrix &b, int r, int c);
  Matrix getBlock(int r1, int c1, int r2, int c2) const;
  Matrix extract(int i, int j) const;  // without row i and column j
  Matrix concat(const Matrix &b) const;
  Matrix stack(const Matrix &b) const;
  Matrix delCols(int c, int n) const;
  Matrix delCol(int c) const;
  Matrix delRows(int r, int n) const;
  Matrix delRow(int r) const;
  Matrix insertCols(int c, int n, double x) const;
  Matrix insertCol(int c, double x) const;
  Matrix insertRows(int r, int n, double x) const;
  Matrix insertRow(int r, double x) const;
  Matrix extend(int r, int c, double x) const;

  // ---- entry-wise norms ---------------------------------------------------------
  double normInfty() const;
  double normN(int p) const;
  double norm1() const;
  double norm2() const;  // Frobenius norm; Euclidean length for a vector

  // ---- special matrices (reshape the object and return it) ----------------------
  Matrix &identity(int n);
  Matrix &diag(int n, ...);  // n further double arguments
  Matrix &diag(std::initializer_list<double> values);
  Matrix &setMat(int r, int c, ...);  // r*c further doubles, row by row
  Matrix &setMat(int r, int c, std::initializer_list<double> values);
  Matrix &crossMatrix(const Vector &v);  // crossMatrix(v) * w = v x w
  Matrix &rotationX(double a);
  Matrix &rotationY(double a);
  Matrix &rotationZ(double a);
  Matrix &rnd(int r, int c);  // srandom(1000), then rand() % 100 row by row

  // ---- decompositions and quantities built on them ------------------------------
  Matrix choleskiL() const;  // A = L L^T
  Matrix choleskiU() const;  // A = U U^T
  Matrix inverse() const;    // by LU decomposition
  // A = U D V^T with the singular values on the diagonal of D, non-increasing.
  // r x c with r >= c: U r x c, D c x c, V c x c; r < c: U r x r, D r x r, V c x r.
  void svd(Matrix &U, Matrix &D, Matrix &V) const;
  // Fraction-free Gauss-Jordan elimination of a copy of A; the same row
  // operations are applied to B (which may be empty).
  Matrix jordan(Matrix &B, int pivoting) const;
  double determinant() const;  // 1 for the empty matrix
  double Minor(int i, int j) const;
  double cofactor(int i, int j) const;
  int rank() const;  // singular values not below 1e-7
  double maxSingVal() const;

  // ---- text format ----------------------------------------------------------------
  // One element in the writer's number format: 6 significant digits, a "."
  // appended when the text has none of '.', 'e', 'E'.
  void printCoeff(std::ostream &out, double value) const;
  // Layouts 0..4 (0 bracketed, 1 "rows cols" header, 2 no header, 3 row count
  // header, 4 comma separated).
  void write(std::ostream &out, int format) const;
  void write(const char *filename, int format) const;
  // Reads one matrix, inferring the shape when there is no header; elements
  // the text does not supply are 0, and a text without any non-blank
  // character gives the empty shape (which a Vector refuses).
  void read(std::istream &in);
  void read(const char *filename);
  void print(int n = 0) const;  // stream form to the standard output
};

class Vector : public Matrix {
 public:
  // Elements v[1..nrows] (slot 0 allocated but unused); null when empty.
  double *v;

  Vector();
  explicit Vector(int n);      // elements unset
  Vector(int n, double value);
  Vector(const Matrix &a);     // a must have exactly one column
  Vector(const Vector &a);     // an empty vector gives an empty vector
  Vector(int n, const double *a);  // element i = a[i], i = 1..n
  explicit Vector(const char *filename);
  ~Vector() override;

  void create(int rows, int cols) override;  // refuses cols != 1, rows <= 0
  void create(int rows, int cols, double value) override;
  void clear() override;
  double operator()(int i, int) const override { return v[i]; }
  double &operator()(int i, int) override { return v[i]; }
  virtual void create(int n) { create(n, 1); }
  virtual void create(int n, double value) { create(n, 1, value); }
  virtual double operator()(int i) const { return v[i]; }
  virtual double &operator()(int i) { return v[i]; }

  Vector &basisVector(int n, int k);  // n zeros with element k = 1
  Vector &setVect(int n, ...);        // n further double arguments
  Vector &setVect(std::initializer_list<double> values);

  Vector &operator=(const Vector &a);  // an empty vector empties this one
  Vector &operator=(const Matrix &a);  // a must have exactly one column
  Vector &operator=(const double *a);  // element i = a[i], size unchanged
};

// ---- free functions ---------------------------------------------------------------
Matrix operator+(double x, const Matrix &a);
Matrix operator*(double x, const Matrix &a);
double dot(const Matrix &a, const Matrix &b);
void swap(Matrix &a, Matrix &b);  // exchanges storage and shape (not for Vectors)
void swap(Vector &a, Vector &b);  // exchanges storage and length

// True when every element of a is finite (neither NaN nor infinite).
bool allFinite(const Matrix &a);

// Angle from a to b in radians: signed for 2-vectors, in [0, pi] otherwise.
double angle(const Vector &a, const Vector &b);

// LU decomposition in place (Crout, implicit partial pivoting); indx[1..n]
// receives the row permutation, d its parity. A zero row ends the process
// with "Singular matrix in routine ludcmp" and exit status 1.
void ludcmp(Matrix &a, int *indx, double &d);
// Solves A x = b with the output of ludcmp; b is replaced by x.
void lubksb(const Matrix &a, int *indx, Vector &b);

// Generalised cross product: for n = 3 the ordinary one, for n = 2 a turned by
// a quarter turn (b does not enter). For n > 3 the further vectors fill
// columns 3..n-1 in order (missing ones are zero).
Vector cross(const Vector &a, const Vector &b,
             const std::vector<Vector> &further = std::vector<Vector>());

std::ostream &operator<<(std::ostream &out, const Matrix &a);
std::istream &operator>>(std::istream &in, Matrix &a);

#endif
