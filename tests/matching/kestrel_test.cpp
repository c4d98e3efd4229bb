// Region files given by ellipse equations.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "ImageContent/report.h"
#include "matching/kestrel.h"

namespace {

// Writes the text to a file in the system temporary directory and returns its path; the process id
// and the caller's name keep concurrently running test processes from sharing a file. The caller
// removes the file.
std::string writeFile(const std::string &name, const std::string &text) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("kestrel_" + std::to_string(::getpid()) + "_" + name))
          .string();
  // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
  // file closed before the path is handed to the loader.
  std::ofstream(path) << text;
  return path;
}

// Owns the records a load appends and frees them with deleteCorners when the test scope ends,
// including on an early return from a failed assertion.
struct Loaded {
  FeatureList list;
  std::string report;
  ~Loaded() { deleteCorners(list); }
};

void load(const std::string &text, Loaded &out, const char *name) {
  const std::string path = writeFile(name, text);
  // The capture covers only the load, so the report holds just the loader's warnings; the file is
  // removed after the text is taken.
  ReportCapture capture;
  loadKestrelCorners(path.c_str(), out.list);
  out.report = capture.text();
  std::filesystem::remove(path);
}

// The header is two numbers and the second is the record count; records are five
// whitespace-separated numbers, so line breaks may fall anywhere, as in "0\n2 1 1\n1 0 1 2 2 1\n0
// 1", which reads as header 0 2 and two records. A count of 2.9 agrees with two records but not
// with three, and a count of 0 stops the reading silently.
TEST(LoadKestrelCorners, HeaderCountsAndRecordEnds) {
  struct Case {
    const char *name;
    std::string text;
    size_t records;
    std::string report;
  } cases[] = {
      {"count 0 loads nothing", "1 0\n1 1 1 0 1\n2 2 1 0 1\n3 3 1 0 1\n", 0, ""},
      {"2.9 with two records", "1 2.9\n1 1 1 0 1\n2 2 1 0 1\n", 2, ""},
      {"2.9 with three records", "1 2.9\n1 1 1 0 1\n2 2 1 0 1\n3 3 1 0 1\n", 3,
       "warning:\nin header: 2.9, in file: 3\n"},
      {"no final line end", "0 2\n1 1 1 0 1\n2 2 1 0 1", 2, ""},
      {"line breaks anywhere", "0\n2 1 1\n1 0 1 2 2 1\n0 1", 2, ""},
      {"a non-numeric token ends the reading", "0 3\n1 1 1 0 1\n2 x 1 0 1\n3 3 1 0 1\n", 1,
       "warning:\nin header: 3, in file: 1\n"},
      {"an incomplete record is not added", "0 2\n1 1 1 0 1\n2 2 1 0\n", 1,
       "warning:\nin header: 2, in file: 1\n"},
      {"empty file", "", 0, ""},
  };
  // A fresh Loaded per case frees the previous case's records before the next load.
  for (const Case &c : cases) {
    Loaded l;
    load(c.text, l, "counts");
    EXPECT_EQ(l.list.size(), c.records) << c.name;
    EXPECT_EQ(l.report, c.report) << c.name;
  }
}

