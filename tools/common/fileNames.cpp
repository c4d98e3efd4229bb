/*
 * Helpers a tool applies to its file names before doing work: cutting a name to the kept length,
 * finding an output equal to another name, and probing whether a file can be written or read.
 */
#include "tools/common/fileNames.h"

#include <sys/stat.h>

#include <fstream>

// A 600-character name keeps its first 511 characters; shorter names are returned unchanged.
std::string keptName(const std::string &name) { return name.substr(0, kMaxNameLength); }

bool wouldOverwrite(const std::string &output, std::initializer_list<std::string> others) {
  for (const std::string &other : others)
    if (!other.empty() && other == output) return true;
  return false;
}

bool canCreate(const std::string &name) {
  std::ofstream file(name, std::ios::out | std::ios::trunc);
  return (bool)file;
}

bool hasContent(const std::string &name) {
  struct stat info;
  return stat(name.c_str(), &info) == 0 && info.st_size > 0;
}

bool canOpenForReading(const std::string &name) {
  struct stat info;
  // stat goes first because opening a directory as an ifstream can succeed; when stat fails, the
  // open alone decides.
  if (stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return false;
  std::ifstream file(name);
  return (bool)file;
}
