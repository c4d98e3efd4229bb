/*
 * Starts the dorozuzud and zerudiv binaries of the build tree in the given directory, passing the
 * arguments unchanged to runTool.
 */
#include "doroRun.h"

ToolRun runDorozuzud(const std::string &dir, const std::vector<std::string> &args) {
  return runTool(TEST_BINARY_DIR "/tools/dorozuzud/dorozuzud", dir, args);
}

ToolRun runZerudiv(const std::string &dir, const std::vector<std::string> &args) {
  return runTool(TEST_BINARY_DIR "/tools/zerudiv/zerudiv", dir, args);
}

