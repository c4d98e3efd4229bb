// revovav: category-level object detection in still images.
#include "recognition/startup.h"

int main(int argc, char **argv) { return revovavStartup(argc, argv); }
