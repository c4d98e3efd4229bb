#include "programFrame/toolMain.h"

#include "ImageContent/report.h"
#include "programFrame/heapReuse.h"
#include "programFrame/outputFiles.h"

#include <csignal>
#include <exception>
#include <iostream>
#include <new>
#include <stdexcept>

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

namespace {

// The message of a run that ran out of memory, on standard error after what
// standard output holds so far, on a line of its own.
void reportOutOfMemory() {
  reportOut().flush();
  reportErr().clear();
  reportErr() << std::endl << "out of memory" << std::endl;
}

}  // namespace

int runToolMain(int (*body)(int argc, char **argv), int argc, char **argv) {
  ignoreFileSizeSignal();
  removeTemporariesOnSignal();
  keepFreedMemory();
  try {
    return body(argc, argv);
  } catch (const std::bad_alloc &) {
    reportOutOfMemory();
  } catch (const std::length_error &) {
    reportOutOfMemory();
  } catch (const std::exception &e) {
    reportOutFailure().clear();
    reportOutFailure() << std::endl << "error: " << e.what() << std::endl;
  }
  return 255;
}
