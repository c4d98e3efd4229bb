#include "doroRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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

FeatureFile readFeatureFile(const std::string &path, int fixedFields) {
  FeatureFile f;
  std::ifstream in(path);
  std::string line;
  if (!in) {
    f.problem = "cannot open " + path;
    return f;
  }
  if (!std::getline(in, line) || !(std::istringstream(line) >> f.length) ||
      !std::getline(in, line) || !(std::istringstream(line) >> f.count)) {
    f.problem = "bad head";
    return f;
  }
  const size_t fields = (size_t)(fixedFields + (f.length > 1 ? f.length : 0));
  while (std::getline(in, line)) {
    std::istringstream tokens(line);
    std::string token;
    std::vector<double> values;
    while (tokens >> token) {
      char *end = nullptr;
      const double v = std::strtod(token.c_str(), &end);
      if (end == token.c_str() || *end != '\0' || !std::isfinite(v)) {
        f.problem = "not a finite number: " + token;
        return f;
      }
      values.push_back(v);
    }
    if (values.size() != fields) {
      f.problem = "record " + std::to_string(f.records.size()) + " has " +
                  std::to_string(values.size()) + " numbers instead of " + std::to_string(fields);
      return f;
    }
    f.records.push_back(values);
  }
  if ((long)f.records.size() != f.count) {
    f.problem = "count " + std::to_string(f.count) + " but " + std::to_string(f.records.size()) +
                " records";
    return f;
  }
  f.ok = true;
  return f;
}
