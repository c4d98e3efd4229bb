// Resampling at each cue's own resampled share, end to end: make-detector
// -resample with the cue's defaults, then revovav -nw. A detector must list
// nothing on photos without its object, and resampling must keep an object
// that the same detector without it lists.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "fishFixture.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

namespace {

const std::string kMakeDetector = TEST_BINARY_DIR "/recognition/make-detector/make-detector";
const std::string kSceneSuite = TEST_BINARY_DIR "/bench/recognition/scene-suite";

// revovav -nw with the detectors on the image: its listing, and what it
// printed in *output.
std::vector<ListedHypothesis> listed(const std::string &dir,
                                     const std::vector<std::string> &detectors,
                                     const std::string &image, std::string &output) {
  std::vector<std::string> args = {"-nw"};
  for (const std::string &d : detectors) args.insert(args.end(), {"-det", d});
  args.insert(args.end(), {"-img", image});
  const ToolRun run = runTool(kRevovav, dir, args);
  output = run.output;
  EXPECT_EQ(run.status, 0) << run.output;
  bool complete = false;
  const std::vector<ListedHypothesis> list = finalListing(run.output, complete);
  EXPECT_TRUE(complete) << run.output;
  return list;
}

// The fish learnt with a Patch-family cue and resampling at the cue's
// defaults lists nothing on photos without a fish: before the shares were
// chosen per cue, HesLap/Patch listed 12 false hypotheses on Suzanne, 4 on
// the smarties and 12 on the building front, while the same detector without
// resampling listed none.
struct PhotoRow {
  const char *cue;
  std::vector<const char *> photos;
};

// Release tree only: resampling every hypothesis of three cluttered photos
// with patches takes minutes under the sanitizers.
TEST(ResampledShare, PatchDetectorsListNothingOnPhotosWithoutTheirObject) {
  const std::vector<PhotoRow> rows = {
      {"HesLap/Patch",
       {"Blender_Suzanne1.png", "smarties.png", "building_800x600.png"}},
  };
  const std::string dir = scratchDir();
  ASSERT_EQ(makeFishFixture(dir, "none"), "");
  for (const PhotoRow &row : rows) {
    SCOPED_TRACE(row.cue);
    const ToolRun made = runTool(kMakeDetector, dir,
                                 {"-i", "fish.png", "-mask", "fish-mask.png", "-o", "p.det",
                                  "-cue", row.cue, "-resample"});
    ASSERT_EQ(made.status, 0) << made.output;
    for (const char *photo : row.photos) {
      SCOPED_TRACE(photo);
      std::string output;
      const std::vector<ListedHypothesis> list =
          listed(dir, {"p.det"}, std::string(TEST_DATA_DIR "/") + photo, output);
      EXPECT_TRUE(list.empty()) << output;
    }
  }
}

}  // namespace
