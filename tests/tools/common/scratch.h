#ifndef TESTS_HARDENING_SCRATCH_H
#define TESTS_HARDENING_SCRATCH_H

#include <map>
#include <string>
#include <vector>

#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

// The tool binary of the build tree, e.g. toolPath("zerudiv").
std::string toolPath(const std::string &tool);

void writeFile(const std::string &path, const std::string &bytes);

// Every file of the directory (not descending) with its contents.
std::map<std::string, std::string> snapshot(const std::string &dir);

// A small photo as a.png and the same regions as a format-1 file r1 and a
// format-2 file r2 in dir.
void addPhotoAndRegions(const std::string &dir);

// A run of a tool on the command line "tool args..." (words split at blanks).
ToolRun runLine(const std::string &dir, const std::string &line,
                const std::string &shellSetup = "");
// The same with standard error kept apart (runToolApart).
ToolRun runLineApart(const std::string &dir, const std::string &line,
                     const std::string &shellSetup = "");

#endif
