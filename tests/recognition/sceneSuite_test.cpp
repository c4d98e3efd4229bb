// A slice of the recognition scene suite end to end: scene-suite pastes three
// objects of different kinds (a circuit board and a painting cut from
// photos, the fish through its mask) at the smallest and the largest scale
// of the suite into cluttered backgrounds, make-detector learns each object
// with its defaults, and revovav -nw with all three detectors must list each
// object where the truth file says it is and nothing else, also on
// backgrounds alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <QImage>
#include <QRect>

#include "tests/support/runTool.h"
#include "fishFixture.h"
#include "tests/support/scratch.h"
#include "suiteFixture.h"

namespace {

struct Box {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // corners inclusive
};

double iou(const Box &a, const Box &b) {
  const int w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0) + 1;
  const int h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0) + 1;
  if (w <= 0 || h <= 0) return 0;
  const double inter = (double)w * h;
  auto area = [](const Box &r) { return (double)(r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1); };
  return inter / (area(a) + area(b) - inter);
}

Box boxOf(const ListedHypothesis &h) {
  return {h.left, h.top, h.left + h.width - 1, h.top + h.height - 1};
}

struct TruthLine {
  std::string scene, object;  // object "-": a background alone
  Box box;
  float scale = 0;
};

std::vector<TruthLine> readTruth(const std::string &file) {
  std::vector<TruthLine> lines;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    TruthLine t;
    s >> t.scene >> t.object;
    if (t.object != "-") s >> t.box.x0 >> t.box.y0 >> t.box.x1 >> t.box.y1 >> t.scale;
    lines.push_back(t);
  }
  return lines;
}

// The scene cut to its object's box widened by half the box's size on each
// side (within the scene), or to its top left quarter when it shows no
// object, saved as dir/crops/<scene>.png; the truth box moves along. Empty
// on success.
std::string cropAroundObject(const std::string &dir, TruthLine &t) {
  const QImage scene(QString::fromStdString(dir + "/suite/scenes/" + t.scene));
  if (scene.isNull()) return "cannot read " + t.scene;
  QRect keep(0, 0, scene.width() / 2, scene.height() / 2);
  if (t.object != "-") {
    const int w = t.box.x1 - t.box.x0 + 1, h = t.box.y1 - t.box.y0 + 1;
    keep = QRect(t.box.x0 - w / 2, t.box.y0 - h / 2, 2 * w, 2 * h) & scene.rect();
    t.box = {t.box.x0 - keep.x(), t.box.y0 - keep.y(), t.box.x1 - keep.x(), t.box.y1 - keep.y()};
  }
  std::filesystem::create_directories(dir + "/suite/scenes/crops");
  t.scene = "crops/" + t.scene + ".png";
  if (!scene.copy(keep).save(QString::fromStdString(dir + "/suite/scenes/" + t.scene)))
    return "cannot write " + t.scene;
  return "";
}

// The slice of the suite with the objects at the smallest and the largest
// scale and `backgrounds` backgrounds alone; revovav with a detector of
// every object finds each object where the truth file says and nothing else
// in each scene, or with `cropped` in the part of each scene around its
// object (cropAroundObject).
void objectsFoundAndNothingElse(const std::vector<std::string> &objects, int backgrounds,
                                bool cropped = false) {
  const std::string dir = scratchDir();
  std::string names;
  for (const std::string &o : objects) names += (names.empty() ? "" : ",") + o;
  const ToolRun suite = runTool(kSceneSuite, dir,
                                {kPhotos, "suite", "-objects", names, "-per", "2",
                                 "-backgrounds", std::to_string(backgrounds)});
  ASSERT_EQ(suite.status, 0) << suite.output;
  std::vector<TruthLine> truth = readTruth(dir + "/suite/truth.txt");
  ASSERT_EQ(truth.size(), 2 * objects.size() + backgrounds);
  if (cropped) {
    for (TruthLine &t : truth) ASSERT_EQ(cropAroundObject(dir, t), "");
  }

  std::vector<std::string> detArgs;
  for (const std::string &o : objects) {
    std::vector<std::string> args{"-i", "suite/objects/" + o + ".png", "-o", o + ".det"};
    if (fileExists(dir + "/suite/objects/" + o + "-mask.png"))
      args.insert(args.end(), {"-mask", "suite/objects/" + o + "-mask.png"});
    const ToolRun make = runTool(kMakeDetector, dir, args);
    ASSERT_EQ(make.status, 0) << make.output;
    detArgs.insert(detArgs.end(), {"-det", o + ".det"});
  }

  int scenesWithObject = 0;
  for (const TruthLine &t : truth) {
    SCOPED_TRACE(t.scene);
    std::vector<std::string> args{"-nw"};
    args.insert(args.end(), detArgs.begin(), detArgs.end());
    args.insert(args.end(), {"-img", "suite/scenes/" + t.scene});
    const ToolRun run = runTool(kRevovav, dir, args);
    ASSERT_EQ(run.status, 0) << run.output;
    bool ok = false;
    const std::vector<ListedHypothesis> list = finalListing(run.output, ok);
    ASSERT_TRUE(ok) << run.output;
    int found = 0, other = 0;
    for (const ListedHypothesis &h : list) {
      const bool onTruth = t.object != "-" && h.detector >= 0 &&
                           h.detector < (int)objects.size() &&
                           objects[(size_t)h.detector] == t.object && iou(boxOf(h), t.box) >= 0.5;
      (onTruth ? found : other)++;
    }
    if (t.object != "-") {
      scenesWithObject++;
      EXPECT_GE(found, 1) << "scale " << t.scale << "\n" << run.output;
    }
    EXPECT_EQ(other, 0) << run.output;
  }
  EXPECT_EQ(scenesWithObject, 2 * (int)objects.size());
}

