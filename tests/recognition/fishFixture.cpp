/*
 * Builds cached test fixtures by running external tools: fish-scene pastes copies of the fish into
 * a background scene, and make-detector learns a detector from the fish and its mask. Every
 * builder returns an empty string on success or the failing tool's name and output, so callers can
 * assert equality with "". makeFishFixture keys its cache entry by scene name and options; scenes
 * other than "two" reuse the two-copy detector. finalListing parses the last hypothesis table that
 * revovav prints, and flippedDetector writes a mirrored-search copy of fish.det.
 */
#include "fishFixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/fixtureCache.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

const std::string kRevovav = TEST_BINARY_DIR "/recognition/revovav";

namespace {

// fish.png, fish-mask.png and the scene with the copies in dir.
std::string pasteFishScene(const std::string &dir, const std::string &copies) {
  const ToolRun scene = runTool(TEST_BINARY_DIR "/tests/support/fish-scene", dir,
                                {TEST_DATA_DIR "/HappyFish.png", TEST_DATA_DIR "/stuff.png", ".",
                                 copies});
  // An empty result means success; otherwise the tool's output tells what went wrong.
  return scene.status == 0 ? "" : "fish-scene: " + scene.output;
}

std::string learnFishFixture(const std::string &dir, const std::string &copies,
                             const std::vector<std::string> &options) {
  const std::string scene = pasteFishScene(dir, copies);
  if (!scene.empty()) return scene;
  std::vector<std::string> args{"-i", "fish.png", "-mask", "fish-mask.png", "-o", "fish.det",
                                "-category", "fish"};
  // Caller options go after the fixed arguments, as given.
  args.insert(args.end(), options.begin(), options.end());
  const ToolRun det = runTool(TEST_BINARY_DIR "/recognition/make-detector/make-detector", dir, args);
  if (det.status != 0) return "make-detector: " + det.output;
  return "";
}

}  // namespace

// These are the tools and images each fixture is built from, handed to cachedFixture with every
// fixture's key.
std::vector<std::string> fishFixtureInputs() {
  return {TEST_BINARY_DIR "/tests/support/fish-scene",
          TEST_BINARY_DIR "/recognition/make-detector/make-detector",
          TEST_DATA_DIR "/HappyFish.png", TEST_DATA_DIR "/stuff.png"};
}

std::string makeFishFixture(const std::string &dir, const std::string &copies,
                            const std::vector<std::string> &options) {
  // Options {"-step", "0.1"} with copies "two" give the key "fish-two -step 0.1", so each option
  // set gets its own cache entry.
  std::string key = "fish-" + copies;
  for (const std::string &o : options) key += " " + o;
  return cachedFixture(dir, key, fishFixtureInputs(), [&](const std::string &into) {
    if (copies == "two") return learnFishFixture(into, copies, options);
    // make-detector reads the fish and its mask, never the scene: the
    // detector of the scene with two copies (mostly made already), beside
    // this scene.
    const std::string two = makeFishFixture(into, "two", options);
    // The two-copy fixture is made first and the scene pasted afterwards, so the scene left in the
    // directory is this one's, beside the detector learnt for two copies.
    return two.empty() ? pasteFishScene(into, copies) : two;
  });
}

std::string makePatchFixture(const std::string &dir) {
  // The key differs from the plain "fish-two" entry, so the patch detector is cached separately.
  return cachedFixture(dir, "fish-two patch", fishFixtureInputs(), [](const std::string &into) {
    const std::string fixture = makeFishFixture(into, "two");
    if (!fixture.empty()) return fixture;
    const ToolRun learn =
        runTool(TEST_BINARY_DIR "/recognition/make-detector/make-detector", into,
                {"-i", "fish.png", "-mask", "fish-mask.png", "-o", "patch.det", "-cue",
                 "HesLap/Patch"});
    // The learning output is saved even when make-detector fails, so it can be inspected
    // afterwards.
    writeFile(into, "patch-learning.txt", learn.output);
    return learn.status == 0 ? std::string() : "make-detector: " + learn.output;
  });
}

std::string flippedDetector(const std::string &dir) {
  std::ifstream in(dir + "/fish.det");
  std::ofstream out(dir + "/fish-flipped.det");
  std::string line;
  while (std::getline(in, line)) out << (line == "flipped=0" ? "flipped=1" : line) << "\n";
  return dir + "/fish-flipped.det";
}

std::vector<ListedHypothesis> finalListing(const std::string &text, bool &ok) {
  ok = false;
  const std::string header = "=======================================\nFinal Hypotheses:\n";
  // rfind picks the last table when the output holds several.
  const std::string::size_type start = text.rfind(header);
  if (start == std::string::npos) return {};
  std::istringstream lines(text.substr(start + header.size()));
  std::vector<ListedHypothesis> list;
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "=======================================") {
      ok = true;
      return list;
    }
    ListedHypothesis h;
    int number = 0;
    const std::string::size_type det = line.find(" det=");
    // A line "  1. (160,130) s=0.8 box=(100,90,120x80) det=0 flipped" gives x 160, y 130, scale
    // 0.8 and the box; a line that does not match all eight fields or lacks " det=" discards the
    // whole listing.
    if (std::sscanf(line.c_str(), " %d. (%d,%d) s=%f box=(%d,%d,%dx%d)", &number, &h.x, &h.y,
                    &h.scale, &h.left, &h.top, &h.width, &h.height) != 8 ||
        det == std::string::npos)
      return {};
    // Skips the five characters of " det=" to read the detector number.
    h.detector = std::atoi(line.c_str() + det + 5);
    h.flipped = line.find(" flipped") != std::string::npos;
    list.push_back(h);
  }
  // Output ending before the closing rule returns what was parsed, with ok still false.
  return list;
}
