#ifndef TESTS_SUPPORT_SCRATCH_H
#define TESTS_SUPPORT_SCRATCH_H

#include <string>

// A fresh empty directory for the running test.
std::string scratchDir();
// Writes text into dir/name and returns the path.
std::string writeFile(const std::string &dir, const std::string &name, const std::string &text);

#endif
