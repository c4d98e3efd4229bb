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

int runToolMain(int (*body)(int argc, char **argv), int argc, char **argv) {
  ignoreFileSizeSignal();
  removeTemporariesOnSignal();
  keepFreedMemory();
  try {
    return body(argc, argv);
  } catch (const std::bad_alloc &) {
    reportOutFailure().clear();
    reportOutFailure() << std::endl << "out of memory" << std::endl;
  } catch (const std::length_error &) {
    reportOutFailure().clear();
    reportOutFailure() << std::endl << "out of memory" << std::endl;
  } catch (const std::exception &e) {
    reportOutFailure().clear();
    reportOutFailure() << std::endl << "error: " << e.what() << std::endl;
  }
  return 255;
}
