#ifndef VOZIROZOV_COMMANDLINE_H
#define VOZIROZOV_COMMANDLINE_H

// The settings of one vozirozov run and the three passes over the arguments
// that fill them. Each pass compares every argument exactly with its own
// options; an option that takes a value reads the next argument, which the
// passes then compare as well.

#include <cstddef>
#include <iosfwd>
#include <string>

#include "descriptorCodes.h"
#include "tools/common/featureOptions.h"

// Detector codes handed to the detector dispatch.
enum VoziDetector {
  kNoDetector = 0,
  kHessianDetector = 1,        // -heslap, -hesaff
  kHarrisHessianDetector = 2,  // -harhes
  kEdgeDetector = 3,           // -edgelap
  kSparseEdgeDetector = 4,     // -sedgelap
  kHarrisDetector = 5          // -harlap, -haraff
};
// Affine flag value set by -haraff and -hesaff (never cleared).
const int kAffineFlag = 16;

struct VoziSettings : FeatureRunSettings {
  int detector = kNoDetector;
  int affine = 0;
  int descriptor = kNoDescriptor;
};

// Pass 1: names, flags and numbers; a bad number is reported on out.
SettingsResult readSettings(int argc, char **argv, VoziSettings &s, std::ostream &out);
// Pass 2: prints "detector: " with the echo of every detector option ("non"
// without one); with the automatic output name each appends its extension
// to the image name.
void readDetectors(int argc, char **argv, VoziSettings &s, std::ostream &out);
// Pass 3: prints "descriptor: " and the echoes; with the automatic output
// name the output becomes the image name, a dot and the descriptor word.
void readDescriptors(int argc, char **argv, VoziSettings &s, std::ostream &out);

// The message of a refused selection (no detector and no points file, both,
// no descriptor); empty when the run can go ahead.
std::string selectionError(const VoziSettings &s);
// The name of the drawing: the output name with ".png", cut to the limit.
std::string drawingName(const VoziSettings &s);
// The message when the output or the drawing would overwrite an input
// (names cut to the limit can meet); empty otherwise.
std::string nameClash(const VoziSettings &s, const std::string &inputImage);

// The usage text, naming the program as given.
void printUsage(const char *program, std::ostream &out);

#endif
