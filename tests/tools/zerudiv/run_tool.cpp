#include "run_tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>

ToolRun runZerudiv(const std::string &dir, const std::vector<std::string> &args) {
  return runTool(TEST_BINARY_DIR "/tools/zerudiv/zerudiv", dir, args);
}

std::string freshDir() {
  const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char &c : name)
    if (c == '/') c = '_';
  // Inside the build tree, so that runs of different build trees never meet.
  std::string dir = TEST_BINARY_DIR "/tests/zerudiv/runs/" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

double EllipseRegion::radius() const { return std::pow(a * c - b * b, -0.25); }

EllipseFile readEllipseFile(const std::string &path) {
  EllipseFile f;
  std::ifstream in(path);
  in.imbue(std::locale::classic());
  std::string line;
  if (!std::getline(in, f.version) || !std::getline(in, line)) return f;
  std::istringstream countLine(line);
  if (!(countLine >> f.count)) return f;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    l.imbue(std::locale::classic());
    EllipseRegion r;
    std::string rest;
    if (!(l >> r.x >> r.y >> r.a >> r.b >> r.c) || (l >> rest)) return f;
    f.regions.push_back(r);
  }
  f.ok = f.version == "1.0" && f.count == (long)f.regions.size();
  return f;
}
