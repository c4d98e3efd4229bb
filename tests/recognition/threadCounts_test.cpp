// make-detector and revovav with one thread and with many
// (RECOGNITION_THREADS): the detector files, the listings and every result
// file of an IDL series with resampling must be the same byte for byte.
#include "fishFixture.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QRect>
#include <QStringList>
#include <cstdlib>
#include <sstream>

namespace {

const std::string kMakeDetector = TEST_BINARY_DIR "/recognition/make-detector/make-detector";

std::string threads(int n) { return "export RECOGNITION_THREADS=" + std::to_string(n); }

// The output without the timing table's figures, which differ run to run.
std::string withoutTimes(const std::string &text) {
  std::istringstream in(text);
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (line.find("s (system)") == std::string::npos) kept += line + "\n";
  return kept;
}

// Every file of a directory by name, for comparing two result folders.
std::vector<std::string> filesOf(const std::string &dir) {
  std::vector<std::string> names;
  for (const QString &name : QDir(QString::fromStdString(dir)).entryList(QDir::Files, QDir::Name))
    names.push_back(name.toStdString());
  return names;
}

TEST(ThreadCounts, MakeDetectorWritesTheSameDetector) {
  // A photo with enough features that the clustering's scans and the codebook
  // matching are shared out: a 320x240 piece of the building photo.
  const std::string dir = scratchDir();
  const QImage photo(TEST_DATA_DIR "/building_800x600.png");
  ASSERT_FALSE(photo.isNull());
  ASSERT_TRUE(photo.copy(240, 180, 320, 240).save(QString::fromStdString(dir + "/object.png")));
  for (int n : {1, 8}) {
    const std::string out = "d" + std::to_string(n);
    ASSERT_EQ(std::system(("mkdir '" + dir + "/" + out + "'").c_str()), 0);
    const ToolRun run = runTool(kMakeDetector, dir + "/" + out,
                                {"-i", "../object.png", "-o", "object.det"}, threads(n));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("clusters"), std::string::npos) << run.output;
  }
  const std::vector<std::string> one = filesOf(dir + "/d1");
  ASSERT_EQ(one.size(), 3u);
  EXPECT_EQ(filesOf(dir + "/d8"), one);
  for (const std::string &name : one)
    EXPECT_TRUE(readFile(dir + "/d1/" + name) == readFile(dir + "/d8/" + name)) << name;
}

// A resampling series of the fish scene (or of its part `crop` when not
// empty) and an empty image, with the fish detector make-detector makes with
// `options` and one more fish detector for every entry of `more` (its
// options); `bothFish`: the listing must name a second detection.
void expectSameSeriesResults(const std::vector<std::string> &options, bool bothFish,
                             const std::vector<std::vector<std::string>> &more = {},
                             const QRect &crop = QRect()) {
  const std::string dir = scratchDir();
  ASSERT_EQ(makeFishFixture(dir, "two", options), "");
  if (!crop.isNull()) {
    const QString scene = QString::fromStdString(dir + "/scene.png");
    ASSERT_TRUE(QImage(scene).copy(crop).save(scene));
  }
  std::vector<std::string> args = {"-nw", "-det", "../fish.det"};
  for (size_t i = 0; i < more.size(); i++) {
    const std::string name = "more" + std::to_string(i) + ".det";
    std::vector<std::string> made = {"-i", "fish.png", "-mask", "fish-mask.png", "-o", name};
    made.insert(made.end(), more[i].begin(), more[i].end());
    const ToolRun r = runTool(kMakeDetector, dir, made);
    ASSERT_EQ(r.status, 0) << r.output;
    args.insert(args.end(), {"-det", "../" + name});
  }
  args.insert(args.end(), {"-idl", "../list.idl", "-out", "r.idl", "-odir", "out"});
  // The image without fish: a quarter of the photo the scene is made from,
  // as much a second image of the series as the whole photo at a fourth of
  // the work.
  ASSERT_TRUE(QImage(TEST_DATA_DIR "/stuff.png")
                  .copy(0, 0, 320, 240)
                  .save(QString::fromStdString(dir + "/empty.png")));
  writeFile(dir, "list.idl", "\"scene.png\";\n\"empty.png\".\n");
  std::string listing[2];
  for (int i = 0; i < 2; i++) {
    const int n = i == 0 ? 1 : 8;
    const std::string run = dir + "/t" + std::to_string(n);
    ASSERT_EQ(std::system(("mkdir '" + run + "'").c_str()), 0);
    const ToolRun r = runTool(kRevovav, run, args, threads(n));
    ASSERT_EQ(r.status, 0) << r.output;
    listing[i] = withoutTimes(r.output);
  }
  EXPECT_EQ(listing[0], listing[1]);
  EXPECT_NE(listing[0].find("Resampling"), std::string::npos);
  EXPECT_NE(listing[0].find("   1. "), std::string::npos) << listing[0];
  if (bothFish) {
    EXPECT_NE(listing[0].find("   2. "), std::string::npos) << listing[0];
  }
  EXPECT_TRUE(readFile(dir + "/t1/r.idl") == readFile(dir + "/t8/r.idl"));
  const std::vector<std::string> one = filesOf(dir + "/t1/out");
  EXPECT_GE(one.size(), 6u);
  EXPECT_EQ(filesOf(dir + "/t8/out"), one);
  for (const std::string &name : one)
    EXPECT_TRUE(readFile(dir + "/t1/out/" + name) == readFile(dir + "/t8/out/" + name)) << name;
}

