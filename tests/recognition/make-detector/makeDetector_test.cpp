// make-detector end to end on a real object photo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "recognition/outside/model/detectorModel.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"
#include "recognition/make-detector/cueDefaults.h"
#include "recognition/make-detector/training.h"

namespace {

const std::string kTool = TEST_BINARY_DIR "/recognition/make-detector/make-detector";

TEST(MakeDetector, FindsTheFishInItsOwnImage) {
  const std::string dir = scratchDir();
  std::filesystem::copy_file(TEST_DATA_DIR "/HappyFish.png", dir + "/fish.png");
  const ToolRun run = runTool(kTool, dir, {"-i", "fish.png", "-o", "det/fish.det", "-category",
                                           "fish", "-flipped"});
  EXPECT_NE(run.status, 0);  // the output directory does not exist
  std::filesystem::create_directories(dir + "/det");
  const ToolRun ok = runTool(kTool, dir, {"-i", "fish.png", "-o", "det/fish.det", "-category",
                                          "fish", "-flipped", "-realheight", "0.35"});
  ASSERT_EQ(ok.status, 0) << ok.output;
  EXPECT_EQ(ok.output.find("descriptor"), std::string::npos) << ok.output;  // no progress lines
  EXPECT_TRUE(fileExists(dir + "/det/fish.det-HesAff-SIFT.codebook"));
  EXPECT_TRUE(fileExists(dir + "/det/fish.det-HesAff-SIFT.occurrences"));

  // The detector read back finds one fish at the photo's centre, scale 1.
  DetectorModel model;
  std::string error;
  ASSERT_TRUE(model.load(dir + "/det/fish.det", error)) << error;
  EXPECT_EQ(model.settings.det.category, "fish");
  EXPECT_TRUE(model.settings.det.flipped);
  EXPECT_FLOAT_EQ(model.settings.det.realHeight, 0.35f);
  EXPECT_EQ(model.settings.reco.objWidth, 259);
  FloatPlane image;
  ASSERT_TRUE(loadGreyPlane(dir + "/fish.png", image, error));
  std::vector<Hypothesis> hypos;
  std::vector<Segmentation> segs;
  ASSERT_TRUE(detectInPlane(model, image, hypos, segs, error)) << error;
  ASSERT_GE(hypos.size(), 1u);
  EXPECT_NEAR(hypos[0].x, 129, 8);
  EXPECT_NEAR(hypos[0].y, 97, 8);
  EXPECT_NEAR(hypos[0].dScale, 1.0f, 0.1f);
  EXPECT_FALSE(hypos[0].bFlipped);
  EXPECT_GE(hypos[0].dScoreMDL, model.settings.reco.minSavings);
  // Most of the photo is segmented as the fish.
  EXPECT_GT(segs[0].getSumSegArea(), 0.5f * 259 * 194);

  // Its mirror image is found as a flipped fish.
  const FloatPlane mirrored = mirrorPlane(image);
  ASSERT_TRUE(detectInPlane(model, mirrored, hypos, segs, error)) << error;
  ASSERT_GE(hypos.size(), 1u);
  EXPECT_NEAR(hypos[0].x, 258 - 129, 8);
  EXPECT_TRUE(hypos[0].bFlipped);
}

TEST(MakeDetector, AMaskSetsTheObjectBox) {
  const std::string dir = scratchDir();
  FloatPlane image;
  std::string error;
  ASSERT_TRUE(loadGreyPlane(TEST_DATA_DIR "/fish_128x96.png", image, error));
  TrainingOptions o;
  o.imageFile = TEST_DATA_DIR "/fish_128x96.png";
  o.cue.codebookFile = "f.codebook";
  o.cue.occurrenceFile = "f.occurrences";
  TrainingObject object;
  ASSERT_TRUE(loadTrainingObject(o, object, error)) << error;
  // A mask of the middle of the photo only: the object box follows it.
  o.maskFile = dir + "/mask.pgm";
  {
    std::ofstream m(o.maskFile, std::ios::binary);
    m << "P5\n128 96\n255\n";
    for (int y = 0; y < 96; y++)
      for (int x = 0; x < 128; x++) m.put(x >= 20 && x < 110 && y >= 15 && y < 85 ? (char)255 : 0);
  }
  ASSERT_TRUE(loadTrainingObject(o, object, error)) << error;
  EXPECT_EQ(object.boxX0, 20);
  EXPECT_EQ(object.boxWidth, 90);
  EXPECT_EQ(object.boxHeight, 70);
  DetectorModel model;
  std::ostringstream log;
  ASSERT_TRUE(learnCodebook(o, object, model, error, log)) << error;
  ASSERT_TRUE(setThresholds(o, object, model, error, log)) << error;
  // The box centre is the object centre: the fish is found there.
  std::vector<Hypothesis> hypos;
  std::vector<Segmentation> segs;
  ASSERT_TRUE(detectInPlane(model, image, hypos, segs, error)) << error;
  ASSERT_GE(hypos.size(), 1u);
  EXPECT_NEAR(hypos[0].x, 65, 4);
  EXPECT_NEAR(hypos[0].y, 50, 4);
  EXPECT_EQ(hypos[0].nBoxWidth, (int)std::floor(90 * hypos[0].dScale + 0.5f));

  // Every occurrence knows where the mask lay around its feature: object at
  // the feature itself; object well inside its disc when the whole disc lay
  // on the object (the rescaled mask's border pixels are partly object);
  // on the whole less object when part of the disc lay off it.
  const OccurrenceTable &occ = model.cueVSMs[0].m_occurrences;
  int inside = 0, straddling = 0;
  double insideShare = 0, straddlingShare = 0;
  for (const std::vector<Occurrence> &list : occ.clusters)
    for (const Occurrence &oc : list) {
      ASSERT_EQ(oc.patch.size(), 256u);
      EXPECT_GE(oc.figureAt(0.0f, 0.0f), 0.5f);
      int innerMin = 15;
      long sum = 0;
      for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
          const float u = (x + 0.5f) / 8 - 1, v = (y + 0.5f) / 8 - 1;
          const int c = oc.patch[(size_t)(y * 16 + x)];
          sum += c;
          if (u * u + v * v <= 0.75f * 0.75f) innerMin = std::min(innerMin, c);
        }
      const double share = sum / (256.0 * 15);
      if (oc.figure == 1.0f) {
        inside++;
        insideShare += share;
        EXPECT_GE(innerMin, 14);
      } else {
        straddling++;
        straddlingShare += share;
      }
    }
  ASSERT_GT(inside, 0);
  ASSERT_GT(straddling, 0);
  EXPECT_LT(straddlingShare / straddling, insideShare / inside - 0.2);
}

