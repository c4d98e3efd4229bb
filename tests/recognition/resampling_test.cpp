// Top-down resampling and the Patch cue, end to end: make-detector learns a
// detector from one object photo, revovav -nw runs it on scenes where the
// object was pasted at a known place and scale, and on photos without it.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

#include "fishFixture.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

namespace {

const std::string kMakeDetector = TEST_BINARY_DIR "/recognition/make-detector/make-detector";

struct Truth {
  int x, y;
  float scale;
};

// An object with its scene and where it lies there.
struct ObjectScene {
  std::string name;
  std::vector<std::string> trainingArguments;  // for make-detector, besides -o
  std::vector<Truth> truth;
};

// Cuts `crop` out of a photo as the object photo and pastes it, scaled by s
// and centred at (cx, cy), into another photo as the scene.
std::string pastedObject(const std::string &dir, const std::string &photo, const QRect &crop,
                         const std::string &background, float s, int cx, int cy) {
  const QImage object = QImage(QString::fromStdString(photo))
                            .convertToFormat(QImage::Format_RGB32)
                            .copy(crop);
  QImage scene = QImage(QString::fromStdString(background)).convertToFormat(QImage::Format_RGB32);
  if (object.isNull() || scene.isNull()) return "cannot read " + photo + " or " + background;
  const int w = (int)(object.width() * s + 0.5f), h = (int)(object.height() * s + 0.5f);
  const QImage scaled = object.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) scene.setPixel(cx - w / 2 + x, cy - h / 2 + y, scaled.pixel(x, y));
  if (!object.save(QString::fromStdString(dir + "/object.png")) ||
      !scene.save(QString::fromStdString(dir + "/scene.png")))
    return "cannot write into " + dir;
  return "";
}

// Hypotheses near the truth: centre within 6 pixels, scale within 0.15.
int countNear(const std::vector<ListedHypothesis> &list, const Truth &t) {
  int n = 0;
  for (const ListedHypothesis &h : list)
    if (std::abs(h.x - t.x) <= 6 && std::abs(h.y - t.y) <= 6 && std::fabs(h.scale - t.scale) <= 0.15f)
      n++;
  return n;
}

std::vector<ListedHypothesis> detect(const std::string &dir, const std::string &detector,
                                     const std::string &image,
                                     const std::vector<std::string> &more = {}) {
  std::vector<std::string> args = {"-nw", "-det", detector, "-img", image};
  args.insert(args.end(), more.begin(), more.end());
  const ToolRun run = runTool(kRevovav, dir, args);
  EXPECT_EQ(run.status, 0) << run.output;
  bool ok = false;
  std::vector<ListedHypothesis> list = finalListing(run.output, ok);
  EXPECT_TRUE(ok) << run.output;
  return list;
}

// A copy of the detector file with resampling switched on.
std::string resamplingDetector(const std::string &dir, const std::string &detector) {
  std::ifstream in(dir + "/" + detector);
  const std::string name = "resampling-" + detector;
  std::ofstream out(dir + "/" + name);
  std::string line;
  while (std::getline(in, line)) out << (line == "resample=0" ? "resample=1" : line) << "\n";
  return name;
}

// The fish (with its mask) twice in a cluttered photo, and a part of a
// house front cut from a photo, pasted into the cluttered photo.
std::vector<ObjectScene> objectScenes() {
  std::vector<ObjectScene> scenes;
  const std::string fish = scratchDir("fish");
  EXPECT_EQ(makeFishFixture(fish, "two"), "");
  scenes.push_back({fish,
                    {"-i", "fish.png", "-mask", "fish-mask.png", "-cue", "HesLap/SIFT", "-q", "0.002"},
                    {{160, 130, 0.8f}, {440, 310, 1.4f}}});
  const std::string house = scratchDir("house");
  EXPECT_EQ(pastedObject(house, TEST_DATA_DIR "/home.pgm", QRect(150, 100, 200, 150),
                         TEST_DATA_DIR "/stuff.png", 1.2f, 330, 220),
            "");
  scenes.push_back({house, {"-i", "object.png", "-cue", "HesLap/SIFT", "-q", "0.002"}, {{330, 220, 1.2f}}});
  return scenes;
}

TEST(Resampling, KeepsTrueObjectsAndTheirOwnPhotos) {
  for (const ObjectScene &s : objectScenes()) {
    SCOPED_TRACE(s.name);
    std::vector<std::string> args = s.trainingArguments;
    args.insert(args.end(), {"-o", "object.det"});
    const ToolRun made = runTool(kMakeDetector, s.name, args);
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string resampling = resamplingDetector(s.name, "object.det");
    for (const std::string &detector : {std::string("object.det"), resampling}) {
      SCOPED_TRACE(detector);
      const std::vector<ListedHypothesis> list = detect(s.name, detector, "scene.png");
      for (const Truth &t : s.truth) EXPECT_EQ(countNear(list, t), 1) << t.x << "," << t.y;
      EXPECT_EQ(list.size(), s.truth.size());
      // The training photo's own hypothesis.
      EXPECT_EQ(detect(s.name, detector, s.trainingArguments[1]).size(), 1u);
    }
    // Resampling prints its work for every hypothesis.
    const ToolRun run = runTool(kRevovav, s.name, {"-nw", "-det", resampling, "-img", "scene.png"});
    EXPECT_NE(run.output.find(" features.\n      Matching to the codebook...  found "),
              std::string::npos)
        << run.output;
  }
}

// The number of clusters make-detector reports.
int clustersOf(const std::string &output) {
  std::smatch m;
  if (!std::regex_search(output, m, std::regex(" features in ([0-9]+) clusters"))) return -1;
  return std::stoi(m[1]);
}

TEST(PatchCue, ManyClustersFindTheFishAndNothingElse) {
  const std::string dir = scratchDir();
  ASSERT_EQ(makeFishFixture(dir, "two"), "");
  const ToolRun made = runTool(kMakeDetector, dir,
                               {"-i", "fish.png", "-mask", "fish-mask.png", "-o", "patch.det",
                                "-cue", "HesLap/Patch"});
  ASSERT_EQ(made.status, 0) << made.output;
  EXPECT_GE(clustersOf(made.output), 50) << made.output;
  // A resampling detector is made as one: patches need a minimum savings
  // above revovav's largest threshold, so a plain Patch detector has a
  // lowered own score, against which the resampled threshold (45000) would
  // be out of reach.
  const ToolRun resamplingMade = runTool(kMakeDetector, dir,
                                         {"-i", "fish.png", "-mask", "fish-mask.png", "-o",
                                          "resampling-patch.det", "-cue", "HesLap/Patch",
                                          "-resample"});
  ASSERT_EQ(resamplingMade.status, 0) << resamplingMade.output;
  // The detectors' own thresholds stand: no -t.
  for (const std::string detector : {"patch.det", "resampling-patch.det"}) {
    SCOPED_TRACE(detector);
    const std::vector<ListedHypothesis> list = detect(dir, detector, "scene.png");
    EXPECT_EQ(countNear(list, {160, 130, 0.8f}), 1);
    EXPECT_EQ(countNear(list, {440, 310, 1.4f}), 1);
    EXPECT_EQ(list.size(), 2u);
    // Suzanne is the photo where clutter scores highest.
    EXPECT_TRUE(detect(dir, detector, TEST_DATA_DIR "/Blender_Suzanne1.png").empty());
  }
  for (const char *photo : {TEST_DATA_DIR "/stuff.png", TEST_DATA_DIR "/smarties.png"})
    EXPECT_TRUE(detect(dir, "patch.det", photo).empty()) << photo;
}

}  // namespace
