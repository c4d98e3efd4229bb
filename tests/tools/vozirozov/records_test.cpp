// vozirozov's record: defaults, copy, label, print, nearest record, deletion
// and the format-2 text records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "ImageContent/report.h"
#include "tools/vozirozov/voziRecord.h"

namespace {

// Builds a heap record whose vec holds the given values in order, sized by allocVec to the list's
// length. The caller owns it and frees it with delete or deleteCorners2.
VoziRecord *withValues(std::initializer_list<float> values) {
  VoziRecord *r = new VoziRecord();
  r->allocVec((int)values.size());
  int i = 0;
  for (float v : values) r->vec[i++] = v;
  return r;
}

// Gives a path inside googletest's temporary directory. The name is appended directly, and the
// prefix keeps these files apart from other tests' files.
std::string tempPath(const char *name) {
  return std::string(::testing::TempDir()) + "vozi_records_" + name;
}

TEST(VoziRecord, StartsWithItsDefaults) {
  VoziRecord r;
  EXPECT_EQ(r.nbf, 1);
  EXPECT_EQ(r.size, 0);
  EXPECT_EQ(r.vec, nullptr);
  EXPECT_EQ(r.label, nullptr);
  EXPECT_EQ(r.cornerScale, 1.0f);
  EXPECT_EQ(r.cornerness, 1.0f);
  EXPECT_EQ(r.eigenValue, 1.0f);
  EXPECT_EQ(r.angle, 1000.0f);
  EXPECT_EQ(r.mi11, 1.0f);
  EXPECT_EQ(r.mi22, 1.0f);
  // The four-argument constructor takes x, y, cornerScale and cornerness in that order, as the
  // checks below show.
  VoziRecord four(3, 4, 2.5f, 7);
  EXPECT_EQ(four.x, 3);
  EXPECT_EQ(four.y, 4);
  EXPECT_EQ(four.cornerScale, 2.5f);
  EXPECT_EQ(four.cornerness, 7);
}

TEST(VoziRecord, WriteThenReadGivesTheThirteenValuesAndOrigScale) {
  // Here cornerScale is 4.75 and cornerness is 1234.5. The expected line below puts cornerness
  // third and the scale fourth: x y cornerness scale angle point_type extraType laplacian
  // extremum_type mi11 mi12 mi21 mi22, then the vector. Every value is followed by a space.
  VoziRecord r(12.5f, 30.25f, 4.75f, 1234.5f);
  r.angle = -1.25f;
  r.point_type = 2;
  r.extraType = 16;
  r.laplacian = -3.5f;
  r.extremum_type = -1;
  r.mi11 = 1.25f;
  r.mi12 = 0.125f;
  r.mi21 = 0.125f;
  r.mi22 = 0.8125f;
  r.allocVec(3);
  // All values are exact binary fractions, so the text form and the values read back can be
  // compared with EXPECT_EQ.
  r.vec[0] = 1;
  r.vec[1] = 2.5f;
  r.vec[2] = -7;
  std::ostringstream out;
  ASSERT_TRUE(r.write3(out));
  EXPECT_EQ(out.str(),
            "12.5 30.25 1234.5 4.75 -1.25 2 16 -3.5 -1 1.25 0.125 0.125 0.8125 1 2.5 -7 \n");
  std::istringstream in(out.str());
  VoziRecord back;
  // read3 takes the vector length from the caller, not from the line, and also sets origScale to
  // the scale it reads.
  ASSERT_TRUE(back.read3(in, 3));
  EXPECT_EQ(back.x, r.x);
  EXPECT_EQ(back.y, r.y);
  EXPECT_EQ(back.cornerness, r.cornerness);
  EXPECT_EQ(back.cornerScale, r.cornerScale);
  EXPECT_EQ(back.origScale, r.cornerScale);
  EXPECT_EQ(back.angle, r.angle);
  EXPECT_EQ(back.point_type, 2);
  EXPECT_EQ(back.extraType, 16);
  EXPECT_EQ(back.laplacian, r.laplacian);
  EXPECT_EQ(back.extremum_type, -1);
  EXPECT_EQ(back.mi12, r.mi12);
  EXPECT_EQ(back.mi22, r.mi22);
  ASSERT_EQ(back.size, 3);
  EXPECT_EQ(back.vec[2], -7);
}

TEST(VoziRecord, SizeZeroIsThirteenValuesAndTheLineEnd) {
  VoziRecord r;
  std::ostringstream out;
  ASSERT_TRUE(r.write3(out));
  // Thirteen values from the defaults: x and y are 0, cornerness and scale are 1, angle is 1000,
  // the four type and laplacian fields are 0, and the shape is the identity 1 0 0 1.
  EXPECT_EQ(out.str(), "0 0 1 1 1000 0 0 0 0 1 0 0 1 \n");
}

TEST(VoziRecord, NonFiniteRecordsAreNotWrittenNorRead) {
  VoziRecord r;
  r.laplacian = std::nanf("");
  std::ostringstream out;
  // One NaN field makes write3 return false before anything reaches the stream.
  EXPECT_FALSE(r.write3(out));
  EXPECT_EQ(out.str(), "");
  std::istringstream in("1 2 3 inf 0 0 0 0 0 1 0 0 1");
  VoziRecord back;
  EXPECT_FALSE(back.read3(in, 0));
}

TEST(VoziRecord, FilesOfFormatTwoKeepTheScaleAsHeldAndDimensionOneReadsNoValues) {
  VoziList list;
  list.push_back(withValues({1, 2}));
  list.push_back(withValues({3, 4}));
  list[1]->cornerScale = 6;
  list[1]->extraType = 2;
  const std::string path = tempPath("f2");
  {
    ReportSilence quiet;
    // Format 0 writes the format-2 records. ReportSilence mutes report output only while it is in
    // scope.
    writeCorners2(list, path.c_str(), 0);
  }
  VoziList back;
  {
    ReportSilence quiet;
    loadCorners2(path.c_str(), back, 0);
  }
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1]->cornerScale, 6);
  EXPECT_EQ(back[1]->extraType, 2);
  EXPECT_EQ(back[1]->vec[1], 4);
  // deleteCorners2 also empties back, so the second load starts from an empty list and its count
  // of 1 can be checked.
  deleteCorners2(back);

  // A head dimension of 1 (or less) means no descriptor values.
  std::ofstream(path) << "1\n1\n5 6 1 2 0 0 0 0 0 1 0 0 1 \n";
  {
    ReportSilence quiet;
    loadCorners2(path.c_str(), back, 0);
  }
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0]->size, 0);
  EXPECT_EQ(back[0]->x, 5);
  deleteCorners2(back);
  deleteCorners2(list);
  std::remove(path.c_str());
}

