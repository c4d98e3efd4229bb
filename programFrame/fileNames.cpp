/*
 * Checks names for the tools: a name is kept whole, an output overwrites when sameFile matches any
 * other name, and a readable input must open and not be a directory.
 */
#include "programFrame/fileNames.h"

#include "programFrame/outputFiles.h"

#include <sys/stat.h>

#include <fstream>

std::string keptName(const std::string &name) { return name; }

bool wouldOverwrite(const std::string &output, std::initializer_list<std::string> others) {
  // Stops at the first match; an empty list gives false.
  for (const std::string &other : others)
    if (sameFile(output, other)) return true;
  return false;
}

bool canOpenForReading(const std::string &name) {
  struct stat info;
  if (stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return false;
  std::ifstream file(name);
  return (bool)file;
}
