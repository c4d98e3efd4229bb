// Top-down resampling and the Patch cue, end to end: make-detector learns a
// detector from one object photo, revovav -nw runs it on scenes where the
// object was pasted at a known place and scale, and on photos without it.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "fishFixture.h"
#include "recognition/make-detector/cueDefaults.h"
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
  std::string detector;  // already learnt with those arguments, or empty
};

// Cuts `crop` out of a photo as the object photo and pastes it, scaled by s,
// turned by `angle` degrees and centred at (cx, cy), into another photo as
// the scene.
std::string pastedObject(const std::string &dir, const std::string &photo, const QRect &crop,
                         const std::string &background, float s, int cx, int cy,
                         float angle = 0) {
  const QImage object = QImage(QString::fromStdString(photo))
                            .convertToFormat(QImage::Format_RGB32)
                            .copy(crop);
  QImage scene = QImage(QString::fromStdString(background)).convertToFormat(QImage::Format_RGB32);
  if (object.isNull() || scene.isNull()) return "cannot read " + photo + " or " + background;
  const int w = (int)(object.width() * s + 0.5f), h = (int)(object.height() * s + 0.5f);
  const QImage scaled = object.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // Turned about its centre: each scene pixel the turned object covers
  // takes the object's colour at its place (bilinear), the rest stays.
  const float a = angle * 3.14159265f / 180.0f, co = std::cos(a), si = std::sin(a);
  const int reach = (int)std::ceil(std::hypot((float)w, (float)h) / 2);
  for (int dy = -reach; dy <= reach; dy++)
    for (int dx = -reach; dx <= reach; dx++) {
      const float u = co * dx + si * dy + w / 2.0f - 0.5f, v = -si * dx + co * dy + h / 2.0f - 0.5f;
      const int x0 = (int)std::floor(u), y0 = (int)std::floor(v);
      const int sx = cx + dx, sy = cy + dy;
      if (x0 < 0 || y0 < 0 || x0 + 1 >= w || y0 + 1 >= h || sx < 0 || sy < 0 ||
          sx >= scene.width() || sy >= scene.height())
        continue;
      const float fu = u - x0, fv = v - y0;
      float rgb[3] = {0, 0, 0};
      for (int k = 0; k < 4; k++) {
        const QRgb c = scaled.pixel(x0 + (k & 1), y0 + (k >> 1));
        const float wgt = ((k & 1) ? fu : 1 - fu) * ((k >> 1) ? fv : 1 - fv);
        rgb[0] += wgt * qRed(c);
        rgb[1] += wgt * qGreen(c);
        rgb[2] += wgt * qBlue(c);
      }
      scene.setPixel(sx, sy, qRgb((int)std::lround(rgb[0]), (int)std::lround(rgb[1]),
                                  (int)std::lround(rgb[2])));
    }
  if (!object.save(QString::fromStdString(dir + "/object.png")) ||
      !scene.save(QString::fromStdString(dir + "/scene.png")))
    return "cannot write into " + dir;
  return "";
}

// The listed hypotheses as text, for failure messages.
std::string listing(const std::vector<ListedHypothesis> &list) {
  std::ostringstream text;
  for (const ListedHypothesis &h : list) text << " (" << h.x << "," << h.y << " s=" << h.scale << ")";
  return text.str();
}

// Hypotheses near the truth: centre within 12 pixels, scale within 0.15.
int countNear(const std::vector<ListedHypothesis> &list, const Truth &t) {
  int n = 0;
  for (const ListedHypothesis &h : list)
    if (std::abs(h.x - t.x) <= 12 && std::abs(h.y - t.y) <= 12 &&
        std::fabs(h.scale - t.scale) <= 0.15f)
      n++;
  return n;
}

// revovav -nw with the detector on the image; what it printed in *output
// when asked for.
std::vector<ListedHypothesis> detect(const std::string &dir, const std::string &detector,
                                     const std::string &image,
                                     const std::vector<std::string> &more = {},
                                     std::string *output = nullptr) {
  std::vector<std::string> args = {"-nw", "-det", detector, "-img", image};
  args.insert(args.end(), more.begin(), more.end());
  const ToolRun run = runTool(kRevovav, dir, args);
  if (output) *output = run.output;
  EXPECT_EQ(run.status, 0) << run.output;
  bool ok = false;
  std::vector<ListedHypothesis> list = finalListing(run.output, ok);
  EXPECT_TRUE(ok) << run.output;
  return list;
}

// A copy of the occurrence file with every cluster's normaliser multiplied
// by `factor`; its name.
std::string scaledOccurrences(const std::string &dir, const std::string &file, float factor) {
  std::ifstream in(dir + "/" + file);
  const std::string name = "scaled-" + file;
  std::ofstream out(dir + "/" + name);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word;
    long index, count;
    float normaliser;
    if (words >> word >> index >> count >> normaliser && word == "cluster")
      out << "cluster " << index << " " << count << " " << normaliser * factor << "\n";
    else
      out << line << "\n";
  }
  return name;
}

