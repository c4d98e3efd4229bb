#ifndef DOROZUZUD_COMMANDLINE_H
#define DOROZUZUD_COMMANDLINE_H

// The settings of one dorozuzud run and the passes over the arguments that
// fill them. Options are compared exactly against whole arguments, and
// every argument takes part in every pass: a value that equals an option
// name also acts as that option.

#include <string>
#include <vector>

#include "tools/dorozuzud/drivers.h"

// loadCorners format codes of the region file.
const int kNoRegionFormat = -1;
const int kRegionFormat1 = 1;  // -p1
const int kRegionFormat2 = 0;  // -p2

struct Settings {
  std::string imageName;
  std::string regionsName;
  std::string outputName;  // after the last descriptor switch
  int regionFormat = kNoRegionFormat;
  int outputMode = 0;  // 0 name from the region file, 1 -o1, 2 -o2
  bool noangle = false;
  bool draw = false;
  int drawValue = 255;
  std::vector<const DescriptorDriver *> drivers;  // descriptor switches in argv order
};

enum ParseResult {
  kParsed,
  kNothingToDo,  // no image, no region file or no descriptor switch
  kBadValue,     // a missing or unusable option value (message in `message`)
};

// Pass 1: -i, -p1, -p2; pass 2: -o1, -o2; pass 3: -noangle; pass 4 (argv
// order): the descriptor switches, -DR and -c. The last of repeated
// options wins. Without -o1 / -o2 the output name is the region-file name,
// a dot and the extension of the last descriptor switch.
ParseResult parseCommandLine(int argc, char **argv, Settings &settings, std::string &message);

// The name of the drawing: the output name with ".pgm" appended.
std::string drawingName(const Settings &settings);

// The usage text, line by line, naming the program as given.
void printUsage(const char *program);

#endif