// A circle of radius r gives scale r and the identity; semi-axes 4 and 1
// give scale 2 and [2 0; 0 0.5]; a tilted ellipse keeps its matrix.
TEST(LoadKestrelCorners, EllipsesBecomeScaleAndShape) {
  Loaded l;
  // Coefficients a b c of a x^2 + 2 b x y + c y^2 = 1: 0.04 is 1/25, a circle of radius 5; 0.0625
  // and 1 are semi-axes 4 and 1, whose geometric mean gives scale 2.
  load("1 3\n10 20 0.04 0 0.04\n30.5 40.25 0.0625 0 1\n5 6 0.5 0.2 0.3\n", l, "shapes");
  ASSERT_EQ(l.list.size(), 3u);
  const CornerDescriptor *circle = l.list[0], *axes = l.list[1], *tilted = l.list[2];
  EXPECT_EQ(circle->x, 10);
  EXPECT_EQ(circle->y, 20);
  EXPECT_NEAR(circle->cornerScale, 5, 1e-5);
  EXPECT_NEAR(circle->mi11, 1, 1e-6);
  EXPECT_NEAR(circle->mi12, 0, 1e-6);
  EXPECT_NEAR(circle->mi22, 1, 1e-6);
  EXPECT_EQ(axes->x, 30.5f);
  EXPECT_NEAR(axes->cornerScale, 2, 1e-5);
  EXPECT_NEAR(axes->mi11, 2, 1e-5);
  EXPECT_NEAR(axes->mi12, 0, 1e-6);
  EXPECT_NEAR(axes->mi21, 0, 1e-6);
  EXPECT_NEAR(axes->mi22, 0.5, 1e-6);
  // Loaded regions carry size 0 and angle 1000.
  EXPECT_EQ(axes->size, 0);
  EXPECT_EQ(axes->angle, 1000);
  // S has unit determinant and (s S)^-2 = S^-2 / s^2 is the ellipse matrix.
  const double s2 = tilted->cornerScale * tilted->cornerScale;
  // With a, b, c the symmetric unit-determinant shape S, S^-1 is [c -b; -b a] and S^-2 is
  // [c^2+b^2, -(ab+bc); -(ab+bc), a^2+b^2], so dividing by s^2 must give back 0.5, 0.2 and 0.3.
  const double a = tilted->mi11, b = tilted->mi12, c = tilted->mi22;
  EXPECT_EQ(tilted->mi12, tilted->mi21);
  EXPECT_NEAR(a * c - b * b, 1, 1e-5);
  EXPECT_NEAR((c * c + b * b) / s2, 0.5, 1e-5);
  EXPECT_NEAR(-(a * b + b * c) / s2, 0.2, 1e-5);
  EXPECT_NEAR((a * a + b * b) / s2, 0.3, 1e-5);
}

// Ellipses that are not positive definite are skipped with a warning, and
// the count compares with the records this call added.
TEST(LoadKestrelCorners, NotPositiveDefiniteIsSkipped) {
  Loaded l;
  // First record: a c - b^2 = 1 - 4 = -3; second: a = 0; only the third, the unit circle,
  // survives.
  load("1 3\n1 1 1 2 1\n2 2 0 0 1\n3 3 1 0 1\n", l, "definite");
  ASSERT_EQ(l.list.size(), 1u);
  EXPECT_EQ(l.list[0]->x, 3);
  EXPECT_NE(l.report.find("warning: region 0 of "), std::string::npos) << l.report;
  EXPECT_NE(l.report.find("in header: 3, in file: 1\n"), std::string::npos) << l.report;
  for (const CornerDescriptor *r : l.list) EXPECT_TRUE(std::isfinite(r->cornerScale));

  float scale = 7, m = 7;
  // Called directly, negative definite and NaN coefficients are refused and the scale output keeps
  // its 7.
  EXPECT_FALSE(convertEllips(-1, 0, -1, scale, m, m, m, m));
  EXPECT_FALSE(convertEllips(NAN, 0, 1, scale, m, m, m, m));
  EXPECT_EQ(scale, 7);
}

// A missing file leaves the list as it was and reports nothing. A later load appends two records
// after the existing one; the header count 2 matches the records that call added rather than the
// list's size of 3, so no warning appears.
TEST(LoadKestrelCorners, UnreadableFileAndEarlierRecords) {
  FeatureList list{new CornerDescriptor()};
  ReportCapture capture;
  loadKestrelCorners("/nonexistent/kestrel.txt", list);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(capture.text(), "");
  const std::string path = writeFile("earlier", "0 2\n1 1 1 0 1\n2 2 1 0 1\n");
  loadKestrelCorners(path.c_str(), list);
  std::filesystem::remove(path);
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(capture.text(), "");
  deleteCorners(list);
}

}  // namespace
