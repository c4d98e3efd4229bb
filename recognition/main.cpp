// revovav: category-level object detection in still images.
#include "programFrame/toolMain.h"
#include "recognition/startup.h"

namespace {
int revovavMain(int argc, char **argv) { return revovavProcess(argc, argv); }
}  // namespace

// Running out of memory ends the run with "out of memory" and 255.
int main(int argc, char **argv) { return runToolMain(revovavMain, argc, argv); }
