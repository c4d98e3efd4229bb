#ifndef TESTS_FEATCRAFT_FEATCRAFTRUN_H
#define TESTS_FEATCRAFT_FEATCRAFTRUN_H

#include <string>
#include <vector>

#include "tests/support/runTool.h"

// Runs featcraft with the arguments inside the directory dir.
ToolRun runFeatcraft(const std::string &dir, const std::vector<std::string> &args);

// A fresh empty directory for the current test, holding a copy of a small
// picture of the test data as a.png (by default the 259 x 194 colour
// HappyFish.png; fish_128x96.png is a grey crop of it for the long tables).
std::string freshDirWithPhoto(const char *picture = "HappyFish.png");

// The names of the files in dir, sorted.
std::vector<std::string> filesIn(const std::string &dir);

// A feature file read strictly: the descriptor length, the count and one
// record per line with exactly fixedFields + length numbers, all finite.
struct FeatureFile {
  bool ok = false;
  std::string problem;  // why ok is false
  int length = -1;
  long count = -1;
  std::vector<std::vector<double> > records;  // every number of every line
};
// fixedFields: 5 for format 1 (x y a b c), 12 for format 2.
FeatureFile readFeatureFile(const std::string &path, int fixedFields);

#endif
