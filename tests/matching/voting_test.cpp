// Neighbour order, bilinear votes, scale groups and the two interactive
// analyses with their pauses fed from a stream.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "matching/voting.h"
#include "records.h"
#include "tests/support/scratch.h"
#include "tests/support/synthetic.h"

namespace {

CornerDescriptor *described(RecordPool &p, float x, float y, float scale, std::vector<float> v) {
  CornerDescriptor *r = p.make(x, y, scale);
  r->allocVec((int)v.size());
  for (size_t i = 0; i < v.size(); i++) r->vec[i] = v[i];
  return r;
}

TEST(PutVote, BilinearShareAndEdges) {
  ImageContent votes(8, 6);
  votes.set(0.0f);
  putVote(&votes, 2.5f, 3.25f, 1);
  EXPECT_FLOAT_EQ(votes.fel[3][2], 0.375f);
  EXPECT_FLOAT_EQ(votes.fel[4][2], 0.125f);
  EXPECT_FLOAT_EQ(votes.fel[3][3], 0.375f);
  EXPECT_FLOAT_EQ(votes.fel[4][3], 0.125f);
  double total = 0;
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 6; c++) total += votes.fel[r][c];
  EXPECT_FLOAT_EQ((float)total, 1);
  // Below 0, in the last row or column, or not a number: nothing.
  for (auto xy : {std::pair<float, float>{-0.5f, 2}, {2, -0.1f}, {5, 2}, {2, 7}, {NAN, 1}, {1, INFINITY}})
    putVote(&votes, xy.first, xy.second, 1);
  double after = 0;
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 6; c++) after += votes.fel[r][c];
  EXPECT_EQ(after, total);
}

TEST(GroupByScale, RunsOfEqualScale) {
  RecordPool p;
  const FeatureList list{p.make(0, 0, 2), p.make(1, 0, 2), p.make(2, 0, 3), p.make(3, 0, 2)};
  const std::vector<FeatureList> groups = groupByScale(list);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0], (FeatureList{list[0], list[1]}));
  EXPECT_EQ(groups[1], FeatureList{list[2]});
  EXPECT_EQ(groups[2], FeatureList{list[3]});
  EXPECT_TRUE(groupByScale({}).empty());
}

// Forward positions, then backward positions added: a row without any
// distance below thr places column 0 alone at 0; a row where column 0 is
// below thr lists it twice and keeps the later position.
TEST(NeighbourOrder, PositionsInBothDirections) {
  RecordPool p;
  const FeatureList l1{described(p, 0, 0, 1, {0})};
  const FeatureList l2{described(p, 0, 0, 1, {1}), described(p, 0, 0, 1, {2})};  // d 1 and 4
  ReportSilence quiet;
  const FloatGrid none = neighbourOrder(l1, l2, 0.5f);
  EXPECT_EQ(none(0, 0), 0);
  EXPECT_EQ(none(0, 1), 200);
  const FloatGrid R = neighbourOrder(l1, l2, 10);
  EXPECT_EQ(R(0, 0), 2);  // forward 1 (second listing), backward 1
  EXPECT_EQ(R(0, 1), 3);  // forward 2, backward 1 (row 0 listed twice again)
  const FloatGrid empty = neighbourOrder({}, l2, 10);
  EXPECT_TRUE(empty.values.empty());
}

TEST(ComputeVotes, CountsConsistentNeighbourPairsAndPauses) {
  FloatGrid R(2, 1, 200);
  R(0, 0) = 10;
  R(1, 0) = 60;
  std::istringstream answers("xy");
  ReportCapture capture;
  EXPECT_EQ(computeVotes({}, {}, 0, 0, {0, 1}, {0}, R, answers), 1);
  EXPECT_EQ(capture.text(), "2  1\n1  1\n");
  EXPECT_EQ(answers.get(), 'y');
}