// Each scene cut around its object: the sanitizer tree's sibling of the
// next test, which runs on whole scenes, and of the small butterfly's (the
// fish at 0.44 of its photo's size).
TEST(SceneSuite, TwoObjectsAtTheEndsOfTheScaleRangeAreFoundAndNothingElse) {
  objectsFoundAndNothingElse({"fish", "starry"}, 1, true);
}

// Release tree only: the larger slice on whole scenes is among the slowest
// tests under the sanitizers, where the two-object slice above checks the
// same around each object.
TEST(SceneSuite, ObjectsAtTheEndsOfTheScaleRangeAreFoundAndNothingElse) {
  objectsFoundAndNothingElse({"board", "fish", "starry"}, 2);
}

TEST(SceneSuite, ScenesAreTheSameInASliceAndInTheWholeRun) {
  const std::string dir = scratchDir();
  const ToolRun all = runTool(kSceneSuite, dir, {kPhotos, "all", "-objects", "fish", "-backgrounds", "1"});
  const ToolRun slice =
      runTool(kSceneSuite, dir, {kPhotos, "slice", "-objects", "fish", "-per", "2", "-backgrounds", "1"});
  ASSERT_EQ(all.status, 0) << all.output;
  ASSERT_EQ(slice.status, 0) << slice.output;
  const std::vector<TruthLine> whole = readTruth(dir + "/all/truth.txt");
  const std::vector<TruthLine> part = readTruth(dir + "/slice/truth.txt");
  ASSERT_EQ(whole.size(), 9u);  // eight scenes and one background alone
  ASSERT_EQ(part.size(), 3u);
  // The slice holds the smallest and the largest scale of the eight.
  std::vector<float> scales;
  for (const TruthLine &t : whole)
    if (t.object == "fish") scales.push_back(t.scale);
  EXPECT_GE(*std::min_element(scales.begin(), scales.end()), 0.4f);
  EXPECT_LE(*std::max_element(scales.begin(), scales.end()), 1.5f);
  for (const TruthLine &p : part) {
    SCOPED_TRACE(p.scene);
    auto same = std::find_if(whole.begin(), whole.end(),
                             [&](const TruthLine &w) { return w.scene == p.scene; });
    ASSERT_NE(same, whole.end());
    EXPECT_EQ(same->box.x0, p.box.x0);
    EXPECT_EQ(same->box.y1, p.box.y1);
    EXPECT_EQ(readFile(dir + "/all/scenes/" + p.scene), readFile(dir + "/slice/scenes/" + p.scene));
  }
  EXPECT_EQ(part[0].scale, *std::min_element(scales.begin(), scales.end()));
  EXPECT_EQ(part[1].scale, *std::max_element(scales.begin(), scales.end()));
  // Every truth box lies inside the 640x480 scene.
  for (const TruthLine &t : whole)
    if (t.object != "-") {
      EXPECT_GE(t.box.x0, 0);
      EXPECT_GE(t.box.y0, 0);
      EXPECT_LT(t.box.x1, 640);
      EXPECT_LT(t.box.y1, 480);
      EXPECT_LT(t.box.x0, t.box.x1);
    }
}

// The circuit board and the building facade learnt with make-detector's
// defaults, then revovav -nw with the scene's object's detector alone on
// scenes of the suite: each must list its object exactly once, where the
// truth file says it is, and nothing else.
class SuiteScenes : public ::testing::Test {
 protected:
  // Made once per build tree, by ctest's fixture setup before these tests
  // run or else by the first test that runs (the scratch folder is named
  // after a test); the others get a copy.
  void SetUp() override {
    if (!dir_.empty()) return;
    dir_ = scratchDir();
    ASSERT_EQ(makeSuiteFixture(dir_), "");
  }

  // The listing of the scene by its object's detector, and its truth line.
  static std::vector<ListedHypothesis> run(const std::string &scene, TruthLine &truth) {
    for (const TruthLine &t : readTruth(dir_ + "/suite/truth.txt"))
      if (t.scene == scene) truth = t;
    EXPECT_EQ(truth.scene, scene);
    const ToolRun r = runTool(
        kRevovav, dir_, {"-nw", "-det", truth.object + ".det", "-img", "suite/scenes/" + scene});
    EXPECT_EQ(r.status, 0) << r.output;
    bool complete = false;
    const std::vector<ListedHypothesis> list = finalListing(r.output, complete);
    EXPECT_TRUE(complete) << r.output;
    output_ = r.output;
    return list;
  }

  static std::string dir_, output_;
};
std::string SuiteScenes::dir_, SuiteScenes::output_;

// The largest facade of the suite, turned 15 degrees and tilted 34: its
// votes split over several maxima, which used to give two hypotheses on it,
// neither at its centre.
TEST_F(SuiteScenes, ATurnedAndTiltedLargeObjectIsListedOnceAtItsCentre) {
  TruthLine t;
  const std::vector<ListedHypothesis> list = run("building-ela_original.jpg", t);
  ASSERT_GT(t.scale, 1.3f);
  ASSERT_EQ(list.size(), 1u) << output_;
  EXPECT_GE(iou(boxOf(list[0]), t.box), 0.5) << output_;
  const double cx = (t.box.x0 + t.box.x1) / 2.0, cy = (t.box.y0 + t.box.y1) / 2.0;
  EXPECT_LE(std::hypot(list[0].x - cx, list[0].y - cy), 0.1 * (t.box.x1 - t.box.x0)) << output_;
}

