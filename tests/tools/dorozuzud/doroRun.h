#ifndef TESTS_DOROZUZUD_DORORUN_H
#define TESTS_DOROZUZUD_DORORUN_H

// Runs of the dorozuzud and zerudiv binaries for the end-to-end tests.

#include <string>
#include <vector>

#include "tests/support/runTool.h"

ToolRun runDorozuzud(const std::string &dir, const std::vector<std::string> &args);
ToolRun runZerudiv(const std::string &dir, const std::vector<std::string> &args);

// A fresh empty directory for the current test (suffix tells apart several
// in one test).
std::string freshDir(const std::string &suffix = "");

// A feature file read strictly: the descriptor length, the count and one
// record per line with exactly fixedFields + length numbers, all finite.
struct FeatureFile {
  bool ok = false;
  std::string problem;
  int length = -1;
  long count = -1;
  std::vector<std::vector<double> > records;
};
// fixedFields: 5 for format 1 (x y a b c), 12 for format 2.
FeatureFile readFeatureFile(const std::string &path, int fixedFields);

#endif
