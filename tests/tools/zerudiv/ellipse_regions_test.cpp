// The ellipse region file of zerudiv.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "ellipseRegions.h"
#include "run_tool.h"

namespace {

struct OwnedList {
  FeatureList list;
  // Frees the records through deleteCorners when the test leaves, including early exits from a
  // failed ASSERT.
  ~OwnedList() { deleteCorners(list); }
};

// Returns the whole file, or an empty string if it cannot be opened.
std::string readAll(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(EllipseRegion, IdentityShapeOfScale2GivesQuarter) {
  CornerDescriptor r(12.5f, 7.0f, 100.0f, 2.0f);
  std::ostringstream out;
  ASSERT_TRUE(writeEllipseRegion(out, r));
  // Identity shape at scale 2 gives a = c = 1/(2*2) = 0.25. No newline follows the region.
  EXPECT_EQ(out.str(), "12.5 7 0.25 0 0.25");
}

TEST(EllipseRegion, ScaleIsWrittenAsHeld) {
  // Axes 2 * 3 = 6 along x and 2 * (1/3) along y, stretched shape.
  CornerDescriptor r(1.0f, 2.0f, 0.0f, 2.0f);
  r.mi11 = 3.0f;
  r.mi22 = 1.0f / 3.0f;
  std::ostringstream out;
  ASSERT_TRUE(writeEllipseRegion(out, r));
  std::istringstream in(out.str());
  double x, y, a, b, c;
  ASSERT_TRUE(in >> x >> y >> a >> b >> c);
  // a = 1/6² = 1/36 and c = 1/(2/3)² = 9/4, as traced from the axes above.
  EXPECT_NEAR(a, 1.0 / 36.0, 1e-6);
  EXPECT_NEAR(b, 0.0, 1e-9);
  EXPECT_NEAR(c, 9.0 / 4.0, 1e-5);
}

TEST(EllipseRegions, FileCountsOnlyTheRegionsWritten) {
  std::string path = scratchDir() + "/regions";
  OwnedList l;
  l.list.push_back(new CornerDescriptor(1.0f, 2.0f, 0.0f, 2.0f));
  l.list.push_back(new CornerDescriptor(std::numeric_limits<float>::quiet_NaN(), 2.0f, 0.0f, 2.0f));
  l.list.push_back(new CornerDescriptor(3.0f, 4.0f, 0.0f, 0.0f));  // no ellipse at scale 0
  CornerDescriptor *singular = new CornerDescriptor(5.0f, 6.0f, 0.0f, 2.0f);
  singular->mi22 = 0;
  l.list.push_back(singular);
  // Of the five records, the NaN centre, the zero scale and the zero mi22 are skipped. Scale 1
  // gives a = c = 1.
  l.list.push_back(new CornerDescriptor(7.0f, 8.0f, 0.0f, 1.0f));
  std::size_t written = 0;
  ASSERT_TRUE(writeEllipseRegions(l.list, path, &written));
  EXPECT_EQ(written, 2u);
  // The head holds "1.0" and the count of records actually written, not the list's size.
  EXPECT_EQ(readAll(path), "1.0\n2\n1 2 0.25 0 0.25\n7 8 1 0 1\n");
}

TEST(EllipseRegions, EmptyListGivesHeaderOnly) {
  std::string path = scratchDir() + "/regions";
  { std::ofstream(path) << "old content\n"; }
  FeatureList empty;
  ASSERT_TRUE(writeEllipseRegions(empty, path));
  EXPECT_EQ(readAll(path), "1.0\n0\n");
}

TEST(EllipseRegions, UnopenableFileFails) {
  FeatureList empty;
  // A path in a directory that does not exist makes the write return false.
  EXPECT_FALSE(writeEllipseRegions(empty, scratchDir() + "/no/such/dir/regions"));
}

}  // namespace
