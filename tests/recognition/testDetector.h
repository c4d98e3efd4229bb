#ifndef TESTS_RECOGNITION_TESTDETECTOR_H
#define TESTS_RECOGNITION_TESTDETECTOR_H

// Small detector files for tests that need a detector but no recognition:
// every cue shares a one-cluster SIFT codebook.

#include <string>
#include <vector>

struct CueSpec {
  int extractor, feature;
  float minScale, maxScale;
};

// Writes dir/name.det with the given cues and returns its path.
std::string writeDetector(const std::string &dir, const std::string &name,
                          const std::vector<CueSpec> &cues, bool flipped = false,
                          float minSavings = 500.0f, float weight = 0.9f);

// A one-cue detector (HesLap/SIFT) in dir.
std::string writeOneCueDetector(const std::string &dir);

#endif
