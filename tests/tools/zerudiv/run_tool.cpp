/*
 * Runs the built zerudiv tool for tests and parses the ellipse region files it writes into records
 * the tests can check.
 */
#include "run_tool.h"

#include <cmath>
#include <fstream>
#include <locale>
#include <sstream>

ToolRun runZerudiv(const std::string &dir, const std::vector<std::string> &args) {
  return runTool(TEST_BINARY_DIR "/tools/zerudiv/zerudiv", dir, args);
}

// The determinant to the power -1/4 is the square root of the semi-axes' product: a = c = 0.16 and
// b = 0 give 0.0256^-0.25 = 2.5.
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
    // A short line, a blank line or a sixth token ends reading, and ok stays false.
    if (!(l >> r.x >> r.y >> r.a >> r.b >> r.c) || (l >> rest)) return f;
    f.regions.push_back(r);
  }
  f.ok = f.version == "1.0" && f.count == (long)f.regions.size();
  return f;
}
