// revovav -nw -det fish.det -idl ... -out ... -odir ...: the result list,
// the text result file and the per-image files of a series over two fish
// scenes and one scene without a fish.
#include "fishFixture.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

#include "ImageContent/report.h"
#include "recognition/outside/widgets/fileDialogs.h"
#include "recognition/outside/io/imgDescrList.h"
#include "recognition/redevad.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <cmath>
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
  ASSERT_EQ(std::system(("mkdir '" + sets + "'").c_str()), 0);
  // The part of the scene with both fish as the two fish scenes and a
  // quarter of the photo without fish as the empty one: the same series at
  // half the work of the whole images.
  const QRect part(64, 50, 520, 370);
  const QImage fish = QImage(QString::fromStdString(dir + "/scene.png")).copy(part);
  for (const char *name : {"/fish1.png", "/fish2.png"})
    ASSERT_TRUE(fish.save(QString::fromStdString(sets + name)));
  ASSERT_TRUE(QImage(TEST_DATA_DIR "/stuff.png")
                  .copy(0, 0, 320, 240)
                  .save(QString::fromStdString(sets + "/empty.png")));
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
    EXPECT_EQ(boxesNear(result[i], 160 - part.x(), 130 - part.y()), 1) << result.text();
    EXPECT_EQ(boxesNear(result[i], 440 - part.x(), 310 - part.y()), 1) << result.text();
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