TEST(MakeDetector, RefusesBadArguments) {
  const std::string dir = scratchDir();
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-i", "missing.png", "-o", "x.det"},
      {"-i", TEST_DATA_DIR "/HappyFish.png", "-o", "x.det", "-R", "1.5"},
      {"-i", TEST_DATA_DIR "/HappyFish.png", "-o", "x.det", "-R", "1"},
      {"-i", TEST_DATA_DIR "/HappyFish.png", "-o", "x.det", "-R", "0.3"},
      {"-i", TEST_DATA_DIR "/HappyFish.png", "-o", "x.det", "-R", "1e-38"},
      {"-i", TEST_DATA_DIR "/HappyFish.png", "-o", "x.det", "-cue", "MSER3/SIFT"},
      {"-i", TEST_DATA_DIR "/HappyFish.png", "-o", "x.det", "-scales", "1,nan"},
      {"-i", TEST_DATA_DIR "/HappyFish.png", "-o", "x.det", "-realheight", "0"},
      {"-i", TEST_DATA_DIR "/HappyFish.png", "-o", "x.det", "-realheight", "inf"},
      {"-i", TEST_DATA_DIR "/HappyFish.png", "-o", "x.det", "-mask", TEST_DATA_DIR "/home.pgm"},
      {"-i", TEST_DATA_DIR "/HappyFish.png", "-o", "x.det", "-savings", "0"},
      {"-i", TEST_DATA_DIR "/HappyFish.png", "-o", "x.det", "-savings", "1.5"},
      {"-i", TEST_DATA_DIR "/HappyFish.png", "-o", "x.det", "-ts", "nan"},
      {"-i", TEST_DATA_DIR "/HappyFish.png", "-o", "x.det", "-q", "-0.004"},
      {"-i", TEST_DATA_DIR "/HappyFish.png", "-o", "x.det", "-rshare", "0"},
      {"-i", TEST_DATA_DIR "/HappyFish.png", "-o", "x.det", "-rshare", "1.5"},
  };
  for (const auto &args : cases) {
    const ToolRun run = runTool(kTool, dir, args);
    EXPECT_EQ(run.status, 255) << run.output;
    EXPECT_FALSE(fileExists(dir + "/x.det")) << run.output;
    if (args.empty()) continue;  // the usage text
    // The message goes to the standard error stream, as in every program.
    std::string command = "cd '" + dir + "' && '" + kTool + "'";
    for (const std::string &a : args) command += " '" + a + "'";
    const std::string standardOutput = commandOutput(command + " 2>/dev/null");
    EXPECT_LT(standardOutput.size(), run.output.size()) << run.output;
    for (const char *message : {"Error", "bad value", "not available"})
      EXPECT_EQ(standardOutput.find(message), std::string::npos) << standardOutput;
  }
}