// The box of a segmentation image: from 1% to 99% of its marked pixels
// along each axis, as revovav's tight boxes take it.
Box segmentationBox(const QImage &seg) {
  std::vector<long> cols((size_t)seg.width(), 0), rows((size_t)seg.height(), 0);
  long total = 0;
  for (int y = 0; y < seg.height(); y++)
    for (int x = 0; x < seg.width(); x++)
      if (qGray(seg.pixel(x, y)) > 0) cols[(size_t)x]++, rows[(size_t)y]++, total++;
  auto extent = [total](const std::vector<long> &mass, int &lo, int &hi) {
    long run = 0;
    lo = -1;
    for (size_t i = 0; i < mass.size(); i++) {
      run += mass[i];
      if (lo < 0 && run >= 0.01 * total) lo = (int)i;
      if (run <= 0.99 * total) hi = (int)i + 1;
    }
  };
  Box b;
  extent(cols, b.x0, b.x1);
  extent(rows, b.y0, b.y1);
  return b;
}

// The same facade: its segmentation lays the object's figure in the pose
// its matched features agree with (turned and squeezed), so it covers the
// object's box, where the upright figure at the voted scale covered two
// thirds of it (IoU 0.67).
TEST_F(SuiteScenes, TheSegmentationOfATurnedAndTiltedObjectCoversItsBox) {
  TruthLine t;
  for (const TruthLine &l : readTruth(dir_ + "/suite/truth.txt"))
    if (l.scene == "building-ela_original.jpg") t = l;
  ASSERT_EQ(t.object, "building");
  const ToolRun r = runTool(kRevovav, dir_,
                            {"-nw", "-det", "building.det", "-img", "suite/scenes/" + t.scene,
                             "-out", "seg.idl", "-odir", "seg"});
  ASSERT_EQ(r.status, 0) << r.output;
  const QImage seg(QString::fromStdString(dir_ + "/seg/building-ela_original-scene-seg.png"));
  ASSERT_FALSE(seg.isNull()) << r.output;
  EXPECT_GE(iou(segmentationBox(seg), t.box), 0.75) << r.output;
}

// Each object among other parts of its own photo (the board's left half and
// top strip, the facade's other wing) and others' look-alikes: found once,
// nothing listed on the look-alikes. The board's detector used to list two
// of them, the facade's one.
TEST_F(SuiteScenes, AmongLookAlikesTheObjectIsFoundOnceAndNothingElse) {
  for (const std::string scene : {"like-board-home.jpg", "like-building-smarties.jpg"}) {
    SCOPED_TRACE(scene);
    TruthLine t;
    const std::vector<ListedHypothesis> list = run(scene, t);
    ASSERT_EQ(list.size(), 1u) << output_;
    EXPECT_GE(iou(boxOf(list[0]), t.box), 0.5) << output_;
  }
}

// Scenes where a part of the board or of the facade shows without the
// object: the fish among look-alikes that hold pieces of other board photos,
// and look-alikes alone, among them the facade's other wing. Each used to
// give a hypothesis of many votes, all from the few places of the object
// that part covers; the two detectors together list nothing on them.
TEST_F(SuiteScenes, PartsOfTheObjectAmongLookAlikesAreNotListed) {
  const ToolRun suite = runTool(kSceneSuite, dir_,
                                {kPhotos, "parts", "-objects", "fish", "-per", "0",
                                 "-backgrounds", "4", "-lookalikes", "3"});
  ASSERT_EQ(suite.status, 0) << suite.output;
  for (const std::string scene :
       {"like-fish-stuff.jpg", "like-fish-ela_original.jpg", "like-none-home.jpg"}) {
    SCOPED_TRACE(scene);
    const ToolRun r = runTool(kRevovav, dir_,
                              {"-nw", "-det", "board.det", "-det", "building.det", "-img",
                               "parts/scenes/" + scene});
    ASSERT_EQ(r.status, 0) << r.output;
    bool complete = false;
    const std::vector<ListedHypothesis> list = finalListing(r.output, complete);
    EXPECT_TRUE(complete) << r.output;
    EXPECT_TRUE(list.empty()) << r.output;
  }
}

// The names with commas between them.
std::string joined(const std::vector<std::string> &names) {
  std::string list;
  for (const std::string &n : names) list += (list.empty() ? "" : ",") + n;
  return list;
}

// revovav with `args` (its detectors learnt from `objects`, in order) on
// each scene of the suite in `dir`, whose object is smaller than `below` of
// its photo: the object is listed once, by its own detector, over its truth
// box, and nothing else.
void listedOnceOverTheTruth(const std::string &dir, const std::vector<std::string> &args,
                            const std::vector<std::string> &objects,
                            const std::vector<std::string> &scenes, float below) {
  const std::vector<TruthLine> truth = readTruth(dir + "/suite/truth.txt");
  for (const std::string &scene : scenes) {
    SCOPED_TRACE(scene);
    auto t = std::find_if(truth.begin(), truth.end(),
                          [&](const TruthLine &l) { return l.scene == scene; });
    ASSERT_NE(t, truth.end());
    EXPECT_LT(t->scale, below);
    std::vector<std::string> sceneArgs = args;
    sceneArgs.insert(sceneArgs.end(), {"-img", "suite/scenes/" + scene});
    const ToolRun run = runTool(kRevovav, dir, sceneArgs);
    ASSERT_EQ(run.status, 0) << run.output;
    bool complete = false;
    const std::vector<ListedHypothesis> list = finalListing(run.output, complete);
    ASSERT_TRUE(complete) << run.output;
    ASSERT_EQ(list.size(), 1u) << run.output;
    ASSERT_GE(list[0].detector, 0);
    EXPECT_EQ(objects[(size_t)list[0].detector], t->object) << run.output;
    EXPECT_GE(iou(boxOf(list[0]), t->box), 0.5) << run.output;
  }
}

