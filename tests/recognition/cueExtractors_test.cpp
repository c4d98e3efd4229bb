// Every region extractor of the cue table learns a detector with
// make-detector and finds a pasted fish with revovav -nw.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <cmath>

#include "fishFixture.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

namespace {

// One test per extractor, so that each stays short under the sanitizers.
class CueExtractors : public ::testing::TestWithParam<const char *> {};

TEST_P(CueExtractors, LearnAndDetectEndToEnd) {
  const std::string dir = scratchDir();
  const ToolRun scene = runTool(TEST_BINARY_DIR "/tests/support/fish-scene", dir,
                                {TEST_DATA_DIR "/HappyFish.png", TEST_DATA_DIR "/stuff.png", ".",
                                 "two"});
  ASSERT_EQ(scene.status, 0) << scene.output;
  // The larger fish with the clutter around it, cut from the scene: a
  // third of its pixels, so that every extractor's run stays short.
  ASSERT_TRUE(QImage(QString::fromStdString(dir + "/scene.png"))
                  .copy(280, 180, 360, 300)
                  .save(QString::fromStdString(dir + "/part.png")));
  const std::string extractor = GetParam();
  const std::string detector = extractor + ".det";
  const ToolRun learn = runTool(
      TEST_BINARY_DIR "/recognition/make-detector/make-detector", dir,
      {"-i", "fish.png", "-mask", "fish-mask.png", "-o", detector, "-step", "0.1", "-cue",
       extractor + "/SIFT", "-category", "fish"});
  ASSERT_EQ(learn.status, 0) << learn.output;
  EXPECT_EQ(learn.output.find("not available"), std::string::npos) << learn.output;

  const ToolRun run = runTool(kRevovav, dir, {"-nw", "-det", detector, "-img", "part.png"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("not available"), std::string::npos) << run.output;
  bool complete = false;
  const std::vector<ListedHypothesis> list = finalListing(run.output, complete);
  EXPECT_TRUE(complete) << run.output;
  // The fish pasted at (440, 310) of the scene, scale 1.4, is found by
  // every cue.
  int near = 0;
  for (const ListedHypothesis &h : list)
    near += std::abs(h.x - (440 - 280)) <= 5 && std::abs(h.y - (310 - 180)) <= 5 &&
            std::fabs(h.scale - 1.4f) <= 0.2f;
  EXPECT_GE(near, 1) << run.output;
}

// The dense grid's detector on the whole fish scene lists both fish and no
// hypothesis from the image border: one at scale 2.5 centred 9 pixels from
// the left border, its box mostly outside the image and held by three
// features, passed the sparse-support check at the share the other cues
// take; the grid's own share drops it.
TEST(UniformCue, ListsBothFishAndNothingFromTheImageBorder) {
  const std::string dir = scratchDir();
  ASSERT_EQ(makeFishFixture(dir, "two", {"-cue", "uniform/SIFT"}), "");
  const QImage scene(QString::fromStdString(dir + "/scene.png"));
  ASSERT_FALSE(scene.isNull());
  const ToolRun run = runTool(kRevovav, dir, {"-nw", "-det", "fish.det", "-img", "scene.png"});
  ASSERT_EQ(run.status, 0) << run.output;
  bool complete = false;
  const std::vector<ListedHypothesis> list = finalListing(run.output, complete);
  ASSERT_TRUE(complete) << run.output;
  auto near = [&](int x, int y) {
    int n = 0;
    for (const ListedHypothesis &h : list) n += std::abs(h.x - x) <= 5 && std::abs(h.y - y) <= 5;
    return n;
  };
  EXPECT_EQ(near(160, 130), 1) << run.output;
  EXPECT_EQ(near(440, 310), 1) << run.output;
  // Every centre lies at least a quarter of its box inside the image.
  for (const ListedHypothesis &h : list) {
    EXPECT_GE(h.x, h.width / 4) << run.output;
    EXPECT_GE(h.y, h.height / 4) << run.output;
    EXPECT_LE(h.x, scene.width() - h.width / 4) << run.output;
    EXPECT_LE(h.y, scene.height() - h.height / 4) << run.output;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryExtractor, CueExtractors,
                         ::testing::Values("uniform", "Harris", "LDoG", "eDoG", "MSER", "MSER2"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                           return std::string(info.param);
                         });

}  // namespace
