#ifndef TESTS_ZERUDIV_RUN_TOOL_H
#define TESTS_ZERUDIV_RUN_TOOL_H

#include <string>
#include <vector>

#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

// Runs zerudiv with the arguments inside the directory dir.
ToolRun runZerudiv(const std::string &dir, const std::vector<std::string> &args);



// Ellipse region file: header and lines "x y a b c".
struct EllipseRegion {
  double x, y, a, b, c;
  // sqrt of the product of the semi-axes, which is cornerScale for the
  // region files of zerudiv.
  double radius() const;
};
struct EllipseFile {
  bool ok = false;  // "1.0", a count and as many well-formed lines
  std::string version;
  long count = -1;
  std::vector<EllipseRegion> regions;
};
EllipseFile readEllipseFile(const std::string &path);

#endif