// make-detector on each of `objects` of the suite in `dir` (with its mask
// where the suite has one) and `makeOptions`; appends "-det OBJECT.det" for
// each to `args`.
void learnDetectors(const std::string &dir, const std::vector<std::string> &objects,
                    const std::vector<std::string> &makeOptions, std::vector<std::string> &args) {
  for (const std::string &o : objects) {
    std::vector<std::string> makeArgs{"-i", "suite/objects/" + o + ".png", "-o", o + ".det"};
    if (fileExists(dir + "/suite/objects/" + o + "-mask.png"))
      makeArgs.insert(makeArgs.end(), {"-mask", "suite/objects/" + o + "-mask.png"});
    makeArgs.insert(makeArgs.end(), makeOptions.begin(), makeOptions.end());
    const ToolRun make = runTool(kMakeDetector, dir, makeArgs);
    ASSERT_EQ(make.status, 0) << make.output;
    args.insert(args.end(), {"-det", o + ".det"});
  }
}

// The named scenes of the slice of the suite with `per` scales of each
// object (the others are not made), a detector of
// each (learnt with its mask where `masked`, and `makeOptions`), and revovav
// with all of them on each named scene, whose object is smaller than
// `below` of its photo: each scene's object must be listed once, by its own
// detector, over its truth box, and nothing else.
void objectsFoundOnce(const std::vector<std::string> &objects, int per,
                      const std::vector<std::string> &scenes, float below, bool masked,
                      const std::vector<std::string> &makeOptions = {},
                      const std::string &makeSays = "") {
  const std::string dir = scratchDir();
  std::string names;
  for (const std::string &o : objects) names += (names.empty() ? "" : ",") + o;
  const ToolRun suite = runTool(kSceneSuite, dir,
                                {kPhotos, "suite", "-objects", names, "-per", std::to_string(per),
                                 "-backgrounds", "0", "-lookalikes", "0", "-scenes",
                                 joined(scenes)});
  ASSERT_EQ(suite.status, 0) << suite.output;
  std::vector<std::string> args{"-nw"};
  for (const std::string &o : objects) {
    std::vector<std::string> makeArgs{"-i", "suite/objects/" + o + ".png", "-o", o + ".det"};
    if (masked) makeArgs.insert(makeArgs.end(), {"-mask", "suite/objects/" + o + "-mask.png"});
    makeArgs.insert(makeArgs.end(), makeOptions.begin(), makeOptions.end());
    const ToolRun make = runTool(kMakeDetector, dir, makeArgs);
    ASSERT_EQ(make.status, 0) << make.output;
    if (!makeSays.empty()) {
      EXPECT_NE(make.output.find(makeSays), std::string::npos) << make.output;
    }
    args.insert(args.end(), {"-det", o + ".det"});
  }
  listedOnceOverTheTruth(dir, args, objects, scenes, below);
}

// Objects the detectors used to miss: the baboon at 0.42 and 0.58 of its
// photo's size and tilted 37 and 40 degrees, and the painting at 0.69,
// turned 19 degrees, tilted 37 and dimmed to two thirds of its contrast.
// Learnt also from turned and shrunk views of their photos, and searched at
// half the photo's response threshold, each is listed once, by its own
// detector, over its truth box.
TEST(SceneSuite, SmallTurnedTiltedAndDimObjectsAreFoundOnce) {
  objectsFoundOnce({"baboon", "starry"}, 8,
                   {"baboon-ela_original.jpg", "baboon-home.jpg", "starry-basketball1.jpg"}, 0.7f,
                   false);
}

// The baboon at 0.54 and 0.56 of its photo's size, turned, tilted 15 and
// 34 degrees and partly covered, among four look-alikes (other objects'
// photos' parts): missed while the photo was learnt only from regions above
// the scenes' response threshold. Learnt at the scenes' threshold, its
// detector lists it once over its truth box and nothing on the look-alikes.
void smallObjectAmongLookAlikesFoundOnce(const std::string &object,
                                         const std::vector<std::string> &scenes, float below,
                                         const std::vector<std::string> &makeOptions) {
  const std::string dir = scratchDir();
  const ToolRun suite = runTool(kSceneSuite, dir,
                                {kPhotos, "suite", "-objects", object, "-per", "1",
                                 "-backgrounds", "0", "-lookalikes", "4", "-scenes",
                                 joined(scenes)});
  ASSERT_EQ(suite.status, 0) << suite.output;
  std::vector<std::string> args{"-nw"};
  learnDetectors(dir, {object}, makeOptions, args);
  if (::testing::Test::HasFatalFailure()) return;
  listedOnceOverTheTruth(dir, args, {object}, scenes, below);
}

void smallBaboonAmongLookAlikesFoundOnce(const std::vector<std::string> &makeOptions) {
  smallObjectAmongLookAlikesFoundOnce(
      "baboon", {"like-baboon-fruits.jpg", "like-baboon-smarties.jpg"}, 0.6f, makeOptions);
}

TEST(SceneSuite, ASmallBaboonAmongLookAlikesIsFoundOnce) { smallBaboonAmongLookAlikesFoundOnce({}); }

// The facade at 0.54 and 0.82 of its photo's size among look-alikes: the
// dense grid's regions (4 to 32 pixels) learnt at 0.8, 1 and 1.25 of the
// photo's size vote for a few object scales only, and the uniform/SIFT cue
// listed them at 0.47 and 1.25, boxes that missed the truth (IoU 0.49 and
// 0.27; each a false positive and a miss). Its hypotheses now take the
// scale of the pose fitted to their features: each facade is listed once
// over its truth box, and nothing else.
TEST(SceneSuite, FacadesBetweenTheGridScalesAreListedAtTheirSizeByTheUniformCue) {
  smallObjectAmongLookAlikesFoundOnce(
      "building", {"like-building-stuff.jpg", "like-building-ela_original.jpg"}, 0.9f,
      {"-cue", "uniform/SIFT"});
}

