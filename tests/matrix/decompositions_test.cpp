#include <cmath>
#include <csignal>

#include "matrix_test_util.h"

namespace {

// Checks A = U D V^T, orthonormal columns of U and V, and a non-negative,
// non-increasing diagonal D; singular vector signs are not checked.
void expectValidSvd(const Matrix &a, double tol) {
  Matrix U, D, V;
  a.svd(U, D, V);
  int n = a.nrows < a.ncols ? a.nrows : a.ncols;
  ASSERT_TRUE(U.isSize(a.nrows, n));
  ASSERT_TRUE(D.isSize(n, n));
  ASSERT_TRUE(V.isSize(a.ncols, n));
  EXPECT_TRUE(D.isDiagonal(0));
  for (int i = 1; i <= n; i++) {
    EXPECT_GE(D(i, i), 0.0);
    if (i > 1) {
      EXPECT_LE(D(i, i), D(i - 1, i - 1));
    }
  }
  Matrix id;
  id.identity(n);
  expectNear(U * D * V.transpose(), a, tol);
  expectNear(U.transpose() * U, id, tol);
  expectNear(V.transpose() * V, id, tol);
}

Matrix randomMatrix(int r, int c, unsigned seed) {
  Matrix a(r, c);
  for (int i = 1; i <= r; i++)
    for (int j = 1; j <= c; j++) {
      seed = seed * 1103515245u + 12345u;
      a(i, j) = static_cast<double>((seed >> 8) % 2001) / 100.0 - 10.0;
    }
  return a;
}

}  // namespace

TEST(MatrixDecompositions, Cholesky) {
  Matrix a = rows({{4, 2}, {2, 3}});
  expectNear(a.choleskiL(), rows({{2, 0}, {1, std::sqrt(2.0)}}), 1e-15);
  Matrix U = a.choleskiU();
  expectNear(U, rows({{std::sqrt(8.0 / 3), 2 / std::sqrt(3.0)}, {0, std::sqrt(3.0)}}), 1e-15);
  expectNear(U * U.transpose(), a, 1e-14);
}

TEST(MatrixDecompositions, Inverse) {
  expectNear(rows({{4, 7}, {2, 6}}).inverse(), rows({{0.6, -0.7}, {-0.2, 0.4}}), 1e-15);
  Matrix a = randomMatrix(6, 6, 7);
  Matrix id;
  id.identity(6);
  expectNear(a * a.inverse(), id, 1e-12);
  EXPECT_EQ(Matrix().inverse().nrows, 0);
}

TEST(MatrixDecompositions, LuSolve) {
  Matrix a = rows({{2, 1, 1}, {4, -6, 0}, {-2, 7, 2}});
  Matrix lu(a);
  int indx[4];
  double d;
  ludcmp(lu, indx, d);
  EXPECT_TRUE(d == 1.0 || d == -1.0);
  Vector b = vec({5, -2, 9});
  lubksb(lu, indx, b);
  expectNear(b, vec({1, 1, 2}), 1e-14);
}

TEST(MatrixDecompositions, SvdShapesAndProducts) {
  expectValidSvd(rows({{1, 2, 3}, {4, 5, 6}}), 1e-13);   // 2 x 3: U 2x2, D 2x2, V 3x2
  expectValidSvd(rows({{1, 2}, {3, 4}, {5, 6}}), 1e-13);  // 3 x 2: U 3x2, D 2x2, V 2x2
  expectValidSvd(randomMatrix(7, 7, 1), 1e-12);
  expectValidSvd(randomMatrix(9, 4, 2), 1e-12);
  expectValidSvd(randomMatrix(3, 8, 3), 1e-12);
  expectValidSvd(vec({3, 4}), 1e-15);
}

TEST(MatrixDecompositions, SvdOfDiagonalSortsAndPermutes) {
  Matrix a;
  a.diag({1, 3, 2});
  Matrix U, D, V;
  a.svd(U, D, V);
  expectNear(D, rows({{3, 0, 0}, {0, 2, 0}, {0, 0, 1}}), 1e-15);
  // The columns of U and V are the permuted unit vectors (up to sign).
  const int order[] = {2, 3, 1};
  for (int k = 1; k <= 3; k++) {
    EXPECT_NEAR(std::fabs(U(order[k - 1], k)), 1.0, 1e-15);
    EXPECT_NEAR(U(order[k - 1], k) * V(order[k - 1], k), 1.0, 1e-15);
  }
}

