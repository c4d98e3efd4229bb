/*
 * Runs a shell command through popen and returns everything it wrote to standard output; the
 * string is empty if the command cannot be started.
 */
#include "resultsScratch.h"

#include <cstdio>

std::string commandOutput(const std::string &command) {
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}
