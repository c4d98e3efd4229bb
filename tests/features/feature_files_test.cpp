/*
 * Tests the text feature files. Single records are written and read in two families: the first
 * stores the scale divided by three, the featcraft family stores it as held. Each family has two
 * formats, a 12-value full record and a 5-value ellipse, each followed by the descriptor values.
 * Whole files start with a head of descriptor length and record count, and the loaders append
 * records to the given list. loadCorners2 parses strictly and names the first line that is no
 * record through featureFileProblem. The file also covers the Quill layout and the same file
 * functions serving another record type. Reports are captured with ReportCapture, and OwnedList
 * frees the loaded records.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <fstream>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include "ImageContent/report.h"
#include "features/featureFiles.h"
#include "tests/support/randomRecords.h"

namespace {

// Fixed names under the test temp directory, so each run overwrites the files of the previous one.
std::string tempPath(const std::string &name) { return ::testing::TempDir() + "records_" + name; }

std::string readFile(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string &path, const std::string &content) {
  std::ofstream out(path);
  out << content;
}

// The list owns its records for the length of a test.
struct OwnedList {
  // The destructor calls deleteCorners, so the records are freed even when an ASSERT leaves the
  // test early.
  FeatureList list;
  ~OwnedList() { deleteCorners(list); }
};

// The four-argument constructor sets x, y, cornerness and scale and leaves the identity shape.
CornerDescriptor *circleRecord(float x, float y, float cornerness, float scale) {
  return new CornerDescriptor(x, y, cornerness, scale);
}

// ---------------------------------------------------------------------------
// Single records.

TEST(FullRecord, ScaleStoredDividedByThree) {
  // Field order: x y cornerness scale angle point_type laplacian extremum_type mi11 mi12 mi21
  // mi22, each followed by a blank. Scale 6 is written as 6 / 3 = 2, and read multiplies it back
  // to 6 and also sets origScale.
  CornerDescriptor r(10.5f, 20.25f, 1234.5f, 6.0f);
  std::ostringstream out;
  ASSERT_TRUE(r.write(out));
  EXPECT_EQ(out.str(), "10.5 20.25 1234.5 2 1000 0 0 0 1 0 0 1 \n");

  CornerDescriptor back;
  std::istringstream in(out.str());
  ASSERT_TRUE(back.read(in, 0));
  EXPECT_EQ(back.cornerScale, 6.0f);
  EXPECT_EQ(back.origScale, 6.0f);
  EXPECT_EQ(back.angle, 1000);
}

TEST(FullRecord, FeatcraftScaleStoredAsHeld) {
  CornerDescriptor r(10.5f, 20.25f, 1234.5f, 6.0f);
  std::ostringstream out;
  ASSERT_TRUE(r.write2(out));
  EXPECT_EQ(out.str(), "10.5 20.25 1234.5 6 1000 0 0 0 1 0 0 1 \n");

  CornerDescriptor back;
  std::istringstream in(out.str());
  ASSERT_TRUE(back.read2(in, 0));
  EXPECT_EQ(back.cornerScale, 6.0f);
  EXPECT_EQ(back.origScale, 6.0f);
}

// Values use the stream's default six significant digits, so 1234567 prints as 1.23457e+06.
TEST(FullRecord, DescriptorValuesEachFollowedByABlank) {
  CornerDescriptor r(1, 2, 3.0f, 3.0f);
  r.point_type = 2;
  r.laplacian = -17.5f;
  r.extremum_type = -1;
  r.allocVec(2);
  r.vec[0] = 0.000123457f;
  r.vec[1] = 1234567.0f;
  std::ostringstream out;
  ASSERT_TRUE(r.write2(out));
  EXPECT_EQ(out.str(), "1 2 3 3 1000 2 -17.5 -1 1 0 0 1 0.000123457 1.23457e+06 \n");
}

// With the identity shape the ellipse coefficients are 1 / s² on the diagonal. Family 1 uses s = 6
// / 3 = 2 and writes 0.25; family 2 uses s = 6 and writes 1/36 = 0.0277778.
TEST(EllipseRecord, IdentityShapeAtScaleSix) {
  CornerDescriptor r(10.5f, 20.25f, 1.0f, 6.0f);
  std::ostringstream out;
  ASSERT_TRUE(r.writeCommon(out));
  EXPECT_EQ(out.str(), "10.5 20.25 0.25 0 0.25\n");

  std::ostringstream out2;
  ASSERT_TRUE(r.writeCommon2(out2));
  EXPECT_EQ(out2.str(), "10.5 20.25 0.0277778 0 0.0277778\n");
}

// Reading inverts this: 0.25 gives s = 2, times 3 is 6, and the shape comes back as identity.
TEST(EllipseRecord, ReadBackGivesScaleAndIdentityShape) {
  CornerDescriptor r;
  std::istringstream in("3 4 0.25 0 0.25");
  ASSERT_TRUE(r.readCommon(in, 0));
  EXPECT_FLOAT_EQ(r.cornerScale, 6.0f);
  EXPECT_NEAR(r.mi11, 1, 1e-6);
  EXPECT_NEAR(r.mi12, 0, 1e-6);
  EXPECT_NEAR(r.mi21, 0, 1e-6);
  EXPECT_NEAR(r.mi22, 1, 1e-6);
  // Fields the ellipse does not carry keep the fresh record's values.
  EXPECT_EQ(r.angle, 1000);
  EXPECT_EQ(r.origScale, 0);

  CornerDescriptor r2;
  std::istringstream in2("3 4 0.0277778 0 0.0277778");
  ASSERT_TRUE(r2.readCommon2(in2, 0));
  EXPECT_NEAR(r2.cornerScale, 6.0f, 1e-4);
  EXPECT_NEAR(r2.mi11, 1, 1e-6);
  EXPECT_NEAR(r2.mi22, 1, 1e-6);
}

// The shape is diag(1.6, 1/1.6) turned by 0.4 radians. Both families must give back the scale
// within 1e-4 and all four entries within 1e-5.
TEST(EllipseRecord, AffineShapeRoundTrip) {
  // Symmetric shape of unit determinant, as the detectors keep it.
  const double l1 = 1.6, l2 = 1 / 1.6, t = 0.4;
  double c = std::cos(t), s = std::sin(t);
  CornerDescriptor r(50, 60, 1.0f, 7.5f);
  r.mi11 = (float)(c * c * l1 + s * s * l2);
  r.mi12 = r.mi21 = (float)(c * s * (l1 - l2));
  r.mi22 = (float)(s * s * l1 + c * c * l2);
  for (int family = 1; family <= 2; family++) {
    std::ostringstream out;
    ASSERT_TRUE(family == 1 ? r.writeCommon(out) : r.writeCommon2(out));
    CornerDescriptor back;
    std::istringstream in(out.str());
    ASSERT_TRUE(family == 1 ? back.readCommon(in, 0) : back.readCommon2(in, 0));
    EXPECT_NEAR(back.cornerScale, 7.5f, 1e-4) << family;
    EXPECT_NEAR(back.mi11, r.mi11, 1e-5);
    EXPECT_NEAR(back.mi12, r.mi12, 1e-5);
    EXPECT_NEAR(back.mi21, r.mi21, 1e-5);
    EXPECT_NEAR(back.mi22, r.mi22, 1e-5);
  }
}

// Quill order is y, x, scale, angle, then the number of descriptor values passed in, here 3.
TEST(QuillRecord, YBeforeXAndScaleAsHeld) {
  CornerDescriptor r;
  std::istringstream in("12 34 2.5 0.75 1 2 3");
  ASSERT_TRUE(r.readQuill(in, 3));
  EXPECT_EQ(r.y, 12);
  EXPECT_EQ(r.x, 34);
  EXPECT_EQ(r.cornerScale, 2.5f);
  EXPECT_EQ(r.angle, 0.75f);
  ASSERT_EQ(r.size, 3);
  EXPECT_EQ(r.vec[2], 3.0f);
}

// A refused write adds nothing to the stream. The final text holds only zeroScale's full record:
// scale 0 fails the ellipse form but is written as "0" in the full one.
TEST(WriteRecord, ValuesThatAreNotFiniteAreRefused) {
  CornerDescriptor r(1, 2, std::numeric_limits<float>::quiet_NaN(), 6.0f);
  std::ostringstream out;
  EXPECT_FALSE(r.write(out));
  r.cornerness = 0;  // the ellipse form does not carry the response
  r.y = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(r.writeCommon(out));
  CornerDescriptor zeroScale(1, 2, 1.0f, 0.0f);  // no ellipse of radius 0
  EXPECT_FALSE(zeroScale.writeCommon2(out));
  EXPECT_TRUE(zeroScale.write2(out));
  CornerDescriptor badValue(1, 2, 1.0f, 3.0f);
  badValue.allocVec(2);
  badValue.vec[1] = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(badValue.write2(out));
  EXPECT_EQ(out.str(), "1 2 1 0 1000 0 0 0 1 0 0 1 \n");
}

// ---------------------------------------------------------------------------
// Whole files.

// Relative closeness of values printed with 6 significant digits.
void expectClose(float a, float b, const char *what, int i) {
  // Six significant digits leave a relative error of at most 5e-6. The tolerance is four times
  // that, with an absolute floor for values below 1.
  EXPECT_NEAR(a, b, 2e-5 * std::fmax(1.0f, std::fabs(b))) << what << " of record " << i;
}

struct RoundTripCase {
  int family;   // 1: scale /3 files, 2: featcraft's files
  int format1;  // 1 ellipse, 0 full record
};

class FileRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The seed 7 + 2 * family + format1 gives 9, 10, 11 and 12, so each case writes different records.
// The head must read descriptor length 8, then count 25.
TEST_P(FileRoundTrip, RecordsAndDescriptorsComeBack) {
  const RoundTripCase c = GetParam();
  OwnedList written, read;
  addRandomRecords(written.list, 25, 8, 7u + c.family * 2 + c.format1);
  std::string path =
      tempPath("roundtrip_" + std::to_string(c.family) + "_" + std::to_string(c.format1));
  ReportCapture capture;
  if (c.family == 1) {
    writeCorners(written.list, path.c_str(), c.format1);
    loadCorners(path.c_str(), read.list, c.format1);
  } else {
    writeCorners2(written.list, path.c_str(), c.format1);
    loadCorners2(path.c_str(), read.list, c.format1);
  }
  // A file whose count matches its records loads without any report.
  EXPECT_EQ(capture.text(), "");
  std::string text = readFile(path);
  EXPECT_EQ(text.substr(0, 5), "8\n25\n");
  ASSERT_EQ(read.list.size(), written.list.size());
  for (size_t i = 0; i < read.list.size(); i++) {
    const CornerDescriptor &a = *read.list[i], &b = *written.list[i];
    expectClose(a.x, b.x, "x", (int)i);
    expectClose(a.y, b.y, "y", (int)i);
    expectClose(a.cornerScale, b.cornerScale, "scale", (int)i);
    expectClose(a.mi11, b.mi11, "mi11", (int)i);
    expectClose(a.mi12, b.mi12, "mi12", (int)i);
    expectClose(a.mi21, b.mi21, "mi21", (int)i);
    expectClose(a.mi22, b.mi22, "mi22", (int)i);
    ASSERT_EQ(a.size, 8);
    for (int k = 0; k < 8; k++) expectClose(a.vec[k], b.vec[k], "value", (int)i);
    // The ellipse format carries no response, angle, laplacian or types, so those are compared for
    // the full format only, where reading also sets origScale equal to the scale.
    if (!c.format1) {
      expectClose(a.cornerness, b.cornerness, "cornerness", (int)i);
      expectClose(a.angle, b.angle, "angle", (int)i);
      expectClose(a.laplacian, b.laplacian, "laplacian", (int)i);
      EXPECT_EQ(a.point_type, b.point_type);
      EXPECT_EQ(a.extremum_type, b.extremum_type);
      EXPECT_EQ(a.origScale, a.cornerScale);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothFamiliesBothFormats, FileRoundTrip,
                         ::testing::Values(RoundTripCase{1, 0}, RoundTripCase{1, 1},
                                           RoundTripCase{2, 0}, RoundTripCase{2, 1}));

// Mixing families multiplies or divides the scale by three. featcraft writes 6 and loadCorners
// reads 6 * 3 = 18. writeCorners writes 6 / 3 = 2 and loadCorners2 keeps 2.
TEST(FeatureFile, FamiliesStoreTheScaleDifferently) {
  OwnedList one, fromFeatcraft, fromDetector;
  one.list.push_back(circleRecord(5, 5, 1, 6));
  std::string path = tempPath("families");
  writeCorners2(one.list, path.c_str(), 0);
  loadCorners(path.c_str(), fromFeatcraft.list, 0);
  ASSERT_EQ(fromFeatcraft.list.size(), 1u);
  EXPECT_EQ(fromFeatcraft.list[0]->cornerScale, 18.0f);

  writeCorners(one.list, path.c_str(), 0);
  loadCorners2(path.c_str(), fromDetector.list, 0);
  ASSERT_EQ(fromDetector.list.size(), 1u);
  EXPECT_EQ(fromDetector.list[0]->cornerScale, 2.0f);
}

// An empty list replaces an older file by a head with the count 0, in
// both formats of both writers.
TEST(FeatureFile, EmptyListWritesTheHeadAlone) {
  FeatureList empty;
  using Writer = bool (*)(const FeatureList &, const char *, int);
  const Writer writers[] = {writeCorners, writeCorners2};
  for (Writer write : writers)
    for (int format1 : {0, 1}) {
      std::string path = tempPath("empty_list");
      std::ofstream(path) << "128\n2\nan older run's records\n";
      ReportCapture capture;
      EXPECT_TRUE(write(empty, path.c_str(), format1));
      EXPECT_EQ(capture.text(), " descriptors nb 0\n");
      // The older file has been replaced by the two head lines, both 0.
      EXPECT_EQ(readFile(path), "0\n0\n") << format1;
    }
}

// A file that cannot be opened is reported with its path.
TEST(FeatureFile, UnwritableFileIsReported) {
  OwnedList one;
  one.list.push_back(circleRecord(5, 5, 1, 6));
  ReportCapture capture;
  writeCorners(one.list, "/nonexistent-dir/out.txt", 0);
  EXPECT_EQ(capture.text(), "error opening /nonexistent-dir/out.txt\n");
}

// A missing file leaves the list untouched and prints nothing, from both the loadCorners and the
// Quill loader.
TEST(FeatureFile, MissingFileLeavesListUnchanged) {
  OwnedList list;
  list.list.push_back(circleRecord(1, 1, 1, 1));
  ReportCapture capture;
  loadCorners("/nonexistent-dir/in.txt", list.list, 0);
  loadQuillCorners("/nonexistent-dir/in.txt", list.list);
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(list.list.size(), 1u);
}

// The two file records come after the existing one, so index 2 is the file's second record, with
// stored scale 2 read as 6.
TEST(FeatureFile, RecordsAreAppendedAndCountedPerCall) {
  std::string path = tempPath("append");
  writeFile(path, "0\n2\n1 2 3 2 1000 0 0 0 1 0 0 1 \n4 5 6 2 1000 0 0 0 1 0 0 1 \n");
  OwnedList list;
  list.list.push_back(circleRecord(0, 0, 0, 1));
  ReportCapture capture;
  loadCorners(path.c_str(), list.list, 0);
  EXPECT_EQ(capture.text(), "");  // 2 in header, 2 read
  ASSERT_EQ(list.list.size(), 3u);
  EXPECT_EQ(list.list[2]->x, 4.0f);
  EXPECT_EQ(list.list[2]->cornerScale, 6.0f);
}

// The head's length comes from the first record's descriptor. Ellipse lines end without the
// trailing blank that full records have.
TEST(FeatureFile, FeatcraftWritesTheFirstRecordsLength) {
  OwnedList list;
  list.list.push_back(circleRecord(1, 2, 3, 6));
  list.list[0]->allocVec(2);
  list.list[0]->vec[0] = 0.5f;
  list.list[0]->vec[1] = -2;
  std::string path = tempPath("format1_with_values");
  writeCorners2(list.list, path.c_str(), 1);
  EXPECT_EQ(readFile(path), "2\n1\n1 2 0.0277778 0 0.0277778 0.5 -2\n");
}

// The NaN record, index 1 counted from 0, is skipped and reported. The head counts only the 2
// written records, and scale 3 is stored as 1.
TEST(FeatureFile, RecordsThatAreNotFiniteAreLeftOut) {
  OwnedList list;
  list.list.push_back(circleRecord(1, 2, 3, 6));
  list.list.push_back(circleRecord(std::numeric_limits<float>::quiet_NaN(), 2, 3, 6));
  list.list.push_back(circleRecord(4, 5, 6, 3));
  std::string path = tempPath("nan_left_out");
  ReportCapture capture;
  writeCorners(list.list, path.c_str(), 0);
  std::string printed = capture.text();
  EXPECT_NE(printed.find("record 1 not written"), std::string::npos) << printed;
  EXPECT_EQ(readFile(path),
            "0\n2\n1 2 3 2 1000 0 0 0 1 0 0 1 \n4 5 6 1 1000 0 0 0 1 0 0 1 \n");
}

// A locale with a decimal comma and thousands grouping, as many user
// locales have.
struct CommaNumbers : std::numpunct<char> {
  // Decimal comma with dots grouping thousands in threes. Written under it, 1.5 would become "1,5"
  // and the count 1201 would become "1.201".
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

// The 1200 extra records push the count past the grouping threshold. The old global locale is
// restored before the checks, so a failing check does not leave the comma locale behind.
TEST(FeatureFile, WrittenInTheCLocaleWhateverTheGlobalLocale) {
  std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new CommaNumbers));
  OwnedList list, back;
  list.list.push_back(circleRecord(1.5f, 1234567.0f, 0.25f, 4.5f));
  for (int i = 0; i < 1200; i++) list.list.push_back(circleRecord(1, 2, 3, 4));
  std::string path = tempPath("locale");
  writeCorners2(list.list, path.c_str(), 0);
  loadCorners2(path.c_str(), back.list, 0);
  std::locale::global(previous);
  const std::string start = "0\n1201\n1.5 1.23457e+06 0.25 4.5 1000 0 0 0 1 0 0 1 \n1 2 ";
  EXPECT_EQ(readFile(path).substr(0, start.size()), start);
  ASSERT_EQ(back.list.size(), 1201u);
  EXPECT_EQ(back.list[0]->x, 1.5f);
  EXPECT_EQ(back.list[0]->cornerScale, 4.5f);
}

TEST(QuillFile, RecordsWithDescriptors) {
  std::string path = tempPath("quill");
  // The head gives count 2 and descriptor length 3. Record lines may wrap: the second record's
  // values span two lines.
  writeFile(path, "2 3\n10 20 1.5 0.5 1 2 3\n11 21\n2.5 -0.5 4 5 6");
  OwnedList list;
  ReportCapture capture;
  loadQuillCorners(path.c_str(), list.list);
  EXPECT_EQ(capture.text(), "");
  ASSERT_EQ(list.list.size(), 2u);
  const CornerDescriptor &second = *list.list[1];
  EXPECT_EQ(second.y, 11);
  EXPECT_EQ(second.x, 21);
  EXPECT_EQ(second.cornerScale, 2.5f);
  EXPECT_EQ(second.angle, -0.5f);
  ASSERT_EQ(second.size, 3);
  EXPECT_EQ(second.vec[2], 6.0f);
}

// ---------------------------------------------------------------------------
// Files read strictly: every record line holds exactly the values of its
// format and of the file's descriptor length; the first line that does not
// ends the reading and is named.

const char kRecord[] = "1 2 3 6 1000 0 0 0 1 0 0 1 \n";
const char kTwoRecords[] = "1 2 3 6 1000 0 0 0 1 0 0 1 \n4 5 6 6 1000 0 0 0 1 0 0 1 \n";

// One file that loadCorners2 must accept with no problem, the records it must yield and the exact
// report text.
struct AcceptedCase {
  const char *name;
  std::string content;
  int format1;
  size_t loaded;
  int values;           // descriptor values of each record
  const char *printed;  // the whole report, "" for silence
};

class AcceptedFile : public ::testing::TestWithParam<AcceptedCase> {};

// featureFileProblem turns the returned reading into text, empty when the whole file was read.
TEST_P(AcceptedFile, LoadsEveryRecord) {
  const AcceptedCase &c = GetParam();
  std::string path = tempPath(std::string("accepted_") + c.name);
  writeFile(path, c.content);
  OwnedList list;
  ReportCapture capture;
  const FeatureFileReading reading = loadCorners2(path.c_str(), list.list, c.format1);
  EXPECT_EQ(featureFileProblem(reading), "");
  EXPECT_EQ(capture.text(), c.printed);
  ASSERT_EQ(list.list.size(), c.loaded);
  for (const CornerDescriptor *r : list.list) {
    EXPECT_EQ(r->size, c.values);
    EXPECT_TRUE(std::isfinite(r->x) && std::isfinite(r->cornerScale));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AcceptedFile,
    ::testing::Values(
        AcceptedCase{"no_final_line_break",
                     "0\n2\n1 2 3 6 1000 0 0 0 1 0 0 1\n4 5 6 6 1000 0 0 0 1 0 0 1", 0, 2, 0, ""},
        AcceptedCase{"fewer_than_header", std::string("0\n3\n") + kRecord, 0, 1, 0,
                     "warning:\nin header: 3, in file: 1\n"},
        AcceptedCase{"more_than_header", std::string("0\n1\n") + kTwoRecords, 0, 2, 0,
                     "warning:\nin header: 1, in file: 2\n"},
        AcceptedCase{"count_zero_alone", "0\n0\n\n", 0, 0, 0, ""},
        AcceptedCase{"blank_lines_between",
                     "0\n2\n\n1 2 3 6 1000 0 0 0 1 0 0 1 \n  \n4 5 6 6 1000 0 0 0 1 0 0 1 \n\n", 0,
                     2, 0, ""},
        AcceptedCase{"length_one_means_no_values", "1\n2\n1 2 0.25 0 0.25\n3 4 0.25 0 0.25\n", 1, 2,
                     0, ""},
        AcceptedCase{"signs_points_and_exponents", "2\n1\n+1 2. .5e1 6 1E3 -0 0 +1 1 0 0 1 -1.5e-3 +7\n",
                     0, 1, 2, ""},
        AcceptedCase{"value_below_the_float_range", "0\n1\n1 2 3 6 1000 0 0 0 1 1e-50 0 1 \n", 0, 1,
                     0, ""},
        AcceptedCase{"crlf_line_ends",
                     "0\r\n2\r\n1 2 3 6 1000 0 0 0 1 0 0 1 \r\n4 5 6 6 1000 0 0 0 1 0 0 1 \r\n", 0, 2,
                     0, ""}),
    [](const ::testing::TestParamInfo<AcceptedCase> &info) { return std::string(info.param.name); });

struct RefusedCase {
  const char *name;
  std::string content;
  int format1;
  const char *problem;  // expected start of featureFileProblem
  size_t loaded;        // the records before the line that ended the reading
};

class RefusedFile : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFile, NamesTheLineThatIsNoRecord) {
  const RefusedCase &c = GetParam();
  std::string path = tempPath(std::string("refused_") + c.name);
  writeFile(path, c.content);
  OwnedList list;
  ReportCapture capture;
  const std::string problem = featureFileProblem(loadCorners2(path.c_str(), list.list, c.format1));
  EXPECT_EQ(problem.substr(0, std::string(c.problem).size()), c.problem) << problem;
  EXPECT_EQ(list.list.size(), c.loaded);
  // A line that ends the reading gets no count report: the problem says what is wrong.
  if (problem.compare(0, 5, "line ") == 0) {
    EXPECT_EQ(capture.text().find("in header"), std::string::npos) << capture.text();
  }
}

const char kNoHead[] = "not a feature file: no valid descriptor length and record count";

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedFile,
    ::testing::Values(
        RefusedCase{"not_a_number", "0\n2\n1 2 x 6 1000 0 0 0 1 0 0 1 \n", 0,
                    "line 3: value 3 is not a number: x", 0},
        RefusedCase{"second_line", std::string("0\n3\n") + kRecord + "4 5 6 6 1000 0 0\n" + kRecord,
                    0, "line 4: 7 values where a record holds 12 (12 region values and 0 descriptor "
                    "values)", 1},
        RefusedCase{"word_after_the_ellipse", "0\n1\n10 10 0.1 0 0.1 junk\n", 1,
                    "line 3: 6 values where a record holds 5", 0},
        RefusedCase{"glued_word", "0\n1\n10 10 0.1 0 0.1junk\n", 1,
                    "line 3: value 5 is not a number: 0.1junk", 0},
        RefusedCase{"short_descriptor", "3\n1\n1 2 0.25 0 0.25 1 2\n", 1,
                    "line 3: 7 values where a record holds 8", 0},
        RefusedCase{"value_beyond_length_one", "1\n1\n1 2 0.25 0 0.25 9\n", 1,
                    "line 3: 6 values where a record holds 5", 0},
        RefusedCase{"fractional_point_type", "0\n1\n1 2 3 6 1000 1.5 0 0 1 0 0 1 \n", 0,
                    "line 3: value 6 is not an integer: 1.5", 0},
        RefusedCase{"extremum_type_beyond_int", "0\n1\n1 2 3 6 1000 0 0 99999999999 1 0 0 1 \n", 0,
                    "line 3: value 8 is not an integer: 99999999999", 0},
        RefusedCase{"records_after_count_zero", std::string("0\n0\n") + kRecord, 0,
                    "line 3: a record after the record count 0", 0},
        RefusedCase{"nan_text", "0\n1\nnan 2 3 6 1000 0 0 0 1 0 0 1 \n", 0,
                    "line 3: value 1 is not a number: nan", 0},
        RefusedCase{"beyond_the_float_range", "0\n1\n1e39 2 3 6 1000 0 0 0 1 0 0 1 \n", 0,
                    "line 3: not a valid region", 0},
        RefusedCase{"not_positive_definite", "0\n2\n1 2 0.25 0 0.25\n1 2 0.25 1 0.25\n", 1,
                    "line 4: not a valid region", 1},
        RefusedCase{"zero_ellipse", "0\n1\n1 2 0 0 0\n", 1, "line 3: not a valid region", 0},
        RefusedCase{"tiny_ellipse_overflows_scale", "0\n1\n1 2 1e-300 0 1e-300\n", 1,
                    "line 3: not a valid region", 0},
        RefusedCase{"endless_line", "0\n1\n" + std::string(100000, '1'), 1,
                    "line 3: longer than any record", 0},
        RefusedCase{"head_only", "0\n5\n", 0, "none of its 5 records could be read", 0},
        RefusedCase{"negative_count", std::string("0\n-5\n") + kRecord, 0, kNoHead, 0},
        RefusedCase{"count_too_large_for_int", std::string("0\n99999999999999\n") + kRecord, 0,
                    kNoHead, 0},
        RefusedCase{"fractional_count", std::string("0\n1.5\n") + kRecord, 0, kNoHead, 0},
        RefusedCase{"head_on_one_line", std::string("0 1\n") + kRecord, 0, kNoHead, 0},
        RefusedCase{"record_on_the_count_line", std::string("0\n1 ") + kRecord, 0, kNoHead, 0},
        RefusedCase{"huge_length", std::string("1e30\n1\n") + kRecord, 0, kNoHead, 0},
        // A length with a fraction tells no count of values.
        RefusedCase{"fractional_length", "2.7\n1\n1 2 0.25 0 0.25 7 -8\n", 1, kNoHead, 0},
        RefusedCase{"empty_file", "", 0, kNoHead, 0},
        RefusedCase{"text_header", "dim\ncount\n", 0, kNoHead, 0}),
    [](const ::testing::TestParamInfo<RefusedCase> &info) { return std::string(info.param.name); });

// Reading stops at the bad second record, counted from 1. The one record before it is kept, and
// the count mismatch is reported too.
TEST(QuillFile, MalformedRecordStopsReading) {
  std::string path = tempPath("quill_bad");
  writeFile(path, "3 1\n10 20 1.5 0.5 1\n11 21 x 0.5 1\n12 22 1 1 1\n");
  OwnedList list;
  ReportCapture capture;
  loadQuillCorners(path.c_str(), list.list);
  std::string printed = capture.text();
  EXPECT_EQ(list.list.size(), 1u);
  EXPECT_NE(printed.find("malformed record 2"), std::string::npos) << printed;
  EXPECT_NE(printed.find("in header: 3, in file: 1"), std::string::npos) << printed;
}

// ---------------------------------------------------------------------------
// The file functions serve another record type with its own format-2 I/O.

struct OtherRecord {
  // Has the fields the ellipse form needs plus an int type of its own.
  float x = 0, y = 0, cornerScale = 1, mi11 = 1, mi12 = 0, mi21 = 0, mi22 = 1;
  int extraType = 0;
  float *vec = nullptr;
  int size = 0;
  ~OtherRecord() { delete[] vec; }
  void allocVec(int n) {
    delete[] vec;
    vec = new float[n]();
    size = n;
  }
  // The array is created on the first pass only, so n = 0 leaves vec null and size 0.
  void read3(std::istream &in, int n) {
    in >> x >> y >> cornerScale >> extraType;
    for (int i = 0; i < n; i++) {
      if (i == 0) allocVec(n);
      in >> vec[i];
    }
  }
  void write3(std::ostream &out) const {
    out << x << ' ' << y << ' ' << cornerScale << ' ' << extraType << ' ';
    for (int i = 0; i < size; i++) out << vec[i] << ' ';
    out << '\n';
  }
};

// writeCorners2 and loadCorners2 take the record's own writer and reader. The head length 2 comes
// from the record's array. In the ellipse form, extraType is left out and scale 6 becomes 1/36 on
// the diagonal, as in the featcraft family. These lists are not FeatureLists, so they are deleted
// by hand at the end.
TEST(GenericFeatureFile, AnotherRecordTypeWithItsOwnReaderAndWriter) {
  std::vector<OtherRecord *> list, back, ellipses;
  list.push_back(new OtherRecord());
  list[0]->x = 3;
  list[0]->y = 4;
  list[0]->cornerScale = 6;
  list[0]->extraType = 7;
  list[0]->allocVec(2);
  list[0]->vec[1] = 9;
  std::string path = tempPath("other_record");
  writeCorners2(list, path.c_str(), 0, &OtherRecord::write3);
  EXPECT_EQ(readFile(path), "2\n1\n3 4 6 7 0 9 \n");
  loadCorners2(path.c_str(), back, 0, &OtherRecord::read3, "fffi");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0]->extraType, 7);
  EXPECT_EQ(back[0]->vec[1], 9.0f);

  writeCorners2(list, path.c_str(), 1, &OtherRecord::write3);
  EXPECT_EQ(readFile(path), "2\n1\n3 4 0.0277778 0 0.0277778 0 9\n");
  loadCorners2(path.c_str(), ellipses, 1, &OtherRecord::read3, "fffi");
  ASSERT_EQ(ellipses.size(), 1u);
  EXPECT_NEAR(ellipses[0]->cornerScale, 6, 1e-4);
  for (auto *lists : {&list, &back, &ellipses})
    for (OtherRecord *r : *lists) delete r;
}

}  // namespace