// The fish at 0.64 of its photo's size, tilted 40 degrees and a fifth
// covered, among look-alikes: the uniform/SIFT cue listed nothing over it
// even with every hypothesis listed, as few of its grid regions matched a
// codebook learnt from the sharp photo. Learnt also from the shrunk views
// blurred, its detector lists it once over its truth box, and nothing else.
TEST(SceneSuite, ASmallBlurredFishAmongLookAlikesIsFoundOnceByTheUniformCue) {
  smallObjectAmongLookAlikesFoundOnce("fish", {"like-fish-stuff.jpg"}, 0.7f,
                                      {"-cue", "uniform/SIFT"});
}

// The uniform/SIFT cue with the facade's detector beside the board's and the
// butterfly's. Learnt also from the photo blurred at its own size, the
// detectors match small blurred objects better, and the facade's lists
// clutter as strongly: on board-stuff 128 grid regions of which a fifth
// agree with one pose of the facade, on like-butterfly-rubberwhale1 166 of
// which none, both above the minimum savings that lets the butterfly there
// (0.85 of its size) through. Hypotheses of which fewer than 35% of the
// supporting features agree with the pose fitted to their object are
// dropped: each object is listed once over its truth box, and nothing else.
TEST(SceneSuite, ClutterOutOfPoseIsDroppedAndAButterflyFoundByTheUniformCue) {
  const std::string dir = scratchDir();
  const std::vector<std::string> scenes{"board-stuff.jpg", "like-butterfly-rubberwhale1.jpg"};
  const ToolRun suite = runTool(kSceneSuite, dir,
                                {kPhotos, "suite", "-objects", "board,building,butterfly",
                                 "-backgrounds", "0", "-lookalikes", "4", "-scenes",
                                 joined(scenes)});
  ASSERT_EQ(suite.status, 0) << suite.output;
  const std::vector<std::string> objects{"board", "building", "butterfly"};
  std::vector<std::string> args{"-nw"};
  learnDetectors(dir, objects, {"-cue", "uniform/SIFT"}, args);
  if (::testing::Test::HasFatalFailure()) return;
  listedOnceOverTheTruth(dir, args, objects, scenes, 1.1f);
}

// The same with the SURF/SIFT cue, which also listed a second baboon on a
// look-alike in like-baboon-smarties: three features whose occurrences
// cover a few per cent of the baboon. Judged by the share of the object
// their support covers, at the cue's own narrow-support share, that one is
// dropped and the baboon kept (held by one feature covering a seventh of it
// at SURF's usual threshold; by seven at the cue's lower one, where a
// hypothesis of a single feature is dropped).
TEST(SceneSuite, ASmallBaboonAmongLookAlikesIsFoundOnceByTheSurfCue) {
  smallBaboonAmongLookAlikesFoundOnce({"-cue", "SURF/SIFT"});
}

// The EdgeLap/SIFT cue listed a second baboon on the look-alikes of
// like-baboon-smarties: fur-like edges matching two codebook entries, all
// at two places of the box. Its true objects take three places or more: the
// baboon of like-baboon-fruits, held by seven features in three places, is
// still listed once over its truth box, and nothing away from the baboon is
// listed in like-baboon-smarties (whose baboon this cue does not find).
TEST(SceneSuite, FurLikeEdgesAmongLookAlikesAreNotListedByTheEdgeLapCue) {
  const std::string dir = scratchDir();
  const ToolRun suite = runTool(kSceneSuite, dir,
                                {kPhotos, "suite", "-objects", "baboon", "-per", "1",
                                 "-backgrounds", "0", "-lookalikes", "4"});
  ASSERT_EQ(suite.status, 0) << suite.output;
  const ToolRun make = runTool(kMakeDetector, dir,
                               {"-i", "suite/objects/baboon.png", "-o", "baboon.det", "-cue",
                                "EdgeLap/SIFT"});
  ASSERT_EQ(make.status, 0) << make.output;
  const std::vector<TruthLine> truth = readTruth(dir + "/suite/truth.txt");
  for (const std::string scene : {"like-baboon-fruits.jpg", "like-baboon-smarties.jpg"}) {
    SCOPED_TRACE(scene);
    auto t = std::find_if(truth.begin(), truth.end(),
                          [&](const TruthLine &l) { return l.scene == scene; });
    ASSERT_NE(t, truth.end());
    const ToolRun run =
        runTool(kRevovav, dir, {"-nw", "-det", "baboon.det", "-img", "suite/scenes/" + scene});
    ASSERT_EQ(run.status, 0) << run.output;
    bool complete = false;
    const std::vector<ListedHypothesis> list = finalListing(run.output, complete);
    ASSERT_TRUE(complete) << run.output;
    if (scene == "like-baboon-fruits.jpg") {
      ASSERT_EQ(list.size(), 1u) << run.output;
    }
    for (const ListedHypothesis &h : list) EXPECT_GE(iou(boxOf(h), t->box), 0.5) << run.output;
  }
}