// The fish scene with the shipped calibration beside it: a level camera 1.5
// units over the ground y = 0, looking along -z, horizon at row 20. For a
// box (centre x, y, height h) and with a = (x - 320) / 500, the ray through
// the foot point meets the ground at depth t = 750 / (y + h/2 - 20), at
// (t a, 0, -t); the ray through the top point meets the upright plane there
// at height 1.5 - t (y - h/2 - 20) / 500. The detector's object is 0.5
// units high, the world scale 2: H lies 0.25 above the ground point. The
// pose az000 faces (-1, 0, 0), to the image's left.
TEST(IDLEndToEnd, GroundPlaneOfTheFishOnTheShippedCalibration) {
  const std::string dir = scratchDir();
  ASSERT_EQ(makeFishFixture(dir, "two"), "");
  ASSERT_EQ(std::system(("mkdir '" + dir + "/maps' && cp '" TEST_DATA_DIR
                         "/ground/maps/camera.default' '" + dir + "/maps/'")
                            .c_str()),
            0);
  std::string det = readFile(dir + "/fish.det");
  for (const auto &edit : {std::make_pair(std::string("pose=any\n"), std::string("pose=az000\n")),
                           std::make_pair(std::string("object_real_height=1\n"),
                                          std::string("object_real_height=0.5\n"))}) {
    const std::string::size_type at = det.find(edit.first);
    ASSERT_NE(at, std::string::npos) << edit.first;
    det.replace(at, edit.first.size(), edit.second);
  }
  writeFile(dir, "fish-az.det", det);

  const ToolRun run = runTool(kRevovav, dir, {"-nw", "-det", "fish-az.det", "-img", "scene.png",
                                              "-worldsc", "2", "-out", "r.idl", "-odir", "out"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("distance="), std::string::npos) << run.output;
  const std::vector<std::vector<std::string>> lines = textLines(dir + "/out/results.txt");
  ASSERT_EQ(lines.size(), 2u);
  const QImage detect(QString::fromStdString(dir + "/out/scene-detect.png"));
  ASSERT_EQ(detect.size(), QSize(640, 480));
  for (const auto &c : lines) {
    ASSERT_EQ(c.size(), 23u);
    const int x = std::stoi(c[2]), y = std::stoi(c[3]), h = std::stoi(c[9]);
    std::vector<double> v;
    for (size_t i = 14; i < 23; i++) v.push_back(std::stod(c[i]));
    const double a = (x - 320) / 500.0, t = 750.0 / (y + h / 2 - 20);
    const double expected[9] = {t * a, 1.5 - t * (y - h / 2 - 20) / 500.0, -t,  // G
                                t * a, 0.25, -t,                                // H
                                -1, 0, 0};                                      // D
    for (int i = 0; i < 9; i++)
      EXPECT_NEAR(v[(size_t)i], expected[i], 2e-3 * (1 + std::fabs(expected[i]))) << i;

    // White from the foot point up to the head point, then to the left.
    const double hiy = 20 + 500 * 1.25 / t, tix = x - 500 / t;
    const int footY = y + h / 2, headY = (int)std::lround(hiy);
    EXPECT_EQ(QColor(detect.pixel(x, (footY + headY) / 2)), QColor(255, 255, 255)) << x;
    EXPECT_EQ(QColor(detect.pixel((int)std::lround((x + tix) / 2), headY)),
              QColor(255, 255, 255)) << x;
    EXPECT_EQ(QColor(detect.pixel(x + 2, headY)), QColor(200, 200, 200)) << x;  // the head's cross
  }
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

namespace {

// The share of the fish's tail pixels (its mask's last fifth along x, placed
// as the fixture pastes it: centred at (cx, cy), scale s) that the scene
// segmentation marks.
double tailCovered(const QImage &mask, const QImage &seg, int cx, int cy, double s) {
  long tail = 0, covered = 0;
  for (int y = 0; y < mask.height(); y++)
    for (int x = mask.width() * 4 / 5; x < mask.width(); x++) {
      if (qGray(mask.pixel(x, y)) < 128) continue;
      const int sx = (int)std::lround(cx + (x + 0.5 - mask.width() / 2.0) * s);
      const int sy = (int)std::lround(cy + (y + 0.5 - mask.height() / 2.0) * s);
      if (!seg.valid(sx, sy)) continue;
      tail++;
      if (qGray(seg.pixel(sx, sy)) > 0) covered++;
    }
  return tail ? (double)covered / tail : 0.0;
}

}  // namespace

// The top-down segmentation written for a one-image run covers each fish
// whole, its tail and fins too: matched features lie on the head and body,
// and the figure the detector learnt reaches the rest. So does the
// segmentation of a resampling detector, made from the votes of the
// regions sampled where the occurrences predict them (it used to be a few
// blocks on the head and body).
// The fish are those of the fixture's scene, or of its part `crop` when
// not empty (the fish inside it); `away`: points of the scene far from them.
struct FishPlace {
  int x, y;
  double scale;
};
void segmentationCoversTheTails(const QRect &crop, const std::vector<FishPlace> &fish,
                                const std::vector<std::pair<int, int>> &away) {
  const std::vector<std::vector<std::string>> detectorOptions = {{}, {"-resample"}};
  for (const std::vector<std::string> &options : detectorOptions) {
    SCOPED_TRACE(options.empty() ? "voted" : "resampled");
    const std::string dir = scratchDir(options.empty() ? "" : "resampled");
    ASSERT_EQ(makeFishFixture(dir, "two", options), "");
    if (!crop.isNull()) {
      const QString scene = QString::fromStdString(dir + "/scene.png");
      ASSERT_TRUE(QImage(scene).copy(crop).save(scene));
    }
    const ToolRun run = runTool(kRevovav, dir, {"-nw", "-det", "fish.det", "-img", "scene.png",
                                                "-out", "r.idl", "-odir", "out"});
    ASSERT_EQ(run.status, 0) << run.output;
    const QImage seg(QString::fromStdString(dir + "/out/scene-scene-seg.png"));
    const QImage mask(QString::fromStdString(dir + "/fish-mask.png"));
    ASSERT_FALSE(seg.isNull());
    ASSERT_FALSE(mask.isNull());
    for (const FishPlace &f : fish)
      EXPECT_GE(tailCovered(mask, seg, f.x - crop.x(), f.y - crop.y(), f.scale), 0.75)
          << f.x << "," << f.y << "\n" << run.output;
    // Away from the fish nothing is segmented.
    for (const auto &p : away)
      EXPECT_EQ(qGray(seg.pixel(p.first - crop.x(), p.second - crop.y())), 0)
          << p.first << "," << p.second;
  }
}

// Release tree only: the whole scene under the sanitizers is among the
// slowest tests, where the part of it around the smaller fish below checks
// the same.
TEST(IDLEndToEnd, SegmentationCoversTheFishTail) {
  segmentationCoversTheTails(QRect(), {{440, 310, 1.4}, {160, 130, 0.8}},
                             {{20, 460}, {620, 20}, {300, 60}});
}

TEST(IDLEndToEnd, SegmentationCoversTheSmallerFishsTail) {
  segmentationCoversTheTails(QRect(40, 30, 250, 200), {{160, 130, 0.8}},
                             {{45, 225}, {285, 35}, {270, 220}});
}
