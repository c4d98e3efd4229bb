#ifndef FEATCRAFT_COMMANDLINE_H
#define FEATCRAFT_COMMANDLINE_H

// The settings of one featcraft run and the three passes over the
// arguments that fill them. Every pass compares each argument exactly with
// its own options and ignores the others; an option that takes a value reads
// the next argument, which the pass then also compares with its options.

#include <string>

#include "descriptors/pipeline.h"
#include "tools/common/featureOptions.h"

// Detector codes of the detector options.
enum DetectorType {
  kNoDetector = 0,
  kHarrisLaplace = 1,   // -harlap
  kHessianLaplace = 2,  // -heslap
  kEdgeLaplace = 3,     // -edgelap
  kHarrisAffine = 4,    // -haraff
  kHessianAffine = 5,   // -hesaff
  kHarrisHessian = 6    // -harhes
};

struct Settings : FeatureRunSettings {
  int detector = kNoDetector;
  std::string detectorOption;    // the last detector option given
  bool descriptorChosen = false;
  std::string descriptorOption;  // the last descriptor option given
  PatchDescriptorRoutine patchRoutine = nullptr;
  GradientDescriptorRoutine gradientRoutine = nullptr;
};

// Pass 1: names, flags and numbers. A bad value is reported here.
SettingsResult readSettings(int argc, char **argv, Settings &s);
// Pass 2: prints "detector: ", the echo of every detector option and "non"
// when there is none; with the automatic output name every detector option
// appends its extension to the image name.
void readDetectors(int argc, char **argv, Settings &s);
// Pass 3: prints "descriptor: " and the echoes; stores each routine in the
// slot of its form and, with the automatic output name, names the output
// after the image name and the descriptor option.
void readDescriptors(int argc, char **argv, Settings &s);

// The message of a refused selection (no detector and no points file, both,
// no descriptor, or a detector / descriptor pair without a routine of the
// form the detector calls); empty when the run can go ahead.
std::string selectionError(const Settings &s);

// The usage text, line by line, naming the program as given.
void printUsage(const char *program);

#endif
