/*
 * Tests text input and output of Matrix: the number format of printCoeff, the five layouts
 * selected by the write format code, reading back from files and strings with shape inference, the
 * stream operators, and the abort reports for a bad format, unopenable files, non-finite elements
 * and oversized headers. TempFile gives each use a distinct path under the test temporary
 * directory and deletes the file when it goes out of scope. written and readText route write and
 * read through string streams, so layouts can be compared as text.
 */
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "matrix_test_util.h"

namespace {

// A file in the test's temporary directory, removed afterwards.
class TempFile {
 public:
  explicit TempFile(const std::string &content) {
    // The process id and a per-process counter keep paths distinct across processes and across
    // files within one process.
    path_ = ::testing::TempDir() + "matrix_text_" + std::to_string(getpid()) + "_" +
            std::to_string(counter_++) + ".txt";
    // The temporary ofstream is closed at the end of the statement, so the content is on disk
    // before the constructor returns.
    std::ofstream(path_) << content;
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const char *path() const { return path_.c_str(); }

 private:
  std::string path_;
  static int counter_;
};
int TempFile::counter_ = 0;

std::string written(const Matrix &a, int format) {
  std::ostringstream out;
  a.write(out, format);
  return out.str();
}

Matrix readText(const std::string &text) {
  std::istringstream in(text);
  Matrix a;
  a.read(in);
  return a;
}

}  // namespace

TEST(MatrixTextFormat, NumberFormat) {
  Matrix a;
  const std::pair<double, const char *> cases[] = {
      {2.0, "2."},   {0.25, "0.25"},         {1e20, "1e+20"},     {0.5, "0.5"},
      {-2.0, "-2."}, {1234567, "1.23457e+06"}, {0.00001, "1e-05"}, {0.0, "0."},
  };
  for (auto &c : cases) {
    std::ostringstream out;
    out.precision(2);  // the stream's own format state does not enter
    // Whole numbers keep a trailing point, as in 2. and 0., and large or tiny values switch to
    // exponent form with six significant digits, so 1234567 becomes 1.23457e+06.
    a.printCoeff(out, c.first);
    EXPECT_EQ(out.str(), c.second);
  }
}

TEST(MatrixTextFormat, WrittenLayouts) {
  Matrix a = rows({{1, 2}, {3, 0.5}});
  // Format 0 writes a bracketed shape header and parenthesised rows, 1 a bare rows-and-columns
  // header, 2 the body only, 3 a row-count header, and 4 a comma after each element; body elements
  // are separated by two spaces.
  EXPECT_EQ(written(a, 0), "[ 2 2 ]\n(( 1.  2. )\n ( 3.  0.5 ))\n");
  EXPECT_EQ(written(a, 1), "2 2\n1.  2.\n3.  0.5\n");
  EXPECT_EQ(written(a, 2), "1.  2.\n3.  0.5\n");
  EXPECT_EQ(written(a, 3), "2\n1.  2.\n3.  0.5\n");
  EXPECT_EQ(written(a, 4), "2 2\n1.,  2., \n3.,  0.5, \n");
  EXPECT_EQ(written(Matrix(), 0), "[ 0 0 ]\n()\n");
  EXPECT_EQ(written(Matrix(), 2), "");
  std::ostringstream stream;
  stream << a;
  // operator<< writes only the parenthesised body, and whole numbers lose their trailing point.
  EXPECT_EQ(stream.str(), "(( 1  2 )\n ( 3  0.5 ))");
}

TEST(MatrixTextFormat, RoundTripThroughFiles) {
  Matrix a = rows({{1.5, -2, 3e-7}, {1234567.8, 0, 42}});
  // Each of formats 0 to 3 must read back through the file constructor, which infers the layout
  // from the text.
  for (int format = 0; format <= 3; format++) {
    TempFile file("");
    a.write(file.path(), format);
    Matrix b(file.path());
    expectNear(b, a, 5.0);  // 6 significant digits of 1234567.8
    EXPECT_NEAR(b(1, 3), 3e-7, 1e-12);
  }
  Vector v = vec({1, 2, 3});
  TempFile file("");
  v.write(file.path(), 0);
  Vector w(file.path());
  EXPECT_TRUE(w == v);
}

struct ShapeCase {
  const char *text;
  Matrix expected;
};

TEST(MatrixTextFormat, ShapeInference) {
  // Each text is read with no prior shape. The expected matrices show that a lone 1 2 line is
  // taken as a one-by-two header, that a header promising four elements with only three given
  // leaves the last one 0, and that an unreadable token ends reading while keeping the elements
  // read so far.
  const ShapeCase cases[] = {
      {"1.  2.\n3.  4.\n", rows({{1, 2}, {3, 4}})},
      {"3.\n4.\n5.\n", rows({{3}, {4}, {5}})},
      {"2\n1.  2.\n3.  4.\n", rows({{1, 2}, {3, 4}})},            // row-count header
      {"2 3\n1 2 3\n4 5 6\n", rows({{1, 2, 3}, {4, 5, 6}})},      // confirmed header
      {"1 2\n3 4\n", rows({{3, 4}})},                            // passes as a header
      {"1 2 3\n4 5 6\n", rows({{1, 2, 3}, {4, 5, 6}})},          // data
      {"[ 2 2 ]\n(( 1.  2. )\n ( 3.  0.5 ))\n", rows({{1, 2}, {3, 0.5}})},
      {"\n\n  1. 2.\n\n 3. 4.\n", rows({{1, 2}, {3, 4}})},        // blank lines
      {"2 2\n1 2\n3\n", rows({{1, 2}, {3, 0}})},                 // missing element is 0
      {"[ 2 2 ]\n1 x 3 4\n", rows({{1, 0}, {0, 0}})},           // stops at a bad number
  };
  for (const ShapeCase &c : cases) {
    SCOPED_TRACE(c.text);
    // A tolerance of 0 demands exact values.
    expectNear(readText(c.text), c.expected, 0);
  }
  // Empty or whitespace-only text leaves the matrix unallocated.
  EXPECT_FALSE(readText("").isAllocated());
  EXPECT_FALSE(readText(" \n\n").isAllocated());
}

TEST(MatrixTextFormat, ReadsVeryLongLines) {
  const int n = 3000;
  std::string line;
  // Each line is about 35000 characters long, far beyond a typical line buffer.
  for (int j = 1; j <= n; j++) line += std::to_string(j) + ".123456 ";
  Matrix a = readText(line + "\n" + line + "\n");
  ASSERT_TRUE(a.isSize(2, n));
  EXPECT_DOUBLE_EQ(a(2, n), n + 0.123456);
}

TEST(MatrixTextFormat, StreamExtraction) {
  Matrix a;
  // Extraction accepts the bracketed layout of format 0 and also a bare 1 2 header followed by its
  // body.
  std::istringstream bracketed("[ 2 1 ] (( 5 ) ( 6 ))");
  bracketed >> a;
  EXPECT_TRUE(a == rows({{5}, {6}}));
  Matrix b;
  std::istringstream headed("1 2 7 8");
  headed >> b;
  EXPECT_TRUE(b == rows({{7, 8}}));
  std::istringstream body("9 10");  // a matrix with a shape reads a bare body
  body >> b;
  EXPECT_TRUE(b == rows({{9, 10}}));
}

TEST(MatrixTextFormatDeathTest, WriteAndOpenErrors) {
  auto aborted = ::testing::KilledBySignal(SIGABRT);
  Matrix a = rows({{1}});
  // Format 5 is beyond the last layout, 4.
  EXPECT_EXIT(written(a, 5), aborted, errorReport("format d'ecriture de matrice invalide"));
  EXPECT_EXIT(Matrix("/nonexistent/dir/m.txt"), aborted,
              errorReport("ouverture du fichier '/nonexistent/dir/m.txt' en lecture impossible"));
  EXPECT_EXIT(a.write("/nonexistent/dir/m.txt", 1), aborted,
              errorReport("ouverture du fichier '/nonexistent/dir/m.txt' en ecriture imposible"));
  // A two-column file cannot become a Vector, so the file constructor aborts with the column-count
  // report.
  EXPECT_EXIT(Vector(TempFile("1 2\n3 4\n").path()), aborted,
              errorReport("allocation vecteur \\(le nombre de colonnes doit etre egal a 1\\)"));
  // A non-finite element never reaches a file.
  Matrix bad = rows({{1, NAN}});
  EXPECT_EXIT(written(bad, 1), aborted, "ecriture de matrice : element non fini");
  // A header promising far more numbers than the text holds is refused.
  EXPECT_EXIT(readText("[ 100000 100000 ]\n"), aborted, "dimensions incompatibles");
}
