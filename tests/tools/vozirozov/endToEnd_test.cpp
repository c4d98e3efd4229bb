// End-to-end runs of vozirozov on regions that zerudiv finds in a real
// photo: every descriptor, the drawing, format 2 read back, and matching
// against an exact quarter turn of the photo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ImageContent/imageContent.h"
#include "tests/support/featureFileCheck.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"
#include "tests/support/synthetic.h"
#include "tools/vozirozov/voziRecord.h"

#if defined(TOOL_VOZIROZOV) && defined(TOOL_ZERUDIV)

namespace {

TEST(VoziEndToEnd, EveryDescriptorOnZerudivRegionsOfAPhoto) {
  const std::string dir = scratchDirWithPhoto();
  // zerudiv writes the Hessian-affine regions of the scratch photo to a.hesaff, which every run
  // below reads with -p1.
  ASSERT_EQ(runTool(TOOL_ZERUDIV, dir, {"-hesaff", "-i", "a.png", "-o", "a.hesaff"}).status, 0);
  // Pairs each descriptor option with the vector length its output file must have.
  struct Case {
    const char *option;
    int dimension;
  } cases[] = {{"-sift", 128}, {"-gloh", 128}, {"-stf", 14}, {"-dinv", 12}, {"-cf", 15},
               {"-sc", 36},    {"-pca", 36},   {"-cc", 81},  {"-mom", 20},  {"-spin", 50}};
  for (const Case &c : cases) {
    // -DR requests a drawing of the regions next to the feature file.
    ToolRun run = runTool(TOOL_VOZIROZOV, dir, {"-i", "a.png", "-p1", "a.hesaff", c.option, "-DR"});
    ASSERT_EQ(run.status, 0) << run.output;
    // The output file is the image name followed by the option without its leading dash, so -sift
    // writes a.png.sift.
    const std::string out = dir + "/a.png." + std::string(c.option + 1);
    FeatureFile p = readFeatureFile(out, 5);
    ASSERT_TRUE(p.ok) << c.option << ": " << p.problem;
    EXPECT_EQ(p.length, c.dimension) << c.option;
    // Requires more than 50 described regions.
    EXPECT_GT(p.count, 50) << c.option;
    // The message must match the tool's output character for character, including the count read
    // from the file.
    EXPECT_NE(run.output.find("saving " + std::to_string(p.count) +
                              " feaures in output file: a.png." + std::string(c.option + 1) + "\n"),
              std::string::npos)
        << run.output;
    // The drawing is written under the output name plus .png.
    ImageContent drawing((out + ".png").c_str());
    // Expects type 5 and width 259, the same values the drawing test in image_test expects.
    EXPECT_EQ(drawing.getType(), 5) << c.option;
    EXPECT_EQ(drawing.x(), 259u);
  }
}

TEST(VoziEndToEnd, FormatTwoOutputReadsBackThroughP2) {
  const std::string dir = scratchDirWithPhoto();
  ASSERT_EQ(runTool(TOOL_ZERUDIV, dir, {"-hesaff", "-i", "a.png", "-o", "a.hesaff"}).status, 0);
  // -o2 writes format 2, which the reader checks with second argument 13, where format 1 used 5.
  ToolRun first =
      runTool(TOOL_VOZIROZOV, dir, {"-i", "a.png", "-p1", "a.hesaff", "-sift", "-o2", "first"});
  ASSERT_EQ(first.status, 0) << first.output;
  FeatureFile p = readFeatureFile(dir + "/first", 13);
  ASSERT_TRUE(p.ok) << p.problem;
  // Read back with its angles: every record is described once more.
  ToolRun second =
      runTool(TOOL_VOZIROZOV, dir, {"-i", "a.png", "-p2", "first", "-sift", "-o2", "second"});
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_NE(second.output.find("loading points from first... " + std::to_string(p.count) + "\n"),
            std::string::npos)
      << second.output;
  FeatureFile q = readFeatureFile(dir + "/second", 13);
  ASSERT_TRUE(q.ok) << q.problem;
  // The counts match, and below, angle and scale match record by record, so the order survives the
  // round trip.
  EXPECT_EQ(q.count, p.count);
  VoziList a, b;
  loadCorners2((dir + "/first").c_str(), a, 0);
  loadCorners2((dir + "/second").c_str(), b, 0);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); i++) {
    EXPECT_NEAR(a[i]->angle, b[i]->angle, 1e-5);
    EXPECT_NEAR(a[i]->cornerScale, b[i]->cornerScale, 1e-3);
  }
  deleteCorners2(a);
  deleteCorners2(b);
  // -noangle: every loaded record once, at angle 0.
  ToolRun flat = runTool(TOOL_VOZIROZOV, dir,
                         {"-i", "a.png", "-p2", "first", "-gloh", "-noangle", "-o2", "flat"});
  ASSERT_EQ(flat.status, 0) << flat.output;
  VoziList f;
  loadCorners2((dir + "/flat").c_str(), f, 0);
  EXPECT_EQ((long)f.size(), p.count);
  for (VoziRecord *r : f) EXPECT_EQ(r->angle, 0);
  deleteCorners2(f);
}

