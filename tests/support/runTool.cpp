#include "tests/support/runTool.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>

namespace {

// Runs the shell command and appends its standard output to output; the exit
// status 0..255, -1 when it did not exit normally.
int readCommand(const std::string &command, std::string &output) {
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The text in single quotes for the shell.
std::string quoted(const std::string &s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

}  // namespace

ToolRun runTool(const std::string &toolPath, const std::string &dir,
                const std::vector<std::string> &args, const std::string &shellSetup) {
  std::string command = "cd " + quoted(dir) + " && ";
  if (!shellSetup.empty()) command += shellSetup + "; ";
  command += quoted(toolPath);
  for (const std::string &a : args) command += " " + quoted(a);
  command += " 2>&1";
  ToolRun run;
  run.status = readCommand(command, run.output);
  return run;
}

std::string commandOutput(const std::string &command) {
  std::string output;
  readCommand(command, output);
  return output;
}

bool fileExists(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}
