#ifndef TESTS_RECORESULTS_RESULTSSCRATCH_H
#define TESTS_RECORESULTS_RESULTSSCRATCH_H

#include <string>

#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

// Standard output of a shell command.
std::string commandOutput(const std::string &command);

#endif