TEST(VoziEndToEnd, UnwritableOutputsEndWith255AndTheTimeIsInSeconds) {
  const std::string dir = scratchDirWithPhoto();
  ASSERT_EQ(runTool(TOOL_ZERUDIV, dir, {"-hesaff", "-i", "a.png", "-o", "a.hesaff"}).status, 0);
  // An -o1 path inside a missing directory ends the run with status 255, and the message names the
  // path.
  ToolRun noDir = runTool(TOOL_VOZIROZOV, dir,
                          {"-i", "a.png", "-p1", "a.hesaff", "-cc", "-o1", "missing-dir/out"});
  EXPECT_EQ(noDir.status, 255);
  EXPECT_NE(noDir.output.find("error opening missing-dir/out\n"), std::string::npos) << noDir.output;
  // A directory where the drawing should go: refused before the work.
  std::filesystem::create_directories(dir + "/out.png");
  // A directory named out.png blocks the drawing. The run fails before any feature file is
  // written, which the check for a missing out confirms.
  ToolRun refused = runTool(TOOL_VOZIROZOV, dir, {"-i", "a.png", "-p1", "a.hesaff", "-cc", "-o1",
                                                  "out", "-DR"});
  EXPECT_EQ(refused.status, 255) << refused.output;
  EXPECT_NE(refused.output.find("error opening out.png\n"), std::string::npos) << refused.output;
  EXPECT_FALSE(std::filesystem::exists(dir + "/out"));
  // Without -DR the same output name works, since no drawing is attempted.
  ToolRun drawing = runTool(TOOL_VOZIROZOV, dir, {"-i", "a.png", "-p1", "a.hesaff", "-cc", "-o1",
                                                  "out"});
  EXPECT_EQ(drawing.status, 0) << drawing.output;
  EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/out"));
  // CPU seconds of a short run: "total time: T user U system S", T = U + S.
  const size_t at = drawing.output.find("total time: ");
  ASSERT_NE(at, std::string::npos) << drawing.output;
  // 12 is the length of "total time: ", so parsing starts at the first number.
  std::istringstream line(drawing.output.substr(at + 12));
  double total, user, system;
  std::string u, s;
  // Reads total, the word user, its value, the word system and its value, in that order.
  line >> total >> u >> user >> s >> system;
  EXPECT_EQ(u, "user");
  EXPECT_EQ(s, "system");
  // Total must equal user plus system within 1e-4 and stay under ten seconds.
  EXPECT_NEAR(total, user + system, 1e-4);
  EXPECT_LT(total, 10.0);
}

TEST(VoziEndToEnd, SiftMatchesAPhotoWithItsQuarterTurn) {
  const std::string dir = scratchDirWithPhoto();
  int width = 0, height = 0;
  // Writes an exact quarter turn of the photo as r.pgm and reports its size.
  ASSERT_TRUE(synthetic::writeQuarterTurnPgm(dir + "/a.png", dir + "/r.pgm", width, height));
  for (const char *name : {"a.png", "r.pgm"}) {
    const std::string n = name;
    // Both images go through the same zerudiv and SIFT steps.
    ASSERT_EQ(runTool(TOOL_ZERUDIV, dir, {"-hesaff", "-i", n, "-o", n + ".hesaff"}).status, 0);
    ASSERT_EQ(
        runTool(TOOL_VOZIROZOV, dir, {"-i", n, "-p1", n + ".hesaff", "-sift", "-o2", n + ".sift"})
            .status,
        0);
  }
  VoziList original, rotated;
  loadCorners2((dir + "/a.png.sift").c_str(), original, 0);
  loadCorners2((dir + "/r.pgm.sift").c_str(), rotated, 0);
  ASSERT_GT(original.size(), 50u);
  ASSERT_GT(rotated.size(), 50u);
  int correct = 0;
  for (const VoziRecord *a : original) {
    int index;
    float distance;
    // Finds the nearest neighbour over the 128 SIFT values. A negative index means none was found;
    // such records still count in the denominator.
    findNearestFeature(a, rotated, 128, index, distance);
    if (index < 0) continue;
    const VoziRecord *b = rotated[index];
    // A point (x, y) of the photo lands at (height - 1 - y, x) in the turned image; with height
    // 100, (10, 0) goes to (99, 10). A match counts as correct within 3 pixels of that point.
    if (std::hypot(b->x - (height - 1 - a->y), b->y - a->x) < 3.0) correct++;
  }
  const double rate = (double)correct / (double)original.size();
  std::printf("correct nearest-neighbour matches: %.1f%% of %zu features\n", 100 * rate,
              original.size());
  // The rate is also stored as a test property, in whole percent.
  RecordProperty("correct_match_percent", (int)std::lround(100 * rate));
  EXPECT_GT(rate, 0.6);
  deleteCorners2(original);
  deleteCorners2(rotated);
}

}  // namespace

#endif
