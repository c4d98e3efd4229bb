// Detectors learnt by make-detector with the SURF regions and the SURF and
// patch-variant features find both pasted fish when revovav runs headless.
#include <gtest/gtest.h>

#include <cmath>

#include "fishFixture.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

namespace {

const std::string kMakeDetector = TEST_BINARY_DIR "/recognition/make-detector/make-detector";

bool listed(const std::vector<ListedHypothesis> &list, int x, int y, float scale) {
  for (const ListedHypothesis &h : list)
    if (std::abs(h.x - x) <= 5 && std::abs(h.y - y) <= 5 && std::fabs(h.scale - scale) <= 0.1f + 1e-4f)
      return true;
  return false;
}

TEST(CueTypesEndToEnd, EveryNewTypeFindsBothFish) {
  const std::string dir = scratchDir();
  ASSERT_EQ(makeFishFixture(dir, "two"), "");
  for (const std::string cue : {"SURF/SURF64", "SURF/SURF128", "HesLap/Patch2", "HesLap/Patch3"}) {
    SCOPED_TRACE(cue);
    std::vector<std::string> args = {"-i", "fish.png", "-mask", "fish-mask.png", "-o", "cue.det",
                                     "-step", "0.1", "-cue", cue, "-category", "fish"};
    // Patch3's own thresholds, set for the clutter of the scene suite, are
    // stricter than the small fish of this scene passes: its own vote score
    // is under t_S there.
    if (cue == "HesLap/Patch3") args.insert(args.end(), {"-ts", "0.005", "-savings", "0.05"});
    const ToolRun learn = runTool(kMakeDetector, dir, args);
    ASSERT_EQ(learn.status, 0) << learn.output;
    // make-detector's thresholds for the cue stand.
    const ToolRun run = runTool(kRevovav, dir, {"-nw", "-det", "cue.det", "-img", "scene.png"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("not available"), std::string::npos) << run.output;
    bool complete = false;
    const std::vector<ListedHypothesis> list = finalListing(run.output, complete);
    EXPECT_TRUE(complete) << run.output;
    EXPECT_EQ(list.size(), 2u) << run.output;
    EXPECT_TRUE(listed(list, 160, 130, 0.8f)) << run.output;
    EXPECT_TRUE(listed(list, 440, 310, 1.4f)) << run.output;
  }
}

}  // namespace
