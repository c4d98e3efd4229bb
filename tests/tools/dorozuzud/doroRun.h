#ifndef TESTS_DOROZUZUD_DORORUN_H
#define TESTS_DOROZUZUD_DORORUN_H

// Runs of the dorozuzud and zerudiv binaries for the end-to-end tests.

#include <string>
#include <vector>

#include "tests/support/featureFileCheck.h"
#include "tests/support/runTool.h"

ToolRun runDorozuzud(const std::string &dir, const std::vector<std::string> &args);
ToolRun runZerudiv(const std::string &dir, const std::vector<std::string> &args);

// A fresh empty directory for the current test (suffix tells apart several
// in one test).
std::string freshDir(const std::string &suffix = "");

#endif
