/*
 * Supports the tool end-to-end tests with helpers that work inside a scratch directory. They build
 * the path of a tool binary under the build tree, write files, snapshot a directory's files, and
 * seed a directory with a photo plus two region files. runLine and runLineApart split a one-line
 * command at blanks, turn its first word into a binary path through toolPath, and pass the
 * remaining words and the shell setup to runTool or runToolApart.
 */
#include "scratch.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::string toolPath(const std::string &tool) {
  // The binary sits in a directory of its own name, e.g. toolPath("zerudiv") is TEST_BINARY_DIR +
  // "/tools/zerudiv/zerudiv".
  return std::string(TEST_BINARY_DIR) + "/tools/" + tool + "/" + tool;
}

void writeFile(const std::string &path, const std::string &bytes) {
  // The temporary stream writes, flushes and closes within this statement, and binary mode keeps
  // the bytes unchanged; an open failure reports nothing.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::map<std::string, std::string> snapshot(const std::string &dir) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry &e : fs::directory_iterator(dir))
    files[e.path().filename().string()] = e.is_regular_file() ? readFile(e.path().string()) : "";
  return files;
}

void addPhotoAndRegions(const std::string &dir) {
  fs::copy_file(std::string(TEST_DATA_DIR) + "/fish_128x96.png", dir + "/a.png");
  writeFile(dir + "/r1", "0\n3\n60 40 0.02 0 0.02\n70 50 0.03 0.001 0.02\n30 30 0.05 0 0.05\n");
  writeFile(dir + "/r2",
            "0\n3\n60 40 100 6 1000 1 0 0 1 0 0 1 \n70 50 100 5 1000 1 0 0 1.2 0 0 0.8333 \n"
            "30 30 100 4 1000 1 0 0 1 0 0 1 \n");
}

namespace {

// The tool and its arguments of the command line "tool args...".
std::vector<std::string> words(const std::string &line) {
  std::istringstream in(line);
  std::vector<std::string> all;
  std::string word;
  while (in >> word) all.push_back(word);
  return all;
}

}  // namespace

ToolRun runLine(const std::string &dir, const std::string &line, const std::string &shellSetup) {
  const std::vector<std::string> all = words(line);
  // all.at(0) throws std::out_of_range for a line with no words instead of reading past the
  // vector.
  return runTool(toolPath(all.at(0)), dir, {all.begin() + 1, all.end()}, shellSetup);
}

ToolRun runLineApart(const std::string &dir, const std::string &line,
                     const std::string &shellSetup) {
  const std::vector<std::string> all = words(line);
  return runToolApart(toolPath(all.at(0)), dir, {all.begin() + 1, all.end()}, shellSetup);
}
