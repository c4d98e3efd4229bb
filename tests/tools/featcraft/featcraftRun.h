#ifndef TESTS_FEATCRAFT_FEATCRAFTRUN_H
#define TESTS_FEATCRAFT_FEATCRAFTRUN_H

#include <string>
#include <vector>

#include "tests/support/featureFileCheck.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

// Runs featcraft with the arguments inside the directory dir.
ToolRun runFeatcraft(const std::string &dir, const std::vector<std::string> &args);

// Tests run in scratchDirWithPhoto(): a copy of a small picture of the test
// data as a.png (by default the 259 x 194 colour HappyFish.png;
// fish_128x96.png is a grey crop of it for the long tables).

// The names of the files in dir, sorted.
std::vector<std::string> filesIn(const std::string &dir);

#endif