TEST(MatrixDecompositions, SvdOfZeroMatrix) {
  Matrix U, D, V;
  Matrix(3, 2, 0.0).svd(U, D, V);
  EXPECT_TRUE(D == Matrix(2, 2, 0.0));
}

TEST(MatrixDecompositions, JordanHasDeterminantOnTheDiagonal) {
  Matrix a = rows({{2, 1, 3}, {1, 4, 1}, {5, 2, 6}});
  double det = -11;
  Matrix noB;
  Matrix r = a.jordan(noB, 0);
  for (int i = 1; i <= 3; i++) EXPECT_NEAR(r(i, i), det, 1e-12);
  Matrix b;
  b.identity(3);
  Matrix rp = a.jordan(b, 1);
  Matrix scaledId;
  scaledId.identity(3);
  // With B = I, A B is R(n, n) times the identity.
  expectNear(a * b, scaledId * rp(3, 3), 1e-12);
  // A zero pivot stops the elimination: the first step was not taken.
  Matrix z = rows({{0, 1}, {1, 0}});
  EXPECT_TRUE(z.jordan(noB, 0) == z);
}

struct DeterminantCase {
  Matrix a;
  double det;
};

TEST(MatrixDecompositions, Determinants) {
  Matrix d3;
  d3.diag({2, 3, 4});
  const DeterminantCase cases[] = {
      {rows({{1, 2}, {3, 4}}), -2},
      {d3, 24},
      {rows({{0, 1}, {1, 0}}), -1},                     // zero pivot: rows exchanged
      {rows({{0, 2, 1}, {0, 1, 3}, {4, 1, 1}}), 20},     // exchange past a zero row start
      {rows({{1, 2, 3}, {2, 4, 7}, {1, 5, 2}}), -3},     // zero pivot at the second step
      {rows({{0, 1}, {0, 2}}), 0},                      // no non-zero pivot: singular
      {Matrix(), 1},
      {rows({{5}}), 5},
  };
  for (const DeterminantCase &c : cases) EXPECT_NEAR(c.a.determinant(), c.det, 1e-12);
}

TEST(MatrixDecompositions, MinorsCofactorsRankAndSingularValues) {
  Matrix a = rows({{1, 2}, {3, 4}});
  EXPECT_DOUBLE_EQ(a.cofactor(1, 1), 4);
  EXPECT_DOUBLE_EQ(a.cofactor(1, 2), -6);
  EXPECT_DOUBLE_EQ(a.Minor(2, 1), 2);
  EXPECT_EQ(rows({{1, 2}, {2, 4}}).rank(), 1);
  Matrix tiny;
  tiny.identity(2);
  EXPECT_EQ((tiny * 1e-8).rank(), 0);
  EXPECT_EQ(tiny.rank(), 2);
  EXPECT_NEAR(rows({{3, 0}, {0, -5}}).maxSingVal(), 5, 1e-15);
}

TEST(MatrixDecompositions, CrossProduct) {
  EXPECT_TRUE(cross(vec({1, 0, 0}), vec({0, 1, 0})) == vec({0, 0, 1}));
  expectNear(cross(vec({1, 2, 3}), vec({4, 5, 6})), vec({-3, 6, -3}), 1e-12);
  EXPECT_TRUE(cross(vec({1, 2}), vec({7, 7, 7})) == vec({-2, 1}));
  // In 4 dimensions the further vector fills column 3: the result is
  // orthogonal to all three.
  Vector a = vec({1, 0, 2, 0}), b = vec({0, 1, 0, 3}), c = vec({1, 1, 1, 1});
  Vector x = cross(a, b, {c});
  EXPECT_NEAR(dot(x, a), 0, 1e-12);
  EXPECT_NEAR(dot(x, b), 0, 1e-12);
  EXPECT_NEAR(dot(x, c), 0, 1e-12);
  EXPECT_GT(x.norm2(), 0);
}

TEST(MatrixDecompositionsDeathTest, SingularAndNonSquare) {
  EXPECT_EXIT(rows({{1, 2}, {0, 0}}).inverse(), ::testing::ExitedWithCode(1),
              "^Singular matrix in routine ludcmp\n$");
  EXPECT_EXIT(Matrix(2, 3, 1.0).inverse(), ::testing::KilledBySignal(SIGABRT),
              errorReport("inverse : matrice non carree"));
}