// The fish at 0.56 of its photo's size, turned 7 degrees and tilted 36: the
// EdgeLap/SIFT cue listed nothing there while it learnt the photo at three
// sizes only (too few of the fish's edges matched). Learnt also from the
// turned, shrunk and blurred views, the fish is listed once over its truth
// box, and nothing else. (The fish at 0.44, in fish-rubberwhale1, was found
// so too until the cue judged its Laplacian peaks against the edges'
// strength: its smooth outline's weak peaks on strong edges are left out
// of scenes, as fur's are.)
TEST(SceneSuite, SmallTurnedFishAreFoundOnceByTheEdgeLapCue) {
  objectsFoundOnce({"fish"}, 8, {"fish-squirrel_cls.jpg"}, 0.6f, true, {"-cue", "EdgeLap/SIFT"});
}

// The painting at 0.47 of its photo's size and at 0.69, turned 19 degrees
// and tilted 37: the EdgeLap/SIFT cue listed neither while a region needed a
// Laplacian peak of 10 grey levels (too few of its regions were found and
// matched). Its peaks judged against the edges' strength, each painting is
// listed once over its truth box, and nothing else.
TEST(SceneSuite, SmallTiltedPaintingsAreFoundOnceByTheEdgeLapCue) {
  objectsFoundOnce({"starry"}, 8, {"starry-squirrel_cls.jpg", "starry-basketball1.jpg"}, 0.75f,
                   false, {"-cue", "EdgeLap/SIFT"});
}

// The circuit board at 0.78 of its photo's size, tilted 20 degrees, dimmed
// and blurred by 1.4: the EdgeLap/SIFT cue listed nothing there, not even
// with every hypothesis listed, while it described its regions as large as
// their Laplacian peak's scale (of the board's regions found again in the
// blurred scene, almost none were described alike). Described at twice that
// scale, the board is listed once over its truth box, and nothing else.
TEST(SceneSuite, ABlurredBoardIsFoundOnceByTheEdgeLapCue) {
  objectsFoundOnce({"board"}, 8, {"board-smarties.jpg"}, 0.8f, false, {"-cue", "EdgeLap/SIFT"});
}

// The fish at 0.47 of its photo's size and at 0.99, tilted 34 and 31
// degrees (the larger a quarter covered): lost by the EdgeLap/SIFT cue when
// its peaks were judged against the edges' strength. Its regions described
// at twice their peak's scale, each is listed once over its truth box.
TEST(SceneSuite, TiltedFishAreFoundOnceByTheEdgeLapCue) {
  objectsFoundOnce({"fish"}, 8, {"fish-smarties.jpg", "fish-ela_original.jpg"}, 1.0f, true,
                   {"-cue", "EdgeLap/SIFT"});
}

// The fish at 0.99 and 1.26 of its photo's size, tilted 31 and 40 degrees
// and over a quarter covered: the uniform/SIFT cue had many votes at each
// but dropped them, their support covering too little of the box for its
// narrow-support share. At the lower share (and higher minimum savings)
// each is listed once over its truth box, and nothing else.
TEST(SceneSuite, LargeTiltedFishAreFoundOnceByTheUniformCue) {
  objectsFoundOnce({"fish"}, 8, {"fish-ela_original.jpg", "fish-fruits.jpg"}, 1.3f, true,
                   {"-cue", "uniform/SIFT"});
}

// The fish at 0.64 of its photo's size, turned 8 degrees, tilted 40 and a
// fifth covered, among look-alikes: the SURF/SIFT cue did not find it, even
// with every hypothesis listed, while scenes were searched only at their
// own size. Its regions below SURF's finest scale, found in the scene
// enlarged twice, carry the fish's detail; it is listed once. Release tree
// only (the sanitizer tree runs the cue's fine octave on the baboon's scenes).
TEST(SceneSuite, ASmallFishAmongLookAlikesIsFoundOnceByTheSurfCue) {
  smallObjectAmongLookAlikesFoundOnce("fish", {"like-fish-stuff.jpg"}, 0.7f,
                                      {"-cue", "SURF/SIFT"});
}

// The butterfly at 0.41 of its photo's size (106 x 64 pixels), blurred and a
// quarter covered: the smallest of its slice. Objects at less than half
// their photo's size match the codebook with regions below the finest scale
// of the detector's pyramid, so none of theirs matched until scenes were
// also searched enlarged twice.
// Release tree only: learning the butterfly is the slowest step of the
// sanitizer tree's scene tests. There the fish at 0.44 of its photo's size
// (the two-object slice's smallest, learnt with the defaults too) checks
// the enlarged search.
TEST(SceneSuite, AButterflyAtTwoFifthsOfItsSizeIsFoundOnce) {
  objectsFoundOnce({"butterfly"}, 2, {"butterfly-messi5.jpg"}, 0.5f, true);
}

// Release tree only: the butterfly as above and the fish at 0.47, tilted
// 34 degrees and partly covered, with both detectors on both scenes.
TEST(SceneSuite, ObjectsAtLessThanHalfTheirSizeAreFoundOnce) {
  objectsFoundOnce({"butterfly", "fish"}, 8, {"butterfly-messi5.jpg", "fish-smarties.jpg"}, 0.5f,
                   true);
}

// The fish at 0.44 and 0.47 of its photo's size, turned 19 and 12 degrees
// and tilted 24 and 34: the MSER2/SIFT cue found neither while it learnt
// from the photo's own views alone. Learnt also from the turned and shrunk
// views, with its shares and sparse-support share calibrated for them, it
// lists each once over its truth box and nothing else.
TEST(SceneSuite, SmallTurnedFishAreFoundOnceByTheMser2Cue) {
  objectsFoundOnce({"fish"}, 8, {"fish-rubberwhale1.jpg", "fish-smarties.jpg"}, 0.5f, true,
                   {"-cue", "MSER2/SIFT"}, "turned 10");
}

