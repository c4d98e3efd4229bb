// revovav -nw -det fish.det -idl ... -out ... -odir ...: the result list,
// the text result file and the per-image files of a series over two fish
// scenes and one scene without a fish.
#include "fishFixture.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

#include "ImageContent/report.h"
#include "recognition/outside/fileDialogs.h"
#include "recognition/outside/imgDescrList.h"
#include "recognition/redevad.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

std::vector<std::vector<std::string>> textLines(const std::string &path) {
  std::istringstream in(readFile(path));
  std::vector<std::vector<std::string>> lines;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    lines.emplace_back();
    for (std::string w; words >> w;) lines.back().push_back(w);
  }
  return lines;
}

// Boxes whose centre lies within 8 pixels of (x, y).
int boxesNear(const ImgDescr &entry, int x, int y) {
  int n = 0;
  for (const Rect &r : entry.m_vRects)
    if (std::abs((r.x1 + r.x2) / 2 - x) <= 8 && std::abs((r.y1 + r.y2) / 2 - y) <= 8) ++n;
  return n;
}

TEST(IDLEndToEnd, FishScenesAndAnEmptyScene) {
  const std::string dir = scratchDir();
  ASSERT_EQ(makeFishFixture(dir, "two"), "");
  const std::string sets = dir + "/sets";
  ASSERT_EQ(std::system(("mkdir '" + sets + "' && cp '" + dir + "/scene.png' '" + sets +
                         "/fish1.png' && cp '" + dir + "/scene.png' '" + sets +
                         "/fish2.png' && cp '" TEST_DATA_DIR "/stuff.png' '" + sets + "/empty.png'")
                            .c_str()),
            0);
  writeFile(sets, "list.idl", "\"fish1.png\";\n\"empty.png\";\n\"fish2.png\".\n");

  const ToolRun run = runTool(kRevovav, dir, {"-nw", "-det", "fish.det", "-idl", "sets/list.idl",
                                              "-out", "r.idl", "-odir", "out"});
  ASSERT_EQ(run.status, 0) << run.output;

  ImgDescrList result;
  std::string error;
  ASSERT_TRUE(result.load(dir + "/r.idl", error)) << error;
  ASSERT_EQ(result.size(), 3u);
  EXPECT_EQ(result[0].m_sName, "sets/fish1.png");
  for (unsigned i : {0u, 2u}) {
    EXPECT_EQ(result[i].m_vRects.size(), 2u) << result.text();
    EXPECT_EQ(boxesNear(result[i], 160, 130), 1) << result.text();
    EXPECT_EQ(boxesNear(result[i], 440, 310), 1) << result.text();
  }
  EXPECT_TRUE(result[1].m_vRects.empty()) << result.text();

  const std::vector<std::vector<std::string>> lines = textLines(dir + "/out/results.txt");
  ASSERT_EQ(lines.size(), 4u);
  for (const auto &line : lines) EXPECT_EQ(line.size(), 23u);
  EXPECT_EQ(lines[0][0], "0");
  EXPECT_EQ(lines[1][1], "1");
  EXPECT_EQ(lines[3][0], "2");

  for (const char *name : {"fish1-detect.png", "fish1-obj1.mat", "fish1-obj2.mat",
                           "fish1-scene-seg.png", "fish2-obj2.mat", "empty-detect.png",
                           "empty-scene-seg.png"})
    EXPECT_TRUE(fileExists(dir + "/out/" + name)) << name;
  EXPECT_FALSE(fileExists(dir + "/out/empty-obj1.mat"));

  // The list in the working directory: the same files.
  const ToolRun here = runTool(kRevovav, sets, {"-nw", "-det", "../fish.det", "-idl", "list.idl",
                                                "-out", "r.idl", "-odir", "out"});
  ASSERT_EQ(here.status, 0) << here.output;
  for (const char *name : {"fish1-detect.png", "fish1-obj1.mat", "fish1-scene-seg.png",
                           "empty-detect.png", "fish2-detect.png"})
    EXPECT_TRUE(fileExists(sets + "/out/" + name)) << name;
}

TEST(ImageSeriesEndToEnd, SeriesThroughTheDialogsWithoutDisplayedSegmentations) {
  const std::string dir = scratchDir();
  ASSERT_EQ(makeFishFixture(dir, "two"), "");
  ASSERT_EQ(std::system(("cp '" TEST_DATA_DIR "/stuff.png' '" + dir + "/empty.png' && mkdir '" +
                         dir + "/out'")
                            .c_str()),
            0);
  const std::string exp = writeFile(dir, "series.txt", "scene.png 0 100 90 120 80\nempty.png\n");

  REDEvad w;
  ReportCapture capture(true);
  w.addDetector(QString::fromStdString(dir + "/fish.det"), false);
  w.slotSetDisplaySegmentOnOff(0); // window-size segmentations
  DialogScript script;
  script.answer(QString::fromStdString(exp))
      .answer(QString::fromStdString(dir + "/out"))
      .answer(QString::fromStdString(dir + "/scores.tab"));
  ASSERT_TRUE(QMetaObject::invokeMethod(&w, "processImageSeries"));
  EXPECT_EQ(script.unanswered(), 0);

  const std::string out = dir + "/out/";
  for (const char *name :
       {"scene-detections.png", "scene-detect00-seg.tab.gz", "scene-detect00-seg.png",
        "scene-detect00-pfig.tab.gz", "scene-detect00-pfig.png", "scene-detect00-pgnd.tab.gz",
        "scene-detect00-pgnd.png", "scene-detect01-seg.tab.gz", "scene-scene-seg-max.png",
        "empty-detections.png", "empty-scene-seg-max.png"})
    EXPECT_TRUE(fileExists(out + name)) << name;
  EXPECT_FALSE(fileExists(out + "scene-detect00-seg.tab"));
  EXPECT_FALSE(fileExists(out + "scene-detect02-seg.png"));
  EXPECT_FALSE(fileExists(out + "empty-detect00-seg.png"));
  // Score records: image number from 1, the count, one line per hypothesis.
  const std::vector<std::vector<std::string>> scores = textLines(dir + "/scores.tab");
  ASSERT_EQ(scores.size(), 6u);
  EXPECT_EQ(scores[0], std::vector<std::string>({"1"}));
  EXPECT_EQ(scores[1], std::vector<std::string>({"2"}));
  EXPECT_EQ(scores[2].size(), 8u);
  EXPECT_EQ(scores[4], std::vector<std::string>({"2"}));
  EXPECT_EQ(scores[5], std::vector<std::string>({"0"}));
  EXPECT_NE(capture.text().find("  1. file='scene.png', Categ=0 at (160,130)"), std::string::npos);
  EXPECT_NE(capture.text().find("segmentation image(s) not of the test image's size left out"),
            std::string::npos);
}

} // namespace
