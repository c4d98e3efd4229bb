#ifndef TOOLS_COMMON_FEATUREOPTIONS_H
#define TOOLS_COMMON_FEATUREOPTIONS_H

// The options featcraft and vozirozov share and their first pass over the
// arguments (names, flags and numbers).

#include <iosfwd>
#include <string>

// Points file formats: 1 format 1 (-p1), 0 format 2 (-p2), 2 none.
const int kNoPointsFile = 2;

struct FeatureRunSettings {
  std::string imageName;  // grows by the detector extensions in pass 2
  std::string pointsName;
  std::string outputName;
  bool imageGiven = false;
  int pointsFormat = kNoPointsFile;
  int outputMode = 0;  // 0 automatic name, 1 -o1 (format 1), 2 -o2 (format 2)
  bool filter = false;
  float filterThreshold = -1e9f;
  float threshold = 500.0f;
  bool noangle = false;
  bool draw = false;
  int drawValue = 255;  // -c
};

enum SettingsResult {
  kSettingsRead,
  kMissingValue,  // a value-taking option is the last argument
  kBadValue       // a number option whose value is not a finite number
};

// Pass 1: -i, -p1, -p2, -o1, -o2, -filter, -thres, -c, -noangle and -DR;
// every argument is compared exactly, the value of an option as well. The
// last of repeated options wins. Numbers are read as featcraft reads them; a
// bad one is reported on out as "invalid value V of option O (E is
// expected)", E being `expected`.
SettingsResult readFeatureRunSettings(int argc, char **argv, FeatureRunSettings &s,
                                      std::ostream &out, const char *expected);

#endif
