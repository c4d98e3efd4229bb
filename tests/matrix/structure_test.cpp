/*
 * Checks the shape predicates, the row, column and block operations, the norms and the
 * special-matrix builders of Matrix on small hand-worked matrices. Predicates take a tolerance
 * that is compared by absolute value, and mutators return the matrix, so chained calls apply from
 * left to right; expected results are written out row by row through the rows helper.
 */
#include <cmath>

#include "matrix_test_util.h"

TEST(MatrixPredicates, ShapeAndSymmetry) {
  // The off-diagonal pair differs by 0.05, so a tolerance of 0.1 accepts it and 0.01 rejects it; a
  // non-square matrix fails even with a huge tolerance.
  Matrix s = rows({{1, 2}, {2.05, 3}});
  EXPECT_TRUE(s.isSymmetric(0.1));
  EXPECT_TRUE(s.isSymmetric(-0.1));  // tolerances are taken by absolute value
  EXPECT_FALSE(s.isSymmetric(0.01));
  EXPECT_FALSE(rows({{1, 2, 3}}).isSymmetric(1e9));
  EXPECT_TRUE(rows({{0, 2}, {-2, 0}}).isAntisymmetric(0));
  // The diagonal 1 breaks antisymmetry by more than 0.5.
  EXPECT_FALSE(rows({{1, 2}, {-2, 0}}).isAntisymmetric(0.5));
  EXPECT_TRUE(rows({{1, 0}, {0, 3}}).isDiagonal(0));
  EXPECT_FALSE(rows({{1, 0.1}, {0, 3}}).isDiagonal(0.05));
  Matrix a = rows({{0, 1}, {0, 0}});
  EXPECT_TRUE(a.isNullCol(1, 0));
  EXPECT_FALSE(a.isNullCol(2, 0));
  EXPECT_TRUE(a.isNullRow(2, 0));
  EXPECT_TRUE(a.isSize(2, 2));
  EXPECT_TRUE(a.isAllocated());
}

TEST(MatrixPredicates, EqualityAndDifferenceCounts) {
  Matrix a = rows({{1, 2}, {3, 4}}), b = rows({{1, 2.6}, {3, 4}});
  // Only element (1, 2) differs, by 0.6: it counts as a difference at tolerance 0.5 but not at
  // 0.7.
  EXPECT_EQ(a.isDiff(b, 0.5), 1);
  EXPECT_EQ(a.isDiff(b, 0.7), 0);
  EXPECT_TRUE(a.isEgal(b, 0.7));
  EXPECT_FALSE(a.isEgal(b, 0.5));
  EXPECT_FALSE(a.isEgal(Matrix(1, 1, 1.0), 100));  // other shape: not equal
  EXPECT_EQ(a.isDiff(rows({{1}}), 0.0), 3);  // elements M lacks count as differing
}

TEST(MatrixPredicates, OrthogonalityIgnoresItsArgument) {
  Matrix r;
  r.rotationZ(0.3);
  // A rotation passes with tolerance 0 and even -5, while a shear fails even with 100.
  EXPECT_TRUE(r.isOrthogonal(0));
  EXPECT_TRUE(r.isOrthogonal(-5));
  EXPECT_FALSE(rows({{1, 1}, {0, 1}}).isOrthogonal(100));
}

TEST(MatrixBlocks, RowAndColumnOperations) {
  Matrix a = rows({{1, 2, 3}, {4, 5, 6}});
  Matrix b(a);
  // Column 3 gains twice column 1, giving the column (5, 14); row 2 then gains -1 times row 1,
  // giving (3, 3, 9).
  b.addCols(1, 3, 2.0).addRows(1, 2, -1.0);
  EXPECT_TRUE(b == rows({{1, 2, 5}, {3, 3, 9}}));
  // Swapping columns 1 and 3 and then rows 1 and 2 gives ((9, 3, 3), (5, 2, 1)); exchanging
  // elements (1, 1) and (2, 3) then swaps the 9 and the 1.
  b.swapCols(1, 3).swapRows(1, 2).swapElts(1, 1, 2, 3);
  EXPECT_TRUE(b == rows({{1, 3, 3}, {5, 2, 9}}));
  EXPECT_DOUBLE_EQ(a.sumCol(2), 7);
  EXPECT_DOUBLE_EQ(a.sumRow(2), 15);
  EXPECT_DOUBLE_EQ(a.sumElts(), 21);
  // Column 3 holds 3 and 6, whose average is 4.5.
  EXPECT_DOUBLE_EQ(a.avgCol(3), 4.5);
  EXPECT_DOUBLE_EQ(a.avgRow(1), 2);
  EXPECT_TRUE(a.getCol(2) == vec({2, 5}));
  EXPECT_TRUE(a.getRow(2) == vec({4, 5, 6}));
  Matrix c(2, 3, 0.0);
  // setCol writes column 2 first, and setRow then overwrites row 1, so (1, 2) ends as 1 and not 7.
  c.setCol(vec({7, 8}), 2).setRow(vec({1, 1, 1}), 1);
  EXPECT_TRUE(c == rows({{1, 1, 1}, {0, 8, 0}}));
}

