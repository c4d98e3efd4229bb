#ifndef TESTS_RECORESULTS_RESULTSSCRATCH_H
#define TESTS_RECORESULTS_RESULTSSCRATCH_H

#include <string>

// A fresh empty directory for the running test (under the build tree).
std::string freshDir();
// Writes text into dir/name and returns the path.
std::string putFile(const std::string &dir, const std::string &name, const std::string &text);
// The whole file as bytes; empty when it cannot be read.
std::string fileBytes(const std::string &path);
bool exists(const std::string &path);
// Standard output of a shell command.
std::string commandOutput(const std::string &command);

#endif