// The own hypothesis' MDL score and the minimum savings a detector file
// holds: shares of 100000, unless the minimum savings would pass revovav's
// largest threshold (10000); then the own score is lowered. The shares do
// not depend on the photo: the small grey fish keeps the four learning runs
// short.
TEST(MakeDetector, MinimumSavingsBeyondRevovavsLargestThresholdLowersTheOwnScore) {
  const std::string dir = scratchDir();
  struct Case {
    std::vector<std::string> options;
    float ownMDL, minSavings;
  };
  const std::vector<Case> cases = {
      {{"-savings", "0.008"}, 100000, 800},
      {{"-savings", "0.1"}, 100000, 10000},
      {{"-savings", "0.25"}, 40000, 10000},
      {{"-savings", "0.5", "-resample"}, 20000, 10000},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = {"-i", TEST_DATA_DIR "/fish_128x96.png", "-o", "own.det"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(args.back());
    const ToolRun run = runTool(kTool, dir, args);
    ASSERT_EQ(run.status, 0) << run.output;
    DetectorModel model;
    std::string error;
    ASSERT_TRUE(model.load(dir + "/own.det", error)) << error;
    FloatPlane image;
    ASSERT_TRUE(loadGreyPlane(TEST_DATA_DIR "/fish_128x96.png", image, error));
    std::vector<Hypothesis> hypos;
    std::vector<Segmentation> segs;
    // The photo searched as make-detector searches it (without the fine
    // octave of scenes).
    ASSERT_TRUE(detectInPlane(model, image, hypos, segs, error, true, nullptr,
                              kTrainingResponseFactor, false))
        << error;
    ASSERT_GE(hypos.size(), 1u);
    EXPECT_NEAR(hypos[0].dScoreMDL, c.ownMDL, 0.02f * c.ownMDL);
    EXPECT_NEAR(model.settings.reco.minSavings, c.minSavings, 0.02f * c.minSavings);
    // The own vote score the file holds is the one the object gets here.
    EXPECT_NEAR(model.settings.reco.ownScore, hypos[0].dScore, 0.02f * hypos[0].dScore);
  }
}

// revovav's fixed threshold for resampled hypotheses (45000) stands for the
// cue's share of the object's own resampled score, or the one given: the
// own photo's resampled score as revovav scores it is 45000 over the share.
TEST(MakeDetector, TheResampledThresholdIsTheCuesShareOfTheOwnResampledScore) {
  const std::string dir = scratchDir();
  struct Case {
    std::vector<std::string> options;
    float share;
  };
  const std::vector<Case> cases = {
      {{}, cueDefaults(kExtHesAff, kFeatSIFT).resampledShare},
      {{"-cue", "HesLap/Patch"}, cueDefaults(kExtHesLap, kFeatPatch).resampledShare},
      {{"-rshare", "0.05"}, 0.05f},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = {"-i", TEST_DATA_DIR "/fish_128x96.png", "-o", "own.det"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(args.back());
    const ToolRun run = runTool(kTool, dir, args);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string line = "own image resampled: MDL ";
    const size_t at = run.output.find(line);
    ASSERT_NE(at, std::string::npos) << run.output;
    float before = 0, after = 0, share = 0;
    ASSERT_EQ(std::sscanf(run.output.c_str() + at + line.size(), "%f before, %f after (share %f)",
                          &before, &after, &share),
              3)
        << run.output;
    EXPECT_GT(before, 0);
    EXPECT_FLOAT_EQ(share, c.share);
    EXPECT_NEAR(after, 45000.0f / c.share, 0.001f * after);
  }
  // A pair calibrated on nothing of its own keeps the share of detectors
  // learnt before the shares were chosen per cue.
  EXPECT_EQ(cueDefaults(kExtHesAff, kFeatGLOH).resampledShare, kDefaultResampledShare);
}

// The check of the written files searches the photo at the detector's own
// threshold. Harris/Patch3 sets t_S at 40% of the object's own vote score,
// and the votes of the whole 220x180 photo spread thinly over its bins: the
// check must still list the object at its place, as the run that set the
// threshold did.
TEST(MakeDetector, TheWrittenDetectorListsItsObjectAtItsOwnThreshold) {
  const std::string dir = scratchDir();
  const ToolRun run = runTool(kTool, dir, {"-i", TEST_DATA_DIR "/scenes/baboon.png", "-o",
                                           "baboon.det", "-cue", "Harris/Patch3"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("Warning"), std::string::npos) << run.output;
  const std::string::size_type list = run.output.find("Hypotheses in");
  ASSERT_NE(list, std::string::npos) << run.output;
  const std::string::size_type first = run.output.find('(', list);
  ASSERT_NE(first, std::string::npos) << run.output;
  int x = 0, y = 0;
  float scale = 0;
  ASSERT_EQ(std::sscanf(run.output.c_str() + first, "(%d,%d) s=%f", &x, &y, &scale), 3)
      << run.output;
  EXPECT_NEAR(x, 110, 20);
  EXPECT_NEAR(y, 90, 20);
  EXPECT_NEAR(scale, 1.0f, 0.3f);
}

}  // namespace

namespace {

TEST(MakeDetector, FindsTheFishAtOtherScalesInAScene) {
  FloatPlane image;
  std::string error;
  ASSERT_TRUE(loadGreyPlane(TEST_DATA_DIR "/HappyFish.png", image, error));
  TrainingOptions o;
  o.imageFile = TEST_DATA_DIR "/HappyFish.png";
  TrainingObject object;
  DetectorModel model;
  std::ostringstream log;
  ASSERT_TRUE(loadTrainingObject(o, object, error) && learnCodebook(o, object, model, error, log) &&
              setThresholds(o, object, model, error, log))
      << error;
  for (float f : {0.8f, 1.4f}) {
    // The photo scaled by f inside a larger grey frame, at (100, 60).
    const FloatPlane fish = rescalePlane(image, f);
    FloatPlane scene(500, 400, 128.0f);
    for (int y = 0; y < fish.height; y++)
      for (int x = 0; x < fish.width; x++) scene.at(x + 100, y + 60) = fish.at(x, y);
    std::vector<Hypothesis> hypos;
    std::vector<Segmentation> segs;
    ASSERT_TRUE(detectInPlane(model, scene, hypos, segs, error)) << error;
    ASSERT_GE(hypos.size(), 1u) << f;
    EXPECT_NEAR(hypos[0].x, 100 + f * 129, 8) << f;
    EXPECT_NEAR(hypos[0].y, 60 + f * 97, 8) << f;
    EXPECT_NEAR(hypos[0].dScale, f, 0.1f);
    EXPECT_GE(hypos[0].dScoreMDL, model.settings.reco.minSavings) << f;
    // Anything else is far weaker.
    for (size_t i = 1; i < hypos.size(); i++) EXPECT_LT(hypos[i].dScore, 0.5f * hypos[0].dScore);
  }
}

}  // namespace

namespace {

void writePgm(const std::string &file, const FloatPlane &p) {
  std::ofstream out(file, std::ios::binary);
  out << "P5\n" << p.width << " " << p.height << "\n255\n";
  for (float v : p.px) out.put((char)(unsigned char)std::lround(std::min(std::max(v, 0.0f), 255.0f)));
}

// The fish at 160 x 120 and its mask: everything but the white background
// reachable from the border.
void smallFishWithMask(FloatPlane &fish, FloatPlane &mask) {
  FloatPlane photo;
  std::string error;
  ASSERT_TRUE(loadGreyPlane(TEST_DATA_DIR "/HappyFish.png", photo, error));
  fish = rescalePlane(photo, 160.0f / 259);
  ASSERT_EQ(fish.width, 160);
  ASSERT_EQ(fish.height, 120);
  mask = FloatPlane(160, 120, 255.0f);
  std::vector<std::pair<int, int>> todo;
  for (int x = 0; x < 160; x++) todo.insert(todo.end(), {{x, 0}, {x, 119}});
  for (int y = 0; y < 120; y++) todo.insert(todo.end(), {{0, y}, {159, y}});
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    if (x < 0 || y < 0 || x >= 160 || y >= 120 || mask.at(x, y) == 0 || fish.at(x, y) < 230) continue;
    mask.at(x, y) = 0;
    todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
  }
}

TEST(MakeDetector, FindsMaskedFishInClutter) {
  const std::string dir = scratchDir();
  FloatPlane fish, mask, scene;
  smallFishWithMask(fish, mask);
  writePgm(dir + "/fish.pgm", fish);
  writePgm(dir + "/mask.pgm", mask);
  std::string error;
  ASSERT_TRUE(loadGreyPlane(TEST_DATA_DIR "/stuff.png", scene, error));
  // Two copies pasted through the mask: x0.8 at (160, 130), x1.4 at (440, 310).
  const float scales[2] = {0.8f, 1.4f};
  const int cx[2] = {160, 440}, cy[2] = {130, 310};
  for (int k = 0; k < 2; k++) {
    const FloatPlane f = rescalePlane(fish, scales[k]), m = rescalePlane(mask, scales[k]);
    for (int y = 0; y < f.height; y++)
      for (int x = 0; x < f.width; x++)
        if (m.at(x, y) > 127) scene.at(cx[k] - f.width / 2 + x, cy[k] - f.height / 2 + y) = f.at(x, y);
  }
  const ToolRun run = runTool(kTool, dir, {"-i", "fish.pgm", "-mask", "mask.pgm", "-o", "fish.det"});
  ASSERT_EQ(run.status, 0) << run.output;
  DetectorModel model;
  ASSERT_TRUE(model.load(dir + "/fish.det", error)) << error;
  std::vector<Hypothesis> found;
  std::vector<Segmentation> segs;
  ASSERT_TRUE(detectInPlane(model, scene, found, segs, error)) << error;
  // t_S lets weak maxima through; the detector's minimum savings, applied
  // by the MDL selection as revovav does, keeps the objects alone.
  std::vector<int> indices;
  for (size_t i = 0; i < found.size(); i++) indices.push_back((int)i);
  const std::vector<Hypothesis> hypos = model.ownVSM.doMDLSelection(
      found, segs, model.settings.reco.minSavings, model.settings.reco.weightPFig, indices, false,
      false);
  ASSERT_EQ(hypos.size(), 2u);  // both fish, nothing in the clutter
  for (int k = 0; k < 2; k++) {
    bool found = false;
    for (const Hypothesis &h : hypos)
      found = found || (std::abs(h.x - cx[k]) <= 8 && std::abs(h.y - cy[k]) <= 8 &&
                        std::fabs(h.dScale - scales[k]) <= 0.1f);
    EXPECT_TRUE(found) << scales[k];
  }
}

}  // namespace
