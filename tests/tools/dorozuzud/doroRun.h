#ifndef TESTS_DOROZUZUD_DORORUN_H
#define TESTS_DOROZUZUD_DORORUN_H

// Runs of the dorozuzud and zerudiv binaries for the end-to-end tests.

#include <string>
#include <vector>

#include "tests/support/featureFileCheck.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

ToolRun runDorozuzud(const std::string &dir, const std::vector<std::string> &args);
ToolRun runZerudiv(const std::string &dir, const std::vector<std::string> &args);


#endif
