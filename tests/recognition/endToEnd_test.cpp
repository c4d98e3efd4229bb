// revovav -nw on real scenes: two pasted fish are listed near the truth,
// scenes without a fish list nothing, and a mirrored fish needs a detector
// that looks for mirrored objects.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "fishFixture.h"
#include "testDetector.h"
#include "tests/support/scratch.h"
#include "tests/support/runTool.h"

namespace {

struct Truth {
  int x, y;
  float scale;
};

// Hypotheses near the truth: centre within 5 pixels, scale within one step.
int countNear(const std::vector<ListedHypothesis> &list, const Truth &t) {
  int n = 0;
  for (const ListedHypothesis &h : list)
    if (std::abs(h.x - t.x) <= 5 && std::abs(h.y - t.y) <= 5 &&
        std::fabs(h.scale - t.scale) <= 0.1f + 1e-4f)
      n++;
  return n;
}

std::vector<ListedHypothesis> listing(const ToolRun &run) {
  bool ok = false;
  std::vector<ListedHypothesis> list = finalListing(run.output, ok);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(ok) << run.output;
  return list;
}

TEST(EndToEnd, TwoPastedFishAndNothingElse) {
  const std::string dir = scratchDir();
  ASSERT_EQ(makeFishFixture(dir, "two"), "");
  const ToolRun run = runTool(kRevovav, dir, {"-nw", "-det", "fish.det", "-img", "scene.png"});
  const std::vector<ListedHypothesis> list = listing(run);
  ASSERT_EQ(list.size(), 2u) << run.output;
  EXPECT_EQ(countNear(list, {160, 130, 0.8f}), 1) << run.output;
  EXPECT_EQ(countNear(list, {440, 310, 1.4f}), 1) << run.output;
  // Timing table without resampling: no resampling row.
  EXPECT_NE(run.output.find("  TOTAL             : "), std::string::npos);
  EXPECT_EQ(run.output.find("  Resampling        : "), std::string::npos);
  // No calibration next to the scene: no distances or sizes.
  EXPECT_EQ(run.output.find("distance="), std::string::npos);

  // As a one-image series the two boxes reach the result list.
  const ToolRun series = runTool(
      kRevovav, dir, {"-nw", "-det", "fish.det", "-img", "scene.png", "-out", "result.idl"});
  EXPECT_EQ(series.status, 0) << series.output;
  std::ifstream idl(dir + "/result.idl");
  std::string entry;
  std::getline(idl, entry);
  EXPECT_EQ(entry.rfind("\"scene.png\": (", 0), 0u) << entry;
  size_t boxes = 0;
  for (size_t at = entry.find("):"); at != std::string::npos; at = entry.find("):", at + 1)) boxes++;
  EXPECT_EQ(boxes, 2u) << entry;

  for (const char *empty : {TEST_DATA_DIR "/stuff.png", TEST_DATA_DIR "/building_800x600.png"}) {
    SCOPED_TRACE(empty);
    const ToolRun none = runTool(kRevovav, dir, {"-nw", "-det", "fish.det", "-img", empty});
    EXPECT_TRUE(listing(none).empty()) << none.output;
  }
}

TEST(EndToEnd, MirroredFishNeedsTheFlippedFlag) {
  const std::string dir = scratchDir();
  ASSERT_EQ(makeFishFixture(dir, "mirror"), "");
  const ToolRun plain = runTool(kRevovav, dir, {"-nw", "-det", "fish.det", "-img", "scene.png"});
  EXPECT_TRUE(listing(plain).empty()) << plain.output;

  const ToolRun flipped =
      runTool(kRevovav, dir, {"-nw", "-det", flippedDetector(dir), "-img", "scene.png"});
  const std::vector<ListedHypothesis> list = listing(flipped);
  ASSERT_EQ(list.size(), 1u) << flipped.output;
  EXPECT_EQ(countNear(list, {320, 240, 1.0f}), 1) << flipped.output;
  EXPECT_TRUE(list[0].flipped);
}

TEST(EndToEnd, UnreadableImageEndsWithMinusOne) {
  const std::string dir = scratchDir();
  const ToolRun run =
      runTool(kRevovav, dir, {"-nw", "-det", writeOneCueDetector(dir), "-img", "missing.png"});
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(run.output.find("Error in REDEvad::loadImage(): Couldn't read image 'missing.png'!"),
            std::string::npos)
      << run.output;
}

}  // namespace
