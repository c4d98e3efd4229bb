/*
 * Starts the built zerudiv through the shell in a given directory and collects its merged output
 * and exit status. It also prepares a per-test directory in the build tree and reads the ellipse
 * region files the tool writes.
 */
#include "run_tool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>

namespace {

// Wraps s in single quotes for the shell; each embedded quote closes the string, adds an escaped
// quote and reopens it, so it's becomes 'it'\''s'.
std::string quoted(const std::string &s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

}  // namespace

ToolRun runZerudiv(const std::string &dir, const std::vector<std::string> &args) {
  std::string command = "cd " + quoted(dir) + " && " + quoted(TEST_BINARY_DIR "/tools/zerudiv/zerudiv");
  for (const std::string &a : args) command += " " + quoted(a);
  // Merges the error stream into the captured text, so messages on either stream land in
  // run.output.
  command += " 2>&1";
  ToolRun run;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  int status = pclose(pipe);
  // Only a normal exit sets the status; a failed pclose or a run ended by a signal keeps the
  // status ToolRun starts with.
  if (status != -1 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

std::string freshDir() {
  const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  // Parameterized gtest names contain '/', which would nest directories; replacing it keeps one
  // directory per test.
  for (char &c : name)
    if (c == '/') c = '_';
  // Inside the build tree, so that runs of different build trees never meet.
  std::string dir = TEST_BINARY_DIR "/tests/zerudiv/runs/" + name;
  // Removed first, so no files from an earlier run of the same test remain.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

bool fileExists(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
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