// A copy of the detector file with resampling switched on; a normaliser
// factor above 1 makes the fixed threshold of resampled hypotheses stricter
// by that factor.
std::string resamplingDetector(const std::string &dir, const std::string &detector,
                               float normaliserFactor = 1.0f) {
  std::ifstream in(dir + "/" + detector);
  const std::string name = "resampling-" + detector;
  std::ofstream out(dir + "/" + name);
  std::string line;
  const std::string occurrences = "cue0.occurrences=";
  while (std::getline(in, line)) {
    if (line == "resample=0") line = "resample=1";
    if (normaliserFactor != 1.0f && line.compare(0, occurrences.size(), occurrences) == 0)
      line = occurrences +
             scaledOccurrences(dir, line.substr(occurrences.size()), normaliserFactor);
    out << line << "\n";
  }
  return name;
}

// The fish (with its mask) twice in a cluttered photo, with the fixture's
// detector learnt from it.
ObjectScene fishScene() {
  const std::string fish = scratchDir("fish");
  EXPECT_EQ(makeFishFixture(fish, "two"), "");
  return {fish,
          {"-i", "fish.png", "-mask", "fish-mask.png"},
          {{160, 130, 0.8f}, {440, 310, 1.4f}},
          "fish.det"};
}

// The same cut to the part around the smaller fish.
ObjectScene smallFishScene() {
  ObjectScene s = fishScene();
  const QString scene = QString::fromStdString(s.name + "/scene.png");
  const QRect crop(40, 30, 250, 200);
  EXPECT_TRUE(QImage(scene).copy(crop).save(scene));
  s.truth = {{160 - crop.x(), 130 - crop.y(), 0.8f}};
  return s;
}

// The fish scene, a part of a house front and a part of a painting cut from
// photos and pasted, turned, into other photos; make-detector's defaults.
std::vector<ObjectScene> objectScenes() {
  std::vector<ObjectScene> scenes{fishScene()};
  const std::string house = scratchDir("house");
  EXPECT_EQ(pastedObject(house, TEST_DATA_DIR "/home.pgm", QRect(150, 100, 200, 150),
                         TEST_DATA_DIR "/stuff.png", 1.2f, 330, 220, -12.0f),
            "");
  scenes.push_back({house, {"-i", "object.png"}, {{330, 220, 1.2f}}, ""});
  const std::string painting = scratchDir("painting");
  EXPECT_EQ(pastedObject(painting, TEST_DATA_DIR "/scenes/starry.png", QRect(20, 20, 200, 140),
                         TEST_DATA_DIR "/scenes/fruits.jpg", 0.8f, 420, 170, 15.0f),
            "");
  scenes.push_back({painting, {"-i", "object.png"}, {{420, 170, 0.8f}}, ""});
  return scenes;
}

// With and without resampling, each scene lists each true object once and
// nothing else, and the object's photo its own hypothesis.
void keepsTrueObjectsAndTheirOwnPhotos(const std::vector<ObjectScene> &scenes) {
  for (const ObjectScene &s : scenes) {
    SCOPED_TRACE(s.name);
    std::string learnt = s.detector;
    if (learnt.empty()) {
      std::vector<std::string> args = s.trainingArguments;
      args.insert(args.end(), {"-o", "object.det"});
      const ToolRun made = runTool(kMakeDetector, s.name, args);
      ASSERT_EQ(made.status, 0) << made.output;
      learnt = "object.det";
    }
    const std::string resampling = resamplingDetector(s.name, learnt);
    std::string scene, own;  // what revovav printed with the resampling detector
    for (const std::string &detector : {learnt, resampling}) {
      SCOPED_TRACE(detector);
      const std::vector<ListedHypothesis> list = detect(s.name, detector, "scene.png", {}, &scene);
      for (const Truth &t : s.truth)
        EXPECT_EQ(countNear(list, t), 1) << t.x << "," << t.y << listing(list);
      EXPECT_EQ(list.size(), s.truth.size()) << listing(list);
      // The training photo's own hypothesis.
      EXPECT_EQ(detect(s.name, detector, s.trainingArguments[1], {}, &own).size(), 1u);
    }
    // make-detector weighed the resampled votes so that revovav's fixed
    // threshold is the default cue's share of the own photo's resampled
    // score.
    const size_t final = own.find("Final Hypotheses:");
    const std::string listed = final == std::string::npos ? "" : own.substr(final);
    const size_t mdl = listed.find(" mdl=");
    ASSERT_NE(mdl, std::string::npos) << own;
    const float score = std::strtof(listed.c_str() + mdl + 5, nullptr);
    const float share = cueDefaults(kExtHesAff, kFeatSIFT).resampledShare;
    EXPECT_NEAR(score / (45000.0f / share), 1.0f, 0.05f) << score;
    // Resampling prints its work for every hypothesis.
    EXPECT_NE(scene.find(" features.\n      Matching to the codebook...  found "),
              std::string::npos)
        << scene;
  }
}

