// Resampling at each cue's own resampled share, end to end: make-detector
// -resample with the cue's defaults, then revovav -nw. A detector must list
// nothing on photos without its object, and resampling must keep an object
// that the same detector without it lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fishFixture.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

namespace {

const std::string kMakeDetector = TEST_BINARY_DIR "/recognition/make-detector/make-detector";
const std::string kSceneSuite = TEST_BINARY_DIR "/bench/recognition/scene-suite";
const std::string kPhotos = TEST_DATA_DIR "/scenes";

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

// The resampled MDL score of the first hypothesis of revovav's final
// listing; -1 when there is none.
float firstResampledScore(const std::string &output) {
  const size_t listing = output.rfind("Final Hypotheses:");
  if (listing == std::string::npos) return -1;
  const size_t at = output.find(" mdl=", listing);
  if (at == std::string::npos) return -1;
  return std::strtof(output.c_str() + at + 5, nullptr);
}

// make-detector weighs the resampled votes by the object's own resampled
// score, which must be the score revovav's resampling gives the object in
// its own photo: then 45000 is the cue's share of it. The bottom-up
// hypothesis of the DoG, Harris, uniform and SURF cues sits up to a fifth
// off the object's scale, where revovav's resampling samples the fitted pose;
// scored at the bottom-up one the own score was 2 to 30 times too low, and
// their clutter outscored the object's own resampled score.
TEST(ResampledShare, RevovavScoresTheObjectInItsOwnPhotoAsMakeDetectorCalibrated) {
  const std::string dir = scratchDir();
  ASSERT_EQ(makeFishFixture(dir, "none"), "");
  for (const char *cue : {"HesAff/SIFT", "LDoG/SIFT", "eDoG/Patch", "Harris/Patch", "uniform/SIFT",
                          "SURF/SIFT"}) {
    SCOPED_TRACE(cue);
    const ToolRun made = runTool(kMakeDetector, dir,
                                 {"-i", "fish.png", "-mask", "fish-mask.png", "-o", "p.det",
                                  "-cue", cue, "-resample"});
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string line = "own image resampled: MDL ";
    const size_t at = made.output.find(line);
    ASSERT_NE(at, std::string::npos) << made.output;
    float before = 0, after = 0;
    ASSERT_EQ(std::sscanf(made.output.c_str() + at + line.size(), "%f before, %f after", &before,
                          &after),
              2)
        << made.output;
    std::string output;
    const std::vector<ListedHypothesis> list = listed(dir, {"p.det"}, "fish.png", output);
    ASSERT_GE(list.size(), 1u) << output;
    EXPECT_NEAR(list[0].scale, 1.0f, 0.1f) << output;
    EXPECT_NEAR(firstResampledScore(output), after, 0.1f * after) << output;
  }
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
      {"HesLap/Patch", {"Blender_Suzanne1.png", "smarties.png", "building_800x600.png"}},
      {"HesAff/Patch", {"Blender_Suzanne1.png", "smarties.png", "building_800x600.png"}},
      {"HesAff/Patch2", {"Blender_Suzanne1.png", "smarties.png", "building_800x600.png"}},
      // At 1.2% it listed 15, 5 and 25 false objects on these photos.
      {"EdgeLap/Patch3", {"Blender_Suzanne1.png", "smarties.png", "building_800x600.png"}},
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

// A turned or partly covered object of the scene suite that the default cue
// finds without resampling, and whose resampled score is among the lowest
// of the suite's true objects (2.6% and 2.8% of the own resampled score):
// with -resample at the cue's share it is still listed, once, over its truth
// box. The butterfly at 0.41 of its photo's size is turned 18 degrees and a
// quarter covered; the baboon at 0.54, turned 18 degrees and a tenth
// covered, stands among four look-alikes.
struct SuiteRow {
  const char *object, *scene;
  int lookalikes;
};

struct Truth {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // corners inclusive
};

Truth truthBox(const std::string &file, const std::string &scene) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name, object;
    Truth t;
    if (words >> name >> object >> t.x0 >> t.y0 >> t.x1 >> t.y1 && name == scene) return t;
  }
  return {};
}

double iou(const ListedHypothesis &h, const Truth &t) {
  const int w = std::min(h.left + h.width - 1, t.x1) - std::max(h.left, t.x0) + 1;
  const int ht = std::min(h.top + h.height - 1, t.y1) - std::max(h.top, t.y0) + 1;
  if (w <= 0 || ht <= 0) return 0;
  const double inter = (double)w * ht;
  return inter / ((double)h.width * h.height +
                  (double)(t.x1 - t.x0 + 1) * (t.y1 - t.y0 + 1) - inter);
}

// Release tree only: resampling the hypotheses of two cluttered scenes.
TEST(ResampledShare, TheDefaultCueKeepsTurnedAndCoveredObjectsItsPlainRunLists) {
  const std::vector<SuiteRow> rows = {
      {"butterfly", "butterfly-messi5.jpg", 0},
      {"baboon", "like-baboon-fruits.jpg", 4},
  };
  for (const SuiteRow &row : rows) {
    SCOPED_TRACE(row.scene);
    const std::string dir = scratchDir(row.object);
    const ToolRun suite = runTool(kSceneSuite, dir,
                                  {kPhotos, "suite", "-objects", row.object, "-per", "8",
                                   "-backgrounds", "0", "-lookalikes",
                                   std::to_string(row.lookalikes), "-scenes", row.scene});
    ASSERT_EQ(suite.status, 0) << suite.output;
    const Truth truth = truthBox(dir + "/suite/truth.txt", row.scene);
    ASSERT_GT(truth.x1, truth.x0);
    std::vector<std::string> learn = {"-i", "suite/objects/" + std::string(row.object) + ".png"};
    const std::string mask = "suite/objects/" + std::string(row.object) + "-mask.png";
    if (fileExists(dir + "/" + mask)) learn.insert(learn.end(), {"-mask", mask});
    for (const bool resample : {false, true}) {
      SCOPED_TRACE(resample ? "-resample" : "plain");
      std::vector<std::string> args = learn;
      args.insert(args.end(), {"-o", resample ? "r.det" : "p.det"});
      if (resample) args.push_back("-resample");
      const ToolRun made = runTool(kMakeDetector, dir, args);
      ASSERT_EQ(made.status, 0) << made.output;
      std::string output;
      const std::vector<ListedHypothesis> list =
          listed(dir, {resample ? "r.det" : "p.det"}, "suite/scenes/" + std::string(row.scene),
                 output);
      ASSERT_EQ(list.size(), 1u) << output;
      EXPECT_GE(iou(list[0], truth), 0.5) << output;
    }
  }
}

}  // namespace
