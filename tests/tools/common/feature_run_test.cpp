// The steps and options the feature tools share: the messages of a region
// file that cannot be read (on their own line after the tool announced the
// file), the loaded records, and the first pass over the arguments with each
// tool's word for a bad number.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "features/corner.h"
#include "features/featureFiles.h"
#include "tests/support/scratch.h"
#include "tools/common/featureOptions.h"
#include "tools/common/featureRun.h"

namespace {

TEST(FeatureRun, RegionFileProblemsStartOnTheirOwnLineAfterAnAnnouncement) {
  const std::string dir = scratchDir("files");
  const std::string missing = dir + "/missing.p1";
  const std::string junk = writeFile(dir, "junk.p1", "junk\n");
  const std::string notFeatures =
      ": not a feature file: no valid descriptor length and record count\n";
  struct Case {
    std::string name;
    bool announced;
    std::string expected;
  } cases[] = {
      {missing, false, "error opening " + missing + "\n"},
      {missing, true, "\nerror opening " + missing + "\n"},
      {junk, false, "error reading " + junk + notFeatures},
      {junk, true, "\nerror reading " + junk + notFeatures},
  };
  for (const Case &c : cases) {
    FeatureList list;
    testing::internal::CaptureStdout();
    const bool read = readRegionFile(c.name, c.announced, [&](const char *path) {
      return loadCorners2(path, list, 1);
    });
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(read) << c.name;
    // The loader's own warning comes first; the tool's message ends the text.
    ASSERT_GE(printed.size(), c.expected.size()) << printed;
    EXPECT_EQ(printed.substr(printed.size() - c.expected.size()), c.expected) << printed;
    EXPECT_TRUE(list.empty());
  }
}

TEST(FeatureRun, PointsFileLoadsItsRecordsAndZeroesTheirAnglesWithNoangle) {
  const std::string dir = scratchDir("points");
  // Format 2 without descriptor values: x y cornerness scale angle type
  // laplacian extremum mi11 mi12 mi21 mi22.
  const std::string name = writeFile(
      dir, "r.p2", "0\n2\n10 20 5 2 1.5 0 0 0 1 0 0 1\n30.5 40 6 3 -0.5 0 0 0 1 0 0 1\n");
  for (bool noangle : {false, true}) {
    FeatureList list;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(loadPointsFile(name, 0, noangle, list, loadCorners2));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "loading points from " + name + "... 2\n");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FLOAT_EQ(list[1]->x, 30.5f);
    EXPECT_FLOAT_EQ(list[0]->angle, noangle ? 0.0f : 1.5f);
    EXPECT_FLOAT_EQ(list[1]->angle, noangle ? 0.0f : -0.5f);
    deleteCorners(list);
  }
}

struct Parsed {
  FeatureRunSettings s;
  SettingsResult result;
  std::string printed;
};

Parsed parse(std::vector<std::string> args, const char *expected = "a number") {
  args.insert(args.begin(), "tool");
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(&a[0]);
  Parsed p;
  std::ostringstream out;
  p.result = readFeatureRunSettings((int)argv.size(), argv.data(), p.s, out, expected);
  p.printed = out.str();
  return p;
}

TEST(FeatureOptions, FirstPassReadsNamesFlagsAndNumbers) {
  const Parsed p = parse({"-i", "a.png", "-p2", "r", "-o1", "x", "-o2", "out", "-thres", "250",
                          "-filter", "1e3", "-c", "17", "-noangle", "-DR", "-sift"});
  ASSERT_EQ(p.result, kSettingsRead);
  EXPECT_EQ(p.s.imageName, "a.png");
  EXPECT_TRUE(p.s.imageGiven);
  EXPECT_EQ(p.s.pointsName, "r");
  EXPECT_EQ(p.s.pointsFormat, 0);
  EXPECT_EQ(p.s.outputName, "out");  // the last output option wins
  EXPECT_EQ(p.s.outputMode, 2);
  EXPECT_EQ(p.s.threshold, 250.0f);
  EXPECT_TRUE(p.s.filter);
  EXPECT_EQ(p.s.filterThreshold, 1000.0f);
  EXPECT_EQ(p.s.drawValue, 17);
  EXPECT_TRUE(p.s.noangle);
  EXPECT_TRUE(p.s.draw);
  EXPECT_EQ(p.printed, "");

  const Parsed none = parse({"-hesaff"});
  EXPECT_EQ(none.s.pointsFormat, kNoPointsFile);
  EXPECT_FALSE(none.s.imageGiven);
}

TEST(FeatureOptions, BadNumbersAreReportedInTheToolsWordsAndMissingValuesRefused) {
  const Parsed featcraftWords = parse({"-i", "a", "-thres", "abc"}, "a decimal number");
  EXPECT_EQ(featcraftWords.result, kBadValue);
  EXPECT_EQ(featcraftWords.printed,
            "invalid value abc of option -thres (a decimal number is expected)\n");
  const Parsed vozirozovWords = parse({"-c", "3x"});
  EXPECT_EQ(vozirozovWords.result, kBadValue);
  EXPECT_EQ(vozirozovWords.printed, "invalid value 3x of option -c (a number is expected)\n");
  EXPECT_EQ(parse({"-thres", "5 "}).result, kSettingsRead);  // featcraft's trailing blanks
  EXPECT_EQ(parse({"-i", "a", "-p1"}).result, kMissingValue);
}

}  // namespace
