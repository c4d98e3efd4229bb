#include "doroRun.h"

#include <gtest/gtest.h>

#include <filesystem>

ToolRun runDorozuzud(const std::string &dir, const std::vector<std::string> &args) {
  return runTool(TEST_BINARY_DIR "/tools/dorozuzud/dorozuzud", dir, args);
}

ToolRun runZerudiv(const std::string &dir, const std::vector<std::string> &args) {
  return runTool(TEST_BINARY_DIR "/tools/zerudiv/zerudiv", dir, args);
}

std::string freshDir(const std::string &suffix) {
  const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name() + suffix;
  for (char &c : name)
    if (c == '/') c = '_';
  const std::string dir = ::testing::TempDir() + "dorozuzud_" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}