// Scale 4 with the identity shape gives a = c = 1/16 = 0.0625 in the ellipse line. The head is
// dimension 2, then count 1. Reading the file back recovers the scale 4 from the ellipse.
TEST(VoziRecord, FormatOneGoesThroughTheEllipseRecords) {
  VoziList list;
  list.push_back(withValues({9, 8}));
  list[0]->x = 40;
  list[0]->y = 20;
  list[0]->cornerScale = 4;
  const std::string path = tempPath("f1");
  writeCorners2(list, path.c_str(), 1);
  std::ifstream file(path);
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "2\n1\n40 20 0.0625 0 0.0625 9 8\n");
  VoziList back;
  loadCorners2(path.c_str(), back, 1);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_NEAR(back[0]->cornerScale, 4, 1e-5);
  deleteCorners2(back);
  deleteCorners2(list);
  std::remove(path.c_str());
}

TEST(VoziRecord, Copy2CarriesItsFieldsAndKeepsOurVectorForAnEmptySource) {
  VoziRecord src(1, 2, 3, 4);
  src.spareA = 5;
  src.spareE = 6;
  src.shapeAngle = 0.5f;
  src.eigenRatio = 0.25f;
  src.nbf = 7;
  src.levelIndex = 3;
  VoziRecord *dst = withValues({1, 2, 3});
  // The source has no vector, so copy2 leaves dst's three values in place. It still copies the
  // spare, shape and eigen fields.
  dst->copy2(&src);
  EXPECT_EQ(dst->spareA, 5);
  EXPECT_EQ(dst->spareE, 6);
  EXPECT_EQ(dst->shapeAngle, 0.5f);
  EXPECT_EQ(dst->eigenRatio, 0.25f);
  EXPECT_EQ(dst->nbf, 1);         // not copied
  EXPECT_EQ(dst->levelIndex, 0);  // not copied
  ASSERT_EQ(dst->size, 3);
  EXPECT_EQ(dst->vec[2], 3);
  VoziRecord *withVec = withValues({8, 9});
  // A source with a vector replaces dst's vector: size 3 becomes 2.
  dst->copy2(withVec);
  ASSERT_EQ(dst->size, 2);
  EXPECT_EQ(dst->vec[1], 9);
  delete withVec;
  delete dst;
}

