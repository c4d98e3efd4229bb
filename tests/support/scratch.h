#ifndef TESTS_SUPPORT_SCRATCH_H
#define TESTS_SUPPORT_SCRATCH_H

#include <string>

// A fresh empty directory for the running test (the suffix tells apart
// several in one test), in the build tree and per process, so that the
// Release and the sanitizer tree can run the same test at the same time. It
// is removed when the test program ends.
std::string scratchDir(const std::string &suffix = "");
// The same holding a copy of a picture of tests/data under the name `as`.
std::string scratchDirWithPhoto(const std::string &picture = "HappyFish.png",
                                const std::string &as = "a.png", const std::string &suffix = "");
// Writes text into dir/name and returns the path.
std::string writeFile(const std::string &dir, const std::string &name, const std::string &text);
// The whole file as bytes; empty when it cannot be read.
std::string readFile(const std::string &path);

#endif