// The whole analysis pauses once per consistent pair and finishes with line
// ends fed; empty lists print only the final 0.
TEST(NeighbourOrderAnalysis, FinishesWithLineEnds) {
  RecordPool p;
  const FeatureList l1{described(p, 10, 10, 2, {0, 0}), described(p, 15, 10, 2, {5, 0})};
  const FeatureList l2{described(p, 12, 11, 2, {0.1f, 0}), described(p, 17, 11, 2, {5, 0.1f})};
  std::istringstream answers(std::string(8, '\n'));
  ReportCapture capture;
  matchDescriptorsNearest(l1, l2, 1.0f, answers);
  const std::string text = capture.text();
  EXPECT_EQ(text.substr(text.size() - 2), "0\n");
  EXPECT_NE(text.find("1  1\n"), std::string::npos) << text;
  std::istringstream none("");
  ReportCapture quiet;
  matchDescriptorsNearest({}, {}, 1.0f, none);
  EXPECT_EQ(quiet.text(), "0\n");
}

// Votes of one group pair: a translation by (+30, +20) at trial scale 1
// lands at ((x2 - (x1 - 80)) / 10, ...), weighted by 1 / (d + 1).
TEST(MatchScale, OneGroupPairVotesForItsTranslation) {
  RecordPool p;
  const FeatureList a{described(p, 100, 120, 3, {1, 2})};
  const FeatureList b{described(p, 130, 140, 3, {1, 2}), described(p, 10, 10, 3, {1, 2})};
  auto v0 = synthetic::constant(30, 30, 0), v1 = synthetic::constant(30, 30, 0);
  std::vector<ImageContent *> votes{v0.get(), v1.get()};
  ReportSilence quiet;
  matchScale(votes, a, b, {1.0f, 2.0f}, 0);
  // (130 - 20) / 10 = 11, (140 - 40) / 10 = 10; the second record of b lies
  // behind (dx < 0) and casts nothing.
  EXPECT_FLOAT_EQ(v0->fel[10][11], 1);
  double total = 0;
  for (int r = 0; r < 30; r++)
    for (int c = 0; c < 30; c++) total += v0->fel[r][c] + v1->fel[r][c];
  EXPECT_FLOAT_EQ((float)total, 1);
}

class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratchDir();
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(saved_);
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
  std::filesystem::path saved_;
};

// Five trial scales, one pause and one "Hsimil.pgm" each; the file reads
// back with the vote grid's size. A group pair far from every trial scale
// casts nothing.
TEST_F(InTempDir, MatchWheelsWritesTheVoteImage) {
  RecordPool p;
  const FeatureList l1{described(p, 100, 100, 2, {1}), described(p, 120, 100, 6, {1})};
  const FeatureList l2{described(p, 110, 105, 2, {1})};
  auto image2 = synthetic::constant(95, 128, 0);
  std::istringstream answers(std::string(5, '\n') + "rest");
  ReportCapture capture;
  matchWheels(nullptr, image2.get(), l1, l2, answers);
  const std::string text = capture.text();
  for (const char *line : {"Hsimil 0.5\n", "Hsimil 0.7\n", "Hsimil 0.98\n", "Hsimil 1.372\n",
                           "Hsimil 1.9208\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_NE(text.find(" d1 2 d2 2  sc 1\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(" d1 6 "), std::string::npos) << text;  // ratio 3: no trial scale
  std::string rest;
  answers >> rest;
  EXPECT_EQ(rest, "rest");
  ImageContent back("Hsimil.pgm");
  EXPECT_EQ(back.x(), 12u);
  EXPECT_EQ(back.y(), 9u);
}

TEST_F(InTempDir, EmptyListsAndTinyImagesAreSafe) {
  RecordPool p;
  auto image2 = synthetic::constant(40, 40, 0), tiny = synthetic::constant(9, 40, 0);
  std::istringstream answers(std::string(5, '\n'));
  ReportSilence quiet;
  matchWheels(nullptr, image2.get(), {}, {}, answers);
  EXPECT_TRUE(std::filesystem::exists("Hsimil.pgm"));
  std::filesystem::remove("Hsimil.pgm");
  const FeatureList l{described(p, 5, 5, 2, {1})};
  matchWheels(nullptr, tiny.get(), l, l, answers);
  EXPECT_FALSE(std::filesystem::exists("Hsimil.pgm"));
  std::vector<int> order;
  angleOrder(l, 0, order);
  EXPECT_TRUE(order.empty());
}

}  // namespace
