#include "tests/support/runTool.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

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

// The shell command that runs the tool with the arguments in dir after the
// setup, standard error going where `errors` says.
std::string toolCommand(const std::string &toolPath, const std::string &dir,
                        const std::vector<std::string> &args, const std::string &shellSetup,
                        const std::string &errors) {
  std::string command = "cd " + quoted(dir) + " && ";
  if (!shellSetup.empty()) command += shellSetup + "; ";
  command += quoted(toolPath);
  for (const std::string &a : args) command += " " + quoted(a);
  return command + " 2>" + errors;
}

}  // namespace

ToolRun runTool(const std::string &toolPath, const std::string &dir,
                const std::vector<std::string> &args, const std::string &shellSetup) {
  ToolRun run;
  run.status = readCommand(toolCommand(toolPath, dir, args, shellSetup, "&1"), run.output);
  return run;
}

ToolRun runToolApart(const std::string &toolPath, const std::string &dir,
                     const std::vector<std::string> &args, const std::string &shellSetup) {
  ToolRun run;
  // Standard error goes to an unnamed file the shell inherits, by its
  // descriptor's name (the shell takes only one digit after ">&").
  FILE *errors = std::tmpfile();
  if (!errors) return run;
  const std::string to = "/dev/fd/" + std::to_string(fileno(errors));
  run.status = readCommand(toolCommand(toolPath, dir, args, shellSetup, to), run.output);
  std::rewind(errors);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, errors)) > 0) run.errors.append(buffer, n);
  std::fclose(errors);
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