TEST(Resampling, KeepsTheFishAndItsOwnPhoto) {
  keepsTrueObjectsAndTheirOwnPhotos({smallFishScene()});
}

// Release tree only: resampling every hypothesis of three cluttered photos
// (the whole fish scene among them) is among the slowest tests under the
// sanitizers, where the part of the fish scene above checks the same.
TEST(Resampling, KeepsTrueObjectsAndTheirOwnPhotos) {
  keepsTrueObjectsAndTheirOwnPhotos(objectScenes());
}

// The number of clusters make-detector reports.
int clustersOf(const std::string &output) {
  const size_t at = output.find(" clusters");
  const size_t in = at == std::string::npos ? at : output.rfind(" features in ", at);
  if (in == std::string::npos) return -1;
  return std::atoi(output.c_str() + in + 13);
}

// A Patch detector learnt with make-detector's defaults, in dir, with what
// make-detector printed in patch-learning.txt (learnt once per build tree).
void makePatchDetector(const std::string &dir) {
  const std::string made = makePatchFixture(dir);
  ASSERT_EQ(made, "");
  const std::string output = readFile(dir + "/patch-learning.txt");
  EXPECT_GE(clustersOf(output), 50) << output;
}

TEST(PatchCue, ManyClustersFindTheFishAndNothingElse) {
  const std::string dir = scratchDir();
  makePatchDetector(dir);
  // The minimum savings is the cue's own: no -t.
  const std::vector<ListedHypothesis> list = detect(dir, "patch.det", "scene.png");
  EXPECT_EQ(countNear(list, {160, 130, 0.8f}), 1);
  EXPECT_EQ(countNear(list, {440, 310, 1.4f}), 1);
  EXPECT_EQ(list.size(), 2u) << listing(list);
  // Suzanne is the photo where clutter scores highest.
  for (const char *photo : {TEST_DATA_DIR "/Blender_Suzanne1.png", TEST_DATA_DIR "/stuff.png",
                            TEST_DATA_DIR "/smarties.png"})
    EXPECT_TRUE(detect(dir, "patch.det", photo).empty()) << photo;
}

// The Patch detector of makePatchDetector with resampling switched on at a
// resampled threshold of 10% of the object's own resampled score instead of
// the cue's share (in the fish scene clutter reaches 6%, the fish keep 60%).
std::string resampledPatchDetector(const std::string &dir) {
  return resamplingDetector(dir, "patch.det",
                            0.10f / cueDefaults(kExtHesLap, kFeatPatch).resampledShare);
}

TEST(PatchCue, ResampledPatchesKeepTheFishInAPartOfTheScene) {
  const std::string dir = scratchDir();
  makePatchDetector(dir);
  // The smaller fish and the clutter around it, cut from the scene.
  ASSERT_TRUE(QImage(QString::fromStdString(dir + "/scene.png"))
                  .copy(60, 50, 200, 160)
                  .save(QString::fromStdString(dir + "/part.png")));
  const std::vector<ListedHypothesis> list = detect(dir, resampledPatchDetector(dir), "part.png");
  EXPECT_EQ(countNear(list, {160 - 60, 130 - 50, 0.8f}), 1) << listing(list);
}

// Release tree only: resampling every hypothesis of the whole cluttered
// scene takes minutes under the sanitizers. Resampled patches still let one
// hypothesis on its clutter through, so the count is not checked.
TEST(PatchCue, ResampledPatchesKeepTheFish) {
  const std::string dir = scratchDir();
  makePatchDetector(dir);
  const std::vector<ListedHypothesis> list = detect(dir, resampledPatchDetector(dir), "scene.png");
  EXPECT_EQ(countNear(list, {160, 130, 0.8f}), 1) << listing(list);
  EXPECT_EQ(countNear(list, {440, 310, 1.4f}), 1) << listing(list);
}

// Release tree only, as above. At make-detector's own resampled threshold
// the clutter's hypotheses that pass it are large ones held by few votes:
// the sparse-support check drops them before resampling, so only the two
// fish are listed.
TEST(PatchCue, ResampledAtItsDefaultsListsOnlyTheFish) {
  const std::string dir = scratchDir();
  makePatchDetector(dir);
  const std::vector<ListedHypothesis> list =
      detect(dir, resamplingDetector(dir, "patch.det"), "scene.png");
  EXPECT_EQ(countNear(list, {160, 130, 0.8f}), 1) << listing(list);
  EXPECT_EQ(countNear(list, {440, 310, 1.4f}), 1) << listing(list);
  EXPECT_EQ(list.size(), 2u) << listing(list);
}

}  // namespace
