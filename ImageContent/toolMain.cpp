/*
 * Runs a tool's main body after process-wide setup and turns an escaping exception into a message
 * on std::cout with exit status 255.
 */
#include "ImageContent/toolMain.h"

#include "ImageContent/heapReuse.h"
#include "ImageContent/outputFiles.h"

#include <csignal>
#include <exception>
#include <iostream>
#include <new>
#include <stdexcept>

// With SIGXFSZ ignored, a write past the file size limit fails with an error instead of ending the
// process.
void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

int runToolMain(int (*body)(int argc, char **argv), int argc, char **argv) {
  ignoreFileSizeSignal();
  removeTemporariesOnSignal();
  keepFreedMemory();
  try {
    return body(argc, argv);
  } catch (const std::bad_alloc &) {
    // clear() resets error bits left by earlier failed writes so the message can still be printed.
    std::cout.clear();
    std::cout << std::endl << "out of memory" << std::endl;
  } catch (const std::length_error &) {
    std::cout.clear();
    std::cout << std::endl << "out of memory" << std::endl;
  } catch (const std::exception &e) {
    std::cout.clear();
    std::cout << std::endl << "error: " << e.what() << std::endl;
  }
  return 255;
}
