/*
 * Makes the scene-suite fixture through the build-tree cache: the tool binaries and every scene
 * photo form the cache inputs, and on a miss the builder generates the suite and then learns the
 * board and building detectors in its directory.
 */
#include "suiteFixture.h"

#include <algorithm>
#include <filesystem>
#include <future>
#include <vector>

#include "tests/support/fixtureCache.h"
#include "tests/support/runTool.h"

const std::string kSceneSuite = TEST_BINARY_DIR "/bench/recognition/scene-suite";
const std::string kMakeDetector = TEST_BINARY_DIR "/recognition/make-detector/make-detector";
const std::string kPhotos = TEST_DATA_DIR "/scenes";

std::string makeSuiteFixture(const std::string &dir) {
  std::vector<std::string> inputs{kSceneSuite, kMakeDetector};
  for (const auto &e : std::filesystem::recursive_directory_iterator(kPhotos))
    inputs.push_back(e.path().string());
  // Sorting keeps the input list independent of the order in which the directory is iterated.
  std::sort(inputs.begin(), inputs.end());
  return cachedFixture(dir, "suite board,building", inputs, [](const std::string &into) {
    const ToolRun suite = runTool(kSceneSuite, into,
                                  {kPhotos, "suite", "-objects", "board,building", "-per", "2",
                                   "-backgrounds", "0", "-lookalikes", "2"});
    // Any non-empty string returned by the builder is the failure message; the empty string means
    // success.
    if (suite.status != 0) return "scene-suite: " + suite.output;
    // The two detectors are learnt side by side.
    auto learn = [into](const std::string &o) {
      return runTool(kMakeDetector, into, {"-i", "suite/objects/" + o + ".png", "-o", o + ".det"});
    };
    // The board detector is learnt on its own thread while the building detector is learnt on this
    // one; get() waits for the board run to finish.
    std::future<ToolRun> board = std::async(std::launch::async, learn, "board");
    const ToolRun building = learn("building");
    for (const ToolRun &make : {board.get(), building})
      if (make.status != 0) return "make-detector: " + make.output;
    return std::string();
  });
}
