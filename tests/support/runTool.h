#ifndef TESTS_SUPPORT_RUNTOOL_H
#define TESTS_SUPPORT_RUNTOOL_H

#include <string>
#include <vector>

// One run of a tool binary: its exit status and everything it printed.
struct ToolRun {
  int status = -1;  // exit status 0..255, -1 when it did not exit normally
  std::string output;
  std::string errors;  // standard error, when kept apart (runToolApart)
};

// Runs the binary at toolPath with the arguments inside the directory dir,
// capturing its standard output and error together. shellSetup, when given,
// is run by the shell first (e.g. "ulimit -f 4; trap '' XFSZ" to run the
// tool under a file-size limit with the signal ignored).
ToolRun runTool(const std::string &toolPath, const std::string &dir,
                const std::vector<std::string> &args, const std::string &shellSetup = "");

// As runTool, with standard error kept apart: output holds what the tool
// wrote to standard output, errors what it wrote to standard error.
ToolRun runToolApart(const std::string &toolPath, const std::string &dir,
                     const std::vector<std::string> &args, const std::string &shellSetup = "");

// Standard output of a shell command (empty when it cannot be started).
std::string commandOutput(const std::string &command);

bool fileExists(const std::string &path);

#endif
