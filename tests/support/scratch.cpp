#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Removes the directories this process made when it ends.
struct ScratchCleanup {
  std::vector<std::string> dirs;
  ~ScratchCleanup() {
    for (const std::string &d : dirs) std::filesystem::remove_all(d);
  }
};
ScratchCleanup cleanup;

}  // namespace

std::string scratchDir() {
  const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char &c : name)
    if (c == '/') c = '_';
  // Inside the build tree and per process, so that the Release and the
  // sanitizer tree can run the same test at the same time.
  const std::string dir = std::string(TEST_BINARY_DIR "/scratch/recostandin_") + name + "_" +
                          std::to_string((long)getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  cleanup.dirs.push_back(dir);
  return dir;
}

std::string writeFile(const std::string &dir, const std::string &name, const std::string &text) {
  const std::string path = dir + "/" + name;
  std::ofstream(path) << text;
  return path;
}