TEST(MatrixBlocks, BlocksAndReshaping) {
  Matrix a = rows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  EXPECT_TRUE(a.getBlock(2, 2, 3, 3) == rows({{5, 6}, {8, 9}}));
  // extract(2, 1) drops row 2 and column 1.
  EXPECT_TRUE(a.extract(2, 1) == rows({{2, 3}, {8, 9}}));
  Matrix b(3, 3, 0.0);
  // The block is placed with its top-left corner at row 3, column 2.
  b.setBlock(rows({{1, 1}}), 3, 2);
  EXPECT_TRUE(b == rows({{0, 0, 0}, {0, 0, 0}, {0, 1, 1}}));
  // concat joins matrices side by side and stack puts the second below the first.
  EXPECT_TRUE(rows({{1}, {2}}).concat(rows({{3, 4}, {5, 6}})) == rows({{1, 3, 4}, {2, 5, 6}}));
  EXPECT_TRUE(rows({{1, 2}}).stack(rows({{3, 4}})) == rows({{1, 2}, {3, 4}}));
  // The first argument is the first index removed and the second is the count: delCols(2, 1)
  // removes column 2 and delRows(1, 2) removes rows 1 and 2.
  EXPECT_TRUE(a.delCols(2, 1) == rows({{1, 3}, {4, 6}, {7, 9}}));
  EXPECT_TRUE(a.delCol(1) == a.getBlock(1, 2, 3, 3));
  EXPECT_TRUE(a.delRows(1, 2) == rows({{7, 8, 9}}));
  EXPECT_TRUE(a.delRow(3) == a.getBlock(1, 1, 2, 3));
  // Insertions take the position, the count and the fill value; position 3 of a two-column matrix
  // appends after the last column.
  EXPECT_TRUE(rows({{1, 2}}).insertCols(2, 1, 9) == rows({{1, 9, 2}}));
  EXPECT_TRUE(rows({{1, 2}}).insertCol(3, 0) == rows({{1, 2, 0}}));
  EXPECT_TRUE(rows({{1}, {2}}).insertRows(1, 2, 5) == rows({{5}, {5}, {1}, {2}}));
  EXPECT_TRUE(rows({{1}}).insertRow(2, 3) == rows({{1}, {3}}));
  // extend adds 1 row and 2 columns filled with the given value.
  EXPECT_TRUE(rows({{1}}).extend(1, 2, 0) == rows({{1, 0, 0}, {0, 0, 0}}));
}

TEST(MatrixNorms, EntryWiseNorms) {
  // normN(p) is the entry-wise p-norm: sqrt(9 + 16) = 5, and four ones give the cube root of 4 for
  // p = 3.
  EXPECT_DOUBLE_EQ(vec({3, 4}).normN(2), 5);
  EXPECT_DOUBLE_EQ(vec({3, 4}).norm2(), 5);
  EXPECT_DOUBLE_EQ(rows({{-7, 2}}).normInfty(), 7);
  EXPECT_DOUBLE_EQ(rows({{-7, 2}}).norm1(), 9);
  EXPECT_DOUBLE_EQ(Matrix().normInfty(), 0);
  EXPECT_NEAR(rows({{1, 1}, {1, 1}}).normN(3), std::cbrt(4.0), 1e-15);
}

TEST(MatrixSpecial, SpecialMatrices) {
  Matrix m;
  EXPECT_TRUE(m.identity(2) == rows({{1, 0}, {0, 1}}));
  EXPECT_TRUE(m.diag(3, 2.0, 3.0, 4.0) == rows({{2, 0, 0}, {0, 3, 0}, {0, 0, 4}}));
  EXPECT_TRUE(m.diag({1, 5}) == rows({{1, 0}, {0, 5}}));
  EXPECT_TRUE(m.setMat(2, 2, 1.0, 2.0, 3.0, 4.0) == rows({{1, 2}, {3, 4}}));
  // Values fill row by row, and the elements left over are set to 0.
  EXPECT_TRUE(m.setMat(2, 3, {1, 2, 3, 4}) == rows({{1, 2, 3}, {4, 0, 0}}));
  Vector v = vec({1, 2, 3}), w = vec({-2, 0.5, 4});
  Matrix cm;
  cm.crossMatrix(v);
  // crossMatrix(v) times w must equal the cross product of v and w.
  EXPECT_TRUE(cm * w == cross(v, w));
  Matrix rx, ry, rz;
  rx.rotationX(M_PI / 2);
  ry.rotationY(M_PI / 2);
  rz.rotationZ(M_PI / 2);
  expectNear(rx * vec({0, 1, 0}), vec({0, 0, 1}), 1e-15);
  expectNear(ry * vec({0, 0, 1}), vec({1, 0, 0}), 1e-15);
  expectNear(rz * vec({1, 0, 0}), vec({0, 1, 0}), 1e-15);
}

TEST(MatrixSpecial, RandomMatrixIsReproducible) {
  Matrix a, b;
  // Two calls give the same matrix, so each call reproduces the same entries, all whole numbers
  // from 0 to 99.
  a.rnd(2, 2);
  b.rnd(2, 2);
  EXPECT_TRUE(a == b);
  for (int i = 1; i <= 2; i++)
    for (int j = 1; j <= 2; j++) {
      EXPECT_GE(a(i, j), 0);
      EXPECT_LE(a(i, j), 99);
      EXPECT_EQ(a(i, j), std::floor(a(i, j)));
    }
}
