/*
 * Gives each test fresh directories under the build tree. A file-scope object's destructor
 * removes, at exit, every path scratchDir handed out.
 */
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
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

std::string scratchDir(const std::string &suffix) {
  // This is only valid while a test runs, since the test info is used without a null check.
  const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  if (!suffix.empty()) name += "_" + suffix;
  for (char &c : name)
    if (!isalnum((unsigned char)c) && c != '.' && c != '-') c = '_';
  // The process id keeps concurrent runs of the same test apart; a leftover directory of that name
  // is wiped first.
  const std::string dir = std::string(TEST_BINARY_DIR "/scratch/") + name + "_" +
                          std::to_string((long)getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  cleanup.dirs.push_back(dir);
  return dir;
}

std::string scratchDirWithPhoto(const std::string &picture, const std::string &as,
                                const std::string &suffix) {
  const std::string dir = scratchDir(suffix);
  // This is the throwing form of copy_file, so a missing picture or an existing target raises an
  // exception.
  std::filesystem::copy_file(std::string(TEST_DATA_DIR "/") + picture, dir + "/" + as);
  return dir;
}

std::string writeFile(const std::string &dir, const std::string &name, const std::string &text) {
  const std::string path = dir + "/" + name;
  std::ofstream(path) << text;
  return path;
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}
