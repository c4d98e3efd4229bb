/*
 * Starts the built featcraft binary inside a given directory, and lists a directory's file names
 * so tests can compare its contents.
 */
#include "featcraftRun.h"

#include <algorithm>
#include <filesystem>

ToolRun runFeatcraft(const std::string &dir, const std::vector<std::string> &args) {
  return runTool(TEST_BINARY_DIR "/tools/featcraft/featcraft", dir, args);
}

std::vector<std::string> filesIn(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // Sorted because directory_iterator yields entries in no fixed order.
  std::sort(names.begin(), names.end());
  return names;
}
