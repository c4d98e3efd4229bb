// Every detector / descriptor pair that works writes a feature file that
// reads back with finite values and the descriptor's dimension; the feature
// filter's output reads back too.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "featcraftRun.h"

namespace {

// One detector and descriptor combination: `name` becomes the test's name, `source` and
// `descriptor` are passed as options, `dimension` is the value count every record must have, and
// `outputName` is the file the tool is expected to write in the scratch directory.
struct Pair {
  std::string name;
  std::vector<std::string> source;  // detector option (and threshold) or points file
  std::string descriptor;
  int dimension;
  std::string outputName;
};

// Lets the listing print the pair's name instead of the bytes of its strings and vector.
void PrintTo(const Pair &p, std::ostream *os) { *os << p.name; }

class FeatcraftPair : public ::testing::TestWithParam<Pair> {};

TEST_P(FeatcraftPair, WritesFiniteDescriptorsOfItsDimension) {
  const Pair &p = GetParam();
  std::string dir = scratchDirWithPhoto("fish_128x96.png");
  {
    // Written for every pair, though only the points pairs read it, through `-p2 a.png.pts`.
    std::ofstream pts(dir + "/a.png.pts");
    pts << "0\n3\n"
        << "40 30 1000 8 1000 2 0 1 1 0 0 1 \n"
        << "80 50 800 12 1000 2 0 -1 1.2 0.1 0.1 0.85 \n"
        << "100 70 600 6 1000 2 0 1 1 0 0 1 \n";
  }
  // The descriptor option comes first and the source options follow, so harlap_gloh runs `-i a.png
  // -gloh -harlap`.
  std::vector<std::string> args = {"-i", "a.png", p.descriptor};
  args.insert(args.end(), p.source.begin(), p.source.end());
  ToolRun run = runFeatcraft(dir, args);
  ASSERT_EQ(run.status, 0) << run.output;
  FeatureFile f = readFeatureFile(dir + "/" + p.outputName, 5);
  ASSERT_TRUE(f.ok) << f.problem;
  EXPECT_EQ(f.length, p.dimension);
  EXPECT_GT(f.count, 0);
  // The existing comment names r[2], r[3] and r[4] as a, b and c: together the three checks
  // require a positive definite ellipse, as a = 1, b = 0, c = 1 gives 1 > 0.
  for (const auto &r : f.records) {
    // A sound ellipse: a > 0, c > 0, ac - b^2 > 0.
    EXPECT_GT(r[2], 0);
    EXPECT_GT(r[4], 0);
    EXPECT_GT(r[2] * r[4] - r[3] * r[3], 0);
  }
}

// Four GLOH pairs are listed by hand; the loops below add 3 sources times 9 descriptors, so 31
// pairs in all. edgelap also gets `-thres 100`.
std::vector<Pair> workingPairs() {
  std::vector<Pair> pairs = {
      {"harlap_gloh", {"-harlap"}, "-gloh", 128, "a.png.harlap.gloh"},
      {"heslap_gloh", {"-heslap"}, "-gloh", 128, "a.png.heslap.gloh"},
      {"edgelap_gloh", {"-edgelap", "-thres", "100"}, "-gloh", 128, "a.png.edgelap.gloh"},
      {"harhes_gloh", {"-harhes"}, "-gloh", 128, "a.png.harhes.gloh"},
  };
  struct Descriptor {
    const char *word;
    int dimension;
  };
  static const Descriptor kPatchDescriptors[] = {{"stf", 14}, {"dinv", 12}, {"cf", 15},
                                                 {"sc", 36},  {"sift", 128}, {"pca", 36},
                                                 {"cc", 81},  {"mom", 20},  {"spin", 50}};
  for (std::string source : {"haraff", "hesaff", "points"})
    for (const Descriptor &d : kPatchDescriptors) {
      const std::string word = d.word;
      // haraff with sift writes a.png.haraff.sift, while a points pair has no source part and
      // writes a.png.sift.
      if (source == "points")
        pairs.push_back({source + "_" + word, {"-p2", "a.png.pts"}, "-" + word, d.dimension,
                         "a.png." + word});
      else
        pairs.push_back({source + "_" + word, {"-" + source}, "-" + word, d.dimension,
                         "a.png." + source + "." + word});
    }
  return pairs;
}

// Test names come from `Pair::name`, so they must stay unique and made of letters, digits and
// underscores, which the generated names are.
INSTANTIATE_TEST_SUITE_P(Working, FeatcraftPair, ::testing::ValuesIn(workingPairs()),
                         [](const ::testing::TestParamInfo<Pair> &info) {
                           return info.param.name;
                         });

// Parses the number right after the first "saving " (7 characters long). It returns -1 when the
// text is absent, which makes the comparison fail instead of crashing; `stol` still throws if no
// digit follows.
long savedCount(const std::string &output) {
  size_t at = output.find("saving ");
  return at == std::string::npos ? -1 : std::stol(output.substr(at + 7));
}

TEST(FeatcraftFilter, GroupsReadBackWithMeanDescriptors) {
  std::string dir = scratchDirWithPhoto();
  // The same detection without a filter gives the feature count that the grouped output must stay
  // below.
  ToolRun plain = runFeatcraft(dir, {"-i", "a.png", "-hesaff", "-sift", "-o2", "plain"});
  ASSERT_EQ(plain.status, 0) << plain.output;
  ToolRun run =
      runFeatcraft(dir, {"-i", "a.png", "-hesaff", "-sift", "-filter", "20000", "-o2", "f"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("filtering features with threshold= 20000 ...\n"), std::string::npos);
  FeatureFile all = readFeatureFile(dir + "/plain", 12);
  FeatureFile groups = readFeatureFile(dir + "/f", 12);
  ASSERT_TRUE(all.ok) << all.problem;
  ASSERT_TRUE(groups.ok) << groups.problem;
  EXPECT_EQ(groups.length, 128);
  EXPECT_GT(groups.count, 0);
  EXPECT_LT(groups.count, all.count);  // some features were grouped
  EXPECT_EQ(savedCount(run.output), groups.count);
  for (const auto &r : groups.records) {
    EXPECT_TRUE(r[7] == 1 || r[7] == -1);  // extremum type of the first member
    EXPECT_GT(r[3], 0);                     // a sound region
  }
}

TEST(FeatcraftFilter, ShorterDescriptorsAndPointsFileRecordsReadBack) {
  std::string dir = scratchDirWithPhoto();
  {
    // One region without an extremum type: the filter leaves it out.
    std::ofstream pts(dir + "/pts");
    pts << "0\n3\n"
        << "60 50 1000 8 1000 2 0 1 1 0 0 1 \n"
        << "130 100 800 12 1000 2 0 0 1 0 0 1 \n"
        << "200 120 600 6 1000 2 0 -1 1 0 0 1 \n";
  }
  ToolRun run = runFeatcraft(
      dir, {"-i", "a.png", "-p2", "pts", "-noangle", "-sc", "-filter", "1e9", "-o1", "f"});
  ASSERT_EQ(run.status, 0) << run.output;
  // The middle record's eighth field is 0, not 1 or -1, and the tool reports it with this message.
  EXPECT_NE(run.output.find("error non extremum "), std::string::npos);
  FeatureFile groups = readFeatureFile(dir + "/f", 5);
  ASSERT_TRUE(groups.ok) << groups.problem;
  EXPECT_EQ(groups.length, 36);
  EXPECT_EQ(groups.count, 2);  // one maximum, one minimum
}

}  // namespace
