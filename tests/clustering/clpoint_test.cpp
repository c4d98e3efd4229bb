/*
 * Checks ClPoint, the float vector of fixed dimension that the clustering works on. It covers
 * construction and copying, assignment from float and double vectors, distances and dot product,
 * chained in-place arithmetic, the stream format, and the assertions on dimension and index.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "clustering/cluster.h"

namespace {

// Reads the coordinates through at() so that tests can compare plain vectors.
std::vector<float> coords(const ClPoint &p) {
  std::vector<float> c;
  for (int i = 0; i < p.dim(); i++) c.push_back(p.at(i));
  return c;
}

std::string text(const ClPoint &p) {
  std::ostringstream os;
  os << p;
  return os.str();
}

TEST(ClPoint, ConstructorsGiveDimensionAndValues) {
  EXPECT_EQ(ClPoint().dim(), 0);
  EXPECT_EQ(coords(ClPoint(3, 2.5f)), (std::vector<float>{2.5f, 2.5f, 2.5f}));
  EXPECT_EQ(ClPoint(0, 1.0f).dim(), 0);
  EXPECT_EQ(coords(ClPoint(std::vector<float>{1, 2})), (std::vector<float>{1, 2}));
  ClPoint original(std::vector<float>{4, 5});
  ClPoint copy(original);
  copy.set(0, 9);
  // The copy owns its values: changing it leaves the original untouched.
  EXPECT_EQ(coords(original), (std::vector<float>{4, 5}));
  EXPECT_EQ(coords(copy), (std::vector<float>{9, 5}));
}

TEST(ClPoint, AssignmentFromVectorsResizes) {
  ClPoint p(2, 0.0f);
  p = std::vector<float>{1, 2, 3, 4, 5};
  EXPECT_EQ(coords(p), (std::vector<float>{1, 2, 3, 4, 5}));
  p = std::vector<float>{7, 8};
  EXPECT_EQ(coords(p), (std::vector<float>{7, 8}));

  // Doubles are narrowed to float, so 1e40 becomes infinity.
  p = std::vector<double>{0.1, 1e40};
  ASSERT_EQ(p.dim(), 2);
  EXPECT_EQ(p.at(0), 0.1f);
  EXPECT_EQ(p.at(1), std::numeric_limits<float>::infinity());
}

TEST(ClPoint, MeasuresOfTwoPoints) {
  ClPoint a(std::vector<float>{1, 2, 3});
  ClPoint b(std::vector<float>{1, 0, 7});
  // The differences (0, 2, -4) give 0 + 4 + 16 = 20, and the product is 1 + 0 + 21 = 22.
  EXPECT_EQ(a.distSqrTo(b), 20.0f);
  EXPECT_EQ(a.distTo(b), std::sqrt(20.0f));
  EXPECT_EQ(a.scalarProduct(b), 22.0f);
  EXPECT_EQ(a.distSqrTo(a), 0.0f);
}

TEST(ClPoint, ElementWiseArithmeticChains) {
  ClPoint a(std::vector<float>{1, 2, 3});
  ClPoint b(std::vector<float>{2, 4, 6});
  // a + b = (3, 6, 9); minus 1 gives (2, 5, 8); times b gives (4, 20, 48); halved gives (2, 10,
  // 24).
  a.add(b).sub(ClPoint(3, 1.0f)).mul(b).div(ClPoint(3, 2.0f));
  EXPECT_EQ(coords(a), (std::vector<float>{2, 10, 24}));

  ClPoint self(std::vector<float>{3, -2});
  // Passing the point itself works: mul squares each value and sub zeroes it.
  self.mul(self);
  EXPECT_EQ(coords(self), (std::vector<float>{9, 4}));
  self.sub(self);
  EXPECT_EQ(coords(self), (std::vector<float>{0, 0}));
}

TEST(ClPoint, DivisionMultipliesByTheFloatReciprocal) {
  ClPoint quarter(std::vector<float>{1, 2});
  quarter.div(4.0f);
  EXPECT_EQ(coords(quarter), (std::vector<float>{0.25f, 0.5f}));

  ClPoint five(1, 5.0f);
  five.div(3.0f);
  const float reciprocal = 1.0f / 3.0f;
  EXPECT_EQ(five.at(0), 5.0f * reciprocal);
  EXPECT_EQ(five.at(0), 1.6666667461f);
  // div(3) multiplies by 1/3 rounded to float, which differs in the last bit from dividing 5 by 3
  // directly.
  EXPECT_NE(five.at(0), 5.0f / 3.0f);

  ClPoint twice(1, 1.5f);
  twice.mul(2.0f);
  EXPECT_EQ(twice.at(0), 3.0f);
}

TEST(ClPoint, PrintsCoordinatesInWidthFivePrecisionFour) {
  EXPECT_EQ(text(ClPoint(1, 1.0f)), "(    1)");
  // Coordinates are joined by commas with no spaces. 3.14159 shows as 3.142 at precision 4.
  EXPECT_EQ(text(ClPoint(std::vector<float>{1.5f, -2, 3.14159f})), "(  1.5,   -2,3.142)");
  EXPECT_EQ(text(ClPoint()), "()");

  std::ostringstream os;
  // The precision of 4 stays set on the stream, so the double after the point also prints as
  // 3.142.
  os << ClPoint(1, 0.0f) << " " << 3.14159265;
  EXPECT_EQ(os.str(), "(    0) 3.142");
}

using ClPointDeathTest = ::testing::Test;

TEST_F(ClPointDeathTest, MismatchedDimensionsStopTheProcess) {
  ClPoint a(2, 0.0f), b(3, 0.0f);
  // Each message names the asserting source file and the failed dimension check.
  EXPECT_DEATH(a.add(b), "clrnncagglo.*dim\\(\\) == other\\.dim\\(\\)");
  EXPECT_DEATH(a.distSqrTo(b), "clrnncagglo.*dim\\(\\) == other\\.dim\\(\\)");
  EXPECT_DEATH(a.scalarProduct(b), "clrnncagglo.*dim\\(\\) == other\\.dim\\(\\)");
}

TEST_F(ClPointDeathTest, IndexBeyondTheDimensionStopsTheProcess) {
  ClPoint a(2, 0.0f);
  EXPECT_DEATH(a.set(2, 1.0f), "cluster\\.h.*idx < dim\\(\\)");
  EXPECT_DEATH(a.at(5), "cluster\\.h.*idx < dim\\(\\)");
}

}  // namespace
