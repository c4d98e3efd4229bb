/*
 * Exercises the storage layer of Matrix and Vector: what zero or negative dimensions, re-creation,
 * copies, swaps and moves inside a std::vector do to the element storage, and how allocation
 * errors are reported. Matrix elements sit behind the row-pointer field m, while a Vector keeps m
 * null and holds its elements in v, yet element access through a Matrix reference still reaches
 * them. Errors go through Matrix::error, which prints a French report and aborts, so those checks
 * run as death tests that match the report text.
 */
#include <csignal>
#include <vector>

#include "matrix_test_util.h"

// Any zero dimension collapses both dimensions to zero with no storage, so isAllocated reports
// false and m is null.
TEST(MatrixStorage, ZeroDimensionGivesEmptyMatrix) {
  for (auto shape : {std::pair<int, int>{0, 7}, {3, 0}, {0, 0}}) {
    Matrix a(shape.first, shape.second);
    EXPECT_EQ(a.nrows, 0);
    EXPECT_EQ(a.ncols, 0);
    EXPECT_EQ(a.m, nullptr);
    EXPECT_FALSE(a.isAllocated());
  }
}

TEST(MatrixStorage, CreateWithSameShapeKeepsOrOverwrites) {
  Matrix a(2, 3, 5.0);
  double **storage = a.m;
  a(2, 3) = 7.0;
  // create with the shape already held keeps the same row pointers; without a fill value the
  // elements stay as they were, and with one they are overwritten in place.
  a.create(2, 3);
  EXPECT_EQ(a.m, storage);
  EXPECT_EQ(a(1, 1), 5.0);
  EXPECT_EQ(a(2, 3), 7.0);
  a.create(2, 3, 1.5);
  EXPECT_EQ(a.m, storage);
  for (int i = 1; i <= 2; i++)
    for (int j = 1; j <= 3; j++) EXPECT_EQ(a(i, j), 1.5);
  a.create(4, 1, 0.0);
  EXPECT_TRUE(a.isSize(4, 1));
  a.clear();
  EXPECT_FALSE(a.isAllocated());
  a.clear();  // a no-op on an empty matrix
}

TEST(MatrixStorage, CopiesAreDeep) {
  Matrix a = rows({{1, 2}, {3, 4}});
  Matrix b(a);
  b(1, 1) = 9;
  EXPECT_EQ(a(1, 1), 1);
  // The cast picks the constructor taking a const row-pointer array; the result must equal a
  // element for element.
  Matrix c(2, 2, static_cast<const double *const *>(a.m));
  EXPECT_TRUE(c == a);
  Vector v = vec({1, 2, 3});
  // Converting a Vector gives an n by 1 Matrix with its own row pointers, unlike the Vector
  // itself, whose m stays null.
  Matrix fromVector(v);
  EXPECT_TRUE(fromVector.isSize(3, 1));
  EXPECT_EQ(fromVector(3, 1), 3);
  EXPECT_NE(fromVector.m, nullptr);
}

TEST(VectorStorage, ConstructionAndAccess) {
  Vector v(3, 2.5);
  EXPECT_TRUE(v.isSize(3, 1));
  // A Vector keeps its elements in v, so the row-pointer field m stays null.
  EXPECT_EQ(v.m, nullptr);
  EXPECT_EQ(v(2), 2.5);
  EXPECT_EQ(v(2, 99), 2.5);  // the column index is ignored
  double source[] = {0, 4, 5, 6};
  // The source array is read 1-based: index 0 is skipped, so w holds 4, 5, 6.
  Vector w(3, source);
  EXPECT_EQ(w(1), 4);
  EXPECT_EQ(w(3), 6);
  Vector fromMatrix(rows({{1}, {2}}));
  EXPECT_EQ(fromMatrix(2), 2);
  w = source;  // 1-based source, size unchanged
  EXPECT_EQ(w.nrows, 3);
  Matrix &asMatrix = v;
  asMatrix(1, 1) = 8;  // virtual access reaches the vector's elements
  EXPECT_EQ(v(1), 8);
}

TEST(VectorStorage, BasisVectorAndSetters) {
  Vector b;
  b.basisVector(3, 2);
  EXPECT_TRUE(b == vec({0, 1, 0}));
  Vector s;
  s.setVect(3, 1.0, 2.0, 3.5);
  EXPECT_TRUE(s == vec({1, 2, 3.5}));
  s.setVect({4, 5});  // integers are safe in the list form
  EXPECT_TRUE(s == vec({4, 5}));
}

TEST(VectorStorage, SwapExchangesWithoutCopying) {
  Vector a(3, 1.0), b(5, 2.0);
  double *pa = a.v, *pb = b.v;
  // The checks compare raw pointers, so the buffers must change owners without their contents
  // being copied.
  swap(a, b);
  EXPECT_EQ(a.nrows, 5);
  EXPECT_EQ(b.nrows, 3);
  EXPECT_EQ(a.v, pb);
  EXPECT_EQ(b.v, pa);
}

TEST(VectorStorage, EmptyVectorsCopyAsEmpty) {
  Vector empty;
  Vector copy(empty);
  EXPECT_FALSE(copy.isAllocated());
  Vector assigned(4, 1.0);
  assigned = empty;
  EXPECT_FALSE(assigned.isAllocated());
  EXPECT_EQ(assigned.v, nullptr);
  // The three default Vectors are empty; push_back and resize then copy or move the elements, and
  // the empty ones must stay unallocated while the one at index 3 keeps size 2.
  std::vector<Vector> list(3);
  list.push_back(vec({1, 2}));
  list.resize(10);
  EXPECT_EQ(list[3].nrows, 2);
  EXPECT_FALSE(list[9].isAllocated());
}

using MatrixDeathTest = ::testing::Test;

TEST(MatrixDeathTest, ErrorWritesFrenchReportAndAborts) {
  // The report is a header line, the message and an interruption line, followed by SIGABRT; a null
  // message drops the middle line.
  EXPECT_EXIT(Matrix::error("un message"), ::testing::KilledBySignal(SIGABRT),
              errorReport("un message"));
  EXPECT_EXIT(Matrix::error(nullptr), ::testing::KilledBySignal(SIGABRT),
              "^ERREUR classe Matrix\nInterruption du programme\\.\\.\\.\n$");
}

// Matrix rejects negative dimensions; Vector rejects a zero row count in both the constructor and
// create, and any column count other than 1, whether from a source matrix, an empty Matrix or
// create.
TEST(MatrixDeathTest, AllocationErrors) {
  const std::string negative =
      errorReport("allocation matrice \\(les nombres de lignes et colonnes doivent etre positifs\\)");
  const std::string rowsMsg =
      errorReport("allocation vecteur \\(le nombre de lignes doit etre positif\\)");
  const std::string colsMsg =
      errorReport("allocation vecteur \\(le nombre de colonnes doit etre egal a 1\\)");
  auto aborted = ::testing::KilledBySignal(SIGABRT);
  EXPECT_EXIT(Matrix(-1, 2), aborted, negative);
  EXPECT_EXIT(Vector(0), aborted, rowsMsg);
  EXPECT_EXIT({ Vector v; v.create(0); }, aborted, rowsMsg);
  // Braces keep the statement from being parsed as a declaration, which Vector(Matrix()) would be.
  EXPECT_EXIT(Vector{Matrix()}, aborted, colsMsg);
  EXPECT_EXIT(Vector(Matrix(2, 2, 0.0)), aborted, colsMsg);
  EXPECT_EXIT({ Vector v(2); v.create(2, 2); }, aborted, colsMsg);
}
