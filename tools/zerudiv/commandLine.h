#ifndef ZERUDIV_COMMANDLINE_H
#define ZERUDIV_COMMANDLINE_H

// The settings of one zerudiv run and the three passes over the arguments
// that fill them. Every option is compared exactly against a whole argument;
// a value is the next argument.

#include <string>

// Detector codes of the options.
enum DetectorCode {
  kNoDetector = 0,
  kAll = 3,           // -all
  kHarrisLaplace = 4, // -harlap
  kHessianLaplace = 5,// -heslap
  kHessian = 6,       // -hes
  kHarris = 7,        // -har
  kDog = 8,           // -dog
  kEdge = 9,          // -edge
  kFastHarris = 10,   // -fmhar
  kFastHessian = 11,  // -fmhes
  kHarrisAffine = 12, // -haraff
  kHessianAffine = 13 // -hesaff
};

struct Settings {
  std::string input;
  std::string output;
  int detector = kNoDetector;
  float threshold = 100.0f;
  float scale = 1.2f;
  int color = 255;
  bool affine = false;      // -aff
  bool fullAffine = false;  // -faff
  bool laplacian = false;   // -lap
  bool draw = false;        // -DR
  int outputMode = 0;       // 0 default name, 1 -o / -o1, 2 -o2
};

enum ParseResult {
  kParsed,
  kUsageError,      // missing or non-numeric value: the usage text follows
  kNothingToDo,     // no input or no detector
  kBadValue,        // a numeric value out of its range (message printed)
};

// Pass 1: the input name; pass 2: detectors, flags and numeric options (a
// detector option also names the output after the input); pass 3: the
// output name and mode. The last of repeated options wins. Messages about
// bad values are printed here; the caller prints the usage text and ends.
ParseResult parseCommandLine(int argc, char **argv, Settings &settings);

// The usage text, line by line, naming the program as given.
void printUsage(const char *program);

// True when the detector's regions are Harris (1) or Hessian (2) points, at
// least in part, so that the iterative affine adaptation (-faff) can adapt
// them.
bool detectorFeedsFullAffine(int detector);

#endif
