#include "featcraftRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

ToolRun runFeatcraft(const std::string &dir, const std::vector<std::string> &args) {
  return runTool(TEST_BINARY_DIR "/tools/featcraft/featcraft", dir, args);
}

std::string freshDirWithPhoto(const char *picture) {
  const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char &c : name)
    if (c == '/') c = '_';
  std::string dir = ::testing::TempDir() + "featcraft_" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(std::string(TEST_DATA_DIR "/") + picture, dir + "/a.png");
  return dir;
}

std::vector<std::string> filesIn(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
