/*
 * Checks Matrix and Vector arithmetic on small matrices built with rows and vec. It covers
 * element-wise and scalar operators, products and their result shapes, assignment and swap,
 * comparison across shapes, derived matrices, and the signed angle between vectors. It also checks
 * the abort message each size error produces. Results are compared with ==, which is false
 * whenever the shapes differ.
 */
#include <cmath>
#include <csignal>

#include "matrix_test_util.h"

TEST(MatrixArithmetic, SumsDifferencesAndScalars) {
  Matrix a = rows({{1, 2}, {3, 4}}), b = rows({{10, 20}, {30, 40}});
  EXPECT_TRUE(a + b == rows({{11, 22}, {33, 44}}));
  EXPECT_TRUE(b - a == rows({{9, 18}, {27, 36}}));
  EXPECT_TRUE(a + 1.0 == rows({{2, 3}, {4, 5}}));
  EXPECT_TRUE(1.0 + a == a + 1.0);
  EXPECT_TRUE(a - 1.0 == rows({{0, 1}, {2, 3}}));
  EXPECT_TRUE(-a == rows({{-1, -2}, {-3, -4}}));
  EXPECT_TRUE(+a == a);
  EXPECT_TRUE(a * 2.0 == rows({{2, 4}, {6, 8}}));
  EXPECT_TRUE(2.0 * a == a * 2.0);
  EXPECT_TRUE(a / 2.0 == rows({{0.5, 1}, {1.5, 2}}));
  Matrix c(a);
  c += b;
  c -= a;
  EXPECT_TRUE(c == b);
  c += 1.0;
  c -= 2.0;
  c *= 2.0;
  c /= 4.0;
  // c ends as ((b + 1) - 2) * 2 / 4 = (b - 1) / 2, so the entry 10 becomes 4.5.
  EXPECT_TRUE(c == (b - 1.0) / 2.0);
}

TEST(MatrixArithmetic, ProductShapesAndValues) {
  Matrix a = rows({{1, 2, 3}, {4, 5, 6}});
  Matrix b(3, 4, 1.0);
  Matrix p = a * b;
  EXPECT_TRUE(p.isSize(2, 4));
  // Each row of a is summed against a column of ones: 1+2+3 = 6 and 4+5+6 = 15.
  EXPECT_TRUE(p == rows({{6, 6, 6, 6}, {15, 15, 15, 15}}));
  Vector x = vec({1, 0, -1});
  Vector y = a * x;  // a product with a vector converts back to a vector
  EXPECT_TRUE(y == vec({-2, -2}));
  Matrix c = rows({{1, 2}, {3, 4}});
  c *= rows({{0, 1}, {1, 0}});
  EXPECT_TRUE(c == rows({{2, 1}, {4, 3}}));
  // *= with a 2x3 right side changes c's shape from 2x2 to 2x3.
  c *= Matrix(2, 3, 1.0);
  EXPECT_TRUE(c.isSize(2, 3));
  // dot sums the products of all elements, 1²+2²+…+6² = 91, and two empty matrices give 0.
  EXPECT_DOUBLE_EQ(dot(a, a), 91.0);
  EXPECT_DOUBLE_EQ(dot(Matrix(), Matrix()), 0.0);
}

TEST(MatrixArithmetic, AssignmentAndSwap) {
  Matrix a = rows({{1, 2}, {3, 4}});
  Matrix b;
  b = a;
  EXPECT_TRUE(b == a);
  // Self-assignment must leave the contents intact.
  b = b;
  EXPECT_TRUE(b == a);
  Matrix c(2, 2, 0.0);
  // Reading a's raw row pointers into the 2x2 c must reproduce a.
  c = static_cast<const double *const *>(a.m);
  EXPECT_TRUE(c == a);
  Matrix d(3, 1, 7.0);
  double **pa = a.m;
  swap(a, d);
  EXPECT_TRUE(a.isSize(3, 1));
  // swap exchanges storage instead of copying, so d now holds a's former row array.
  EXPECT_EQ(d.m, pa);
  Vector v = vec({1, 2});
  Matrix fromVector;
  fromVector = v;
  EXPECT_TRUE(fromVector.isSize(2, 1));
}