TEST(VoziRecord, LabelKeepsAtMost511Characters) {
  VoziRecord r;
  r.setLabel("first");
  EXPECT_STREQ(r.label, "first");
  std::string longText(700, 'a');
  r.setLabel(longText.c_str());
  // The 700 characters are cut to the first 511.
  EXPECT_EQ(std::string(r.label), std::string(511, 'a'));
}

TEST(VoziRecord, PrintShowsOneValueOrFirstSecondLast) {
  struct Case {
    std::initializer_list<float> values;
    std::string tail;
  } cases[] = {{{}, ""}, {{4.5f}, " vec 4.5"}, {{1, 2, 3, 4}, " vec 1 2 4"}};
  for (const Case &c : cases) {
    VoziRecord *r = withValues(c.values);
    r->x = 3;
    r->y = 4;
    // A fresh capture for each case, so each text holds exactly one print.
    ReportCapture capture;
    r->print();
    EXPECT_EQ(capture.text(), "x 3 y 4 s 1 nbf 1 var 0" + c.tail + "\n");
    delete r;
  }
}

TEST(VoziRecord, NearestFeatureTakesTheFirstOfEqualDistancesAndSkipsShortVectors) {
  VoziRecord *query = withValues({0, 0});
  VoziList list = {nullptr, withValues({5}), withValues({1, 0}), withValues({0, 1}),
                   withValues({3, 3})};
  // index starts at 7 and distance at 0, so the checks below prove that both are overwritten.
  int index = 7;
  float distance = 0;
  // The null entry and the one-value record are skipped because dimension is 2. {1,0} and {0,1}
  // both lie at 1 from the origin and {3,3} lies farther, so the first of the tie, index 2, wins.
  // The call returns 5 for this five-entry list.
  EXPECT_EQ(findNearestFeature(query, list, 2, index, distance), 5);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(distance, 1.0f);
  // var is added for both records.
  list[2]->var = 0.5f;
  query->var = 0.25f;
  // Now index 2 costs 1 + 0.5 + 0.25 = 1.75 and index 3 costs 1 + 0 + 0.25 = 1.25, so index 3
  // wins.
  findNearestFeature(query, list, 2, index, distance);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(distance, 1.25f);
  VoziList empty = {nullptr};
  // With nothing comparable, the result is index -1 and distance 4e9.
  findNearestFeature(query, empty, 2, index, distance);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(distance, 4e9f);
  deleteCorners2(list);
  delete query;
}

TEST(VoziRecord, DeleteCorners2FreesEveryDepthAndEmptiesTheList) {
  // The sanitizer build reports any record left behind.
  VoziList list = {new VoziRecord(), nullptr, new VoziRecord()};
  VoziRecord *child = new VoziRecord();
  child->setLabel("child");
  child->allocVec(4);
  child->groupedFeatures.push_back(new VoziRecord());
  list[0]->groupedFeatures.push_back(child);
  // groupedFeatures also accepts a plain CornerDescriptor, and deleteCorners2 frees it along with
  // the nested VoziRecords and the child's label and vector. The null entry is skipped.
  list[0]->groupedFeatures.push_back(new CornerDescriptor());
  deleteCorners2(list);
  EXPECT_TRUE(list.empty());
}

}  // namespace