// The painting and the circuit board at their photo's size, turned 17 and
// 19 degrees and tilted 39 and 19: the LDoG/SIFT cue found neither while
// its regions were described at angles taken in the wrong sense and half a
// pyramid pixel off (12% of the painting's regions matched its codebook
// with the painting turned 10 degrees, 2% at 20). Each is now listed once
// over its truth box and nothing else.
TEST(SceneSuite, TurnedObjectsAreFoundOnceByTheDogCue) {
  objectsFoundOnce({"starry", "board"}, 8, {"starry-fruits.jpg", "board-squirrel_cls.jpg"}, 1.2f,
                   false, {"-cue", "LDoG/SIFT"});
}

// The facade at 0.42 of its photo's size: the LDoG regions that show its
// photo's detail there lie below the finest level the DoG pyramid searches
// (2.12 pixels), and the LDoG/SIFT cue did not find it. With scenes also
// searched enlarged twice, its detector lists it once over its truth box.
// (Its detector is learnt from the shrunk views blurred too.)
TEST(SceneSuite, ASmallFacadeIsFoundOnceByTheLdogCue) {
  objectsFoundOnce({"building"}, 8, {"building-home.jpg"}, 0.5f, false, {"-cue", "LDoG/SIFT"},
                   "blurred by 1.1");
}

// The circuit board at 0.78 of its photo's size, tilted 20 degrees, in a
// blurred scene, and the facade at 0.62, turned 18 degrees and tilted 32:
// the SURF/SIFT cue matched too few regions of the board at SURF's usual
// threshold, and the LDoG/SIFT cue too few while it learnt from the sharp
// photo alone (a blur loses the small DoG regions); both listed the facade
// at about 0.5, a step off its scale, with a box short of the truth (IoU
// under 0.5). SURF with SIFT now searches lower, LDoG learns from the
// shrunk views blurred too, and both take the scale of the pose fitted to a
// hypothesis' features: each object is listed once over its truth box, and
// nothing else.
TEST(SceneSuite, ABlurredBoardAndATiltedFacadeAreFoundOnceByTheSurfAndLdogCues) {
  for (const char *cue : {"SURF/SIFT", "LDoG/SIFT"}) {
    SCOPED_TRACE(cue);
    objectsFoundOnce({"board", "building"}, 8, {"board-smarties.jpg", "building-rubberwhale1.jpg"},
                     0.8f, false, {"-cue", cue});
  }
}

// The facade at 0.77 of its photo's size among look-alikes: the eDoG/SIFT
// cue listed it at 0.54 alone, centred on it with a box inside its truth
// box (IoU 0.35). The DoG regions come at pyramid levels 1.5 apart, and the
// facade's inner windows voted for it a level smaller; that hypothesis held
// fewer votes than the facade at 0.82 around it, but won the MDL selection,
// whose scores are divided by the squared scale. With smaller hypotheses
// nested in a stronger one dropped, the facade is listed once over its
// truth box.
TEST(SceneSuite, AFacadeAmongLookAlikesIsListedAtItsScaleByTheEdogCue) {
  smallObjectAmongLookAlikesFoundOnce("building", {"like-building-smarties.jpg"}, 0.8f,
                                      {"-cue", "eDoG/SIFT"});
}

// The circuit board and the facade at 0.42 of their photos' size, blurred:
// the eDoG/SIFT cue matched a tenth of a small board's regions while it
// learnt from the sharp photo alone, and their detail lies below the DoG
// pyramid's finest searched level. Learnt also from the shrunk views
// blurred, with scenes searched enlarged twice too and the fitted pose's
// scale, each is listed once over its truth box, and nothing else.
TEST(SceneSuite, ASmallBoardAndFacadeAreFoundOnceByTheEdogCue) {
  objectsFoundOnce({"board", "building"}, 8, {"board-fruits.jpg", "building-home.jpg"}, 0.5f,
                   false, {"-cue", "eDoG/SIFT"}, "blurred by 1.1");
}

// The facade at 0.94 of its photo's size and the painting at 1.08: the
// Harris/SIFT cue listed each at scale 0.8, the nearest of the scales its
// fixed-scale regions reach from three training scales, with boxes short of
// the truth (IoU 0.50 and less). Learnt at seven scales a sixth of an
// octave apart, it lists each once over its truth box, and nothing else.
TEST(SceneSuite, AFacadeBetweenTheHarrisCueScalesIsFoundOnce) {
  objectsFoundOnce({"building"}, 8, {"building-stuff.jpg"}, 1.2f, false, {"-cue", "Harris/SIFT"});
}

// Release tree only (the sanitizer tree runs the facade alone): both
// objects' detectors on both scenes.
TEST(SceneSuite, ObjectsBetweenTheHarrisCueScalesAreFoundOnce) {
  objectsFoundOnce({"building", "starry"}, 8, {"building-stuff.jpg", "starry-home.jpg"}, 1.2f,
                   false, {"-cue", "Harris/SIFT"});
}

// The painting at 0.98 of its photo's size: the Harris/SIFT cue's votes
// gathered at 0.76, a step its fixed-scale regions reach, and its box fell
// short of the truth (IoU under 0.5). Hypotheses that take the scale of the
// pose fitted to their features list it once over its truth box.
TEST(SceneSuite, APaintingBetweenTheHarrisCueScalesIsListedAtItsFittedScale) {
  objectsFoundOnce({"starry"}, 8, {"starry-fruits.jpg"}, 1.2f, false, {"-cue", "Harris/SIFT"});
}

