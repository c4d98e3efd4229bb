#ifndef TESTS_SUPPORT_FEATUREFILECHECK_H
#define TESTS_SUPPORT_FEATUREFILECHECK_H

// A feature file written by a tool, read strictly for the end-to-end tests.

#include <string>
#include <vector>

// The descriptor length, the count and one record per line with exactly
// fixedFields + length numbers (no descriptor numbers for a length of 0 or
// 1), every one a whole finite number in the "C" form; the count must match.
struct FeatureFile {
  bool ok = false;
  std::string problem;  // why ok is false
  int length = -1;
  long count = -1;
  std::vector<std::vector<double> > records;  // every number of every line
};
// fixedFields: 5 for format 1 (x y a b c), 12 for format 2 (13 for
// vozirozov's format 2, which adds the angle).
FeatureFile readFeatureFile(const std::string &path, int fixedFields);

#endif