TEST(MatrixArithmetic, ComparisonOfDifferentShapesIsFalse) {
  Matrix a = rows({{1, 2}, {3, 4}});
  Matrix bigger(3, 3, 1.0), smaller(1, 1, 1.0);
  EXPECT_FALSE(a == bigger);
  EXPECT_FALSE(a == smaller);
  EXPECT_TRUE(a != smaller);
  EXPECT_FALSE(Matrix() == a);
  EXPECT_TRUE(Matrix() == Matrix());
}

TEST(MatrixArithmetic, DerivedMatrices) {
  Matrix a = rows({{1, 2}, {4, 3}});
  // symmetrization averages a with its transpose, (2+4)/2 = 3 off the diagonal; antisymmetrization
  // takes half the difference, (2-4)/2 = -1 above it.
  EXPECT_TRUE(a.symmetrization() == rows({{1, 3}, {3, 3}}));
  EXPECT_TRUE(a.antisymmetrization() == rows({{0, -1}, {1, 0}}));
  EXPECT_DOUBLE_EQ(a.trace(), 4.0);
  EXPECT_DOUBLE_EQ(Matrix().trace(), 0.0);
  EXPECT_TRUE(rows({{1, 2, 3}}).transpose() == rows({{1}, {2}, {3}}));
  // sqrtDiag keeps only the diagonal and takes its square roots, 4 to 2 and 9 to 3; the
  // off-diagonal 1s become 0.
  EXPECT_TRUE(rows({{4, 1}, {1, 9}}).sqrtDiag() == rows({{2, 0}, {0, 3}}));
}

struct AngleCase {
  std::initializer_list<double> a, b;
  double expected;
};

TEST(MatrixArithmetic, AngleBetweenVectors) {
  const double pi = M_PI;
  // For 2-vectors the angle is signed from a to b, so opposite directions give -pi; for 3-vectors
  // it is unsigned, so opposite directions give pi.
  const AngleCase cases[] = {
      {{1, 0}, {0, 1}, pi / 2},  {{0, 1}, {1, 0}, -pi / 2},       {{1, 0}, {2, 0}, 0.0},
      {{1, 0}, {-1, 0}, -pi},    {{1, 0, 0}, {0, 1, 0}, pi / 2},  {{1, 0, 0}, {-2, 0, 0}, pi},
      {{0, 0}, {1, 0}, 0.0},  // a zero vector has no direction: 0, not NaN
  };
  for (const AngleCase &c : cases) EXPECT_NEAR(angle(vec(c.a), vec(c.b)), c.expected, 1e-12);
  EXPECT_TRUE(std::signbit(angle(vec({1, 0}), vec({2, 0}))));  // -0 for parallel 2-vectors
}

TEST(MatrixArithmeticDeathTest, ShapeErrorsAbortWithTheirMessage) {
  // Each size error must end the process with SIGABRT, with output matching errorReport of that
  // operation's message.
  auto aborted = ::testing::KilledBySignal(SIGABRT);
  Matrix a23(2, 3, 1.0), a22(2, 2, 1.0);
  EXPECT_EXIT(a23 * a23, aborted,
              errorReport("multiplication de matrices : tailles des matrices incompatibles"));
  EXPECT_EXIT(a23 + a22, aborted,
              errorReport("addition de matrices : tailles des matrices incompatibles"));
  EXPECT_EXIT({ a22 += a23; }, aborted,
              errorReport("addition de matrices : tailles des matrices incompatibles"));
  EXPECT_EXIT(a23 - a22, aborted,
              errorReport("soustraction de matrices : tailles des matrices incompatibles"));
  EXPECT_EXIT({ a22 -= a23; }, aborted,
              errorReport("soustraction de matrices : tailles des matrices incompatibles"));
  EXPECT_EXIT(dot(a23, a22), aborted, errorReport("dot : dimensions incompatibles"));
  EXPECT_EXIT(a23.trace(), aborted, errorReport("trace : matrice non carree"));
  EXPECT_EXIT(a23.symmetrization(), aborted, errorReport("symetrization : matrice non carree"));
  EXPECT_EXIT(a23.antisymmetrization(), aborted,
              errorReport("antisymetrization : matrice non carree"));
  EXPECT_EXIT(angle(Vector(), vec({1})), aborted, errorReport("angle : vecteurs non definis"));
  EXPECT_EXIT(angle(vec({1, 2}), vec({1, 2, 3})), aborted,
              errorReport("angle : vecteurs de tailles differentes"));
}