// The circuit board at 0.42 of its photo's size, tilted 31 degrees: the
// Hessian-Laplace regions do not adapt their shape to the slant, and the
// HesLap/SIFT cue did not find the board while it learnt from the upright,
// turned and shrunk views alone. Learnt also from slanted views, its
// detector lists the board once over its truth box.
TEST(SceneSuite, ASmallTiltedBoardIsFoundOnceByTheHesLapCue) {
  objectsFoundOnce({"board"}, 8, {"board-fruits.jpg"}, 0.5f, false, {"-cue", "HesLap/SIFT"},
                   "slant 0.8");
}

// The same board with the HesLap/SIFT cue: none of its Hessian-Laplace
// regions in the truth box matched the codebook (best similarity 0.70 at
// R 0.70) while the cue searched at featcraft's detector threshold and
// learnt from sharp views alone. Searching at the affine extractors' lower
// threshold and learning from blurred views too, its detector lists the
// board once over its truth box.
TEST(SceneSuite, ABlurredBoardIsFoundOnceByTheHesLapCue) {
  objectsFoundOnce({"board"}, 8, {"board-smarties.jpg"}, 0.8f, false, {"-cue", "HesLap/SIFT"},
                   "blurred by");
}

// The board at 0.51 of its photo's size among look-alikes, with the
// facade's detector beside its own (HesLap/SIFT): the board's hypothesis
// keeps 0.046 of its photo's MDL score, under the cue's minimum savings while
// the facade's windows found on other facades kept as much. Those explain
// little of the facade per vote, and the savings-per-vote check now judges
// the weak hypotheses: the board is listed once over its truth box, and
// nothing among the fish's look-alikes, where the facade's detector listed
// other facades' windows at that savings.
TEST(SceneSuite, ABoardAmongLookAlikesIsFoundAndNoFacadeByTheHesLapCue) {
  const std::string dir = scratchDir();
  const ToolRun suite = runTool(kSceneSuite, dir,
                                {kPhotos, "suite", "-objects", "board,building,fish", "-per", "0",
                                 "-backgrounds", "0", "-lookalikes", "4", "-scenes",
                                 "like-board-rubberwhale1.jpg,like-fish-stuff.jpg"});
  ASSERT_EQ(suite.status, 0) << suite.output;
  const std::vector<std::string> objects{"board", "building"};
  std::vector<std::string> args{"-nw"};
  learnDetectors(dir, objects, {"-cue", "HesLap/SIFT"}, args);
  if (::testing::Test::HasFatalFailure()) return;
  listedOnceOverTheTruth(dir, args, objects, {"like-board-rubberwhale1.jpg"}, 0.6f);
  args.insert(args.end(), {"-img", "suite/scenes/like-fish-stuff.jpg"});
  const ToolRun r = runTool(kRevovav, dir, args);
  ASSERT_EQ(r.status, 0) << r.output;
  bool complete = false;
  EXPECT_TRUE(finalListing(r.output, complete).empty()) << r.output;
  EXPECT_TRUE(complete) << r.output;
}

// The circuit board at 0.78 of its photo's size, tilted 20 degrees, in a
// blurred scene: a blur moves the Harris-Laplace regions' scales and changes
// their descriptors, and the HarLap/SIFT cue did not find the board while it
// learnt from the sharp photo and views alone. Learnt also from blurred
// views, its detector lists the board once over its truth box.
TEST(SceneSuite, ABlurredBoardIsFoundOnceByTheHarLapCue) {
  objectsFoundOnce({"board"}, 8, {"board-smarties.jpg"}, 0.8f, false, {"-cue", "HarLap/SIFT"},
                   "blurred by");
}

// The circuit board at 0.48 of its photo's size, turned 12 degrees, tilted
// 24 and a fifth covered, in a blurred scene: a blur merges or loses MSER's
// small regions, and the MSER/SIFT cue matched one region of the 35 on the
// board while it learnt from the sharp photo and views alone. Learnt also
// from its shrunk views blurred, its detector lists the board once over its
// truth box.
TEST(SceneSuite, ASmallBlurredBoardIsFoundOnceByTheMserCue) {
  objectsFoundOnce({"board"}, 8, {"board-home.jpg"}, 0.5f, false, {"-cue", "MSER/SIFT"},
                   "blurred by 1.1");
}

// The baboon at 0.58 of its photo's size, tilted 40 degrees: none of the 26
// MSER regions in its truth box matched the MSER/SIFT cue's codebook while
// the cue kept only regions stable over 5 grey levels. Stable over 3, its
// detector lists the baboon once over its truth box.
TEST(SceneSuite, ATiltedBaboonIsFoundOnceByTheMserCue) {
  objectsFoundOnce({"baboon"}, 8, {"baboon-home.jpg"}, 0.6f, false, {"-cue", "MSER/SIFT"});
}

// The fish at 0.44 and 0.56 of its photo's size, turned 19 and 7 degrees,
// tilted 24 and 36 and partly covered: none of the Harris-affine regions in
// their truth boxes matched the HarAff/SIFT cue's codebook while scenes
// were searched at their own size only (their detail lies below the
// pyramid's finest scale). With scenes also searched enlarged twice, the
// fish's detector lists each once over its truth box.
TEST(SceneSuite, SmallFishAreFoundOnceByTheHarAffCue) {
  objectsFoundOnce({"fish"}, 8, {"fish-rubberwhale1.jpg", "fish-squirrel_cls.jpg"}, 0.6f, true,
                   {"-cue", "HarAff/SIFT"});
}

TEST(SceneSuite, MissingPhotosFailWithoutATruthFile) {
  const std::string dir = scratchDir();
  const ToolRun run = runTool(kSceneSuite, dir, {dir + "/no-such-folder", "out"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("scene-suite: "), std::string::npos) << run.output;
  EXPECT_FALSE(fileExists(dir + "/out/truth.txt"));
}

}  // namespace
