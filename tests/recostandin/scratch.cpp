/*
 * Helpers for tests: scratchDir gives each test its own empty directory under the test temporary
 * directory, named from the suite and test names, and writeFile writes text to a file there and
 * returns its path.
 */
#include "scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

std::string scratchDir() {
  const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char &c : name)
    if (c == '/') c = '_';
  const std::string dir = ::testing::TempDir() + "recostandin_" + name;
  // Removing the directory first means each call returns an empty directory, even one left by an
  // earlier run.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string writeFile(const std::string &dir, const std::string &name, const std::string &text) {
  const std::string path = dir + "/" + name;
  std::ofstream(path) << text;
  return path;
}