// Release tree only: the whole scene's series is among the slowest tests
// under the sanitizers, where the part of the scene around the smaller fish
// below checks the same.
TEST(ThreadCounts, RevovavSeriesWritesTheSameResults) {
  expectSameSeriesResults({"-resample"}, true);
}

TEST(ThreadCounts, RevovavSeriesOfOneFishWritesTheSameResults) {
  expectSameSeriesResults({"-resample"}, false, {}, QRect(40, 30, 250, 200));
}

// The Laplace regions' resampling makes the gradient levels as threads
// first ask for them.
TEST(ThreadCounts, RevovavLaplaceResamplingWritesTheSameResults) {
  expectSameSeriesResults({"-resample", "-cue", "HesLap/SIFT"}, false);
}

// Cues of several detectors, some on the mirror image too, are extracted
// side by side.
TEST(ThreadCounts, RevovavSeveralCuesWriteTheSameResults) {
  expectSameSeriesResults({"-resample"}, true,
                          {{"-cue", "HesLap/SIFT", "-flipped"}, {"-cue", "Harris/GLOH"}});
}

// The images of a headless series run side by side with many threads: a
// plain detector and a mirrored one over four entries (one image missing, one
// image twice) must give the listing, the result list, the text results and
// every file of one thread, each image's messages right after its
// "Processing image" line, and the same failed status for the missing image.
TEST(ThreadCounts, SeriesImagesSideBySideKeepTheListsOrder) {
  const std::string dir = scratchDir();
  ASSERT_EQ(makeFishFixture(dir, "two", {}), "");
  const ToolRun made = runTool(kMakeDetector, dir,
                               {"-i", "fish.png", "-mask", "fish-mask.png", "-o", "mirrored.det",
                                "-cue", "HesLap/SIFT", "-flipped"});
  ASSERT_EQ(made.status, 0) << made.output;
  ASSERT_EQ(std::system(("cp '" TEST_DATA_DIR "/stuff.png' '" + dir + "/empty.png'").c_str()), 0);
  const std::vector<std::string> images = {"scene.png", "missing.png", "empty.png", "scene.png"};
  writeFile(dir, "list.idl",
            "\"scene.png\";\n\"missing.png\";\n\"empty.png\";\n\"scene.png\".\n");
  const std::vector<std::string> args = {"-nw", "-v", "-det", "../fish.det", "-det",
                                         "../mirrored.det", "-idl", "../list.idl", "-out",
                                         "r.idl", "-odir", "out"};
  std::string listing[2];
  int status[2];
  for (int i = 0; i < 2; i++) {
    const int n = i == 0 ? 1 : 8;
    const std::string run = dir + "/t" + std::to_string(n);
    ASSERT_EQ(std::system(("mkdir '" + run + "'").c_str()), 0);
    const ToolRun r = runTool(kRevovav, run, args, threads(n));
    status[i] = r.status;
    listing[i] = withoutTimes(r.output);
  }
  EXPECT_NE(status[0], 0) << listing[0];  // the missing image fails the series
  EXPECT_EQ(status[1], status[0]);
  EXPECT_EQ(listing[1], listing[0]);
  // Every image's loading comes right after its own announcement.
  for (size_t k = 0; k < images.size(); k++) {
    const std::string announced =
        "Processing image " + std::to_string(k + 1) + " of " + std::to_string(images.size());
    const size_t at = listing[1].find(announced);
    ASSERT_NE(at, std::string::npos) << listing[1];
    const size_t loading = listing[1].find("Loading image '", at);
    ASSERT_NE(loading, std::string::npos);
    const std::string path = "../" + images[k] + "'";  // the list lies one folder up
    EXPECT_EQ(listing[1].compare(loading + 15, path.size(), path), 0)
        << listing[1].substr(at, 200);
  }
  EXPECT_NE(listing[0].find("   1. "), std::string::npos) << listing[0];
  EXPECT_TRUE(readFile(dir + "/t1/r.idl") == readFile(dir + "/t8/r.idl"));
  const std::vector<std::string> one = filesOf(dir + "/t1/out");
  EXPECT_GE(one.size(), 5u);
  EXPECT_EQ(filesOf(dir + "/t8/out"), one);
  for (const std::string &name : one)
    EXPECT_TRUE(readFile(dir + "/t1/out/" + name) == readFile(dir + "/t8/out/" + name)) << name;
}

}  // namespace
