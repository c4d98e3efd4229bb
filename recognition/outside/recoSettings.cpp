/*
 * Maps extractor and feature names to type numbers; a type's number is its position in these
 * tables.
 */
#include "recognition/outside/recoSettings.h"

const char *const kExtractorNames[kNumExtractorNames] = {
    "uniform", "Harris", "HarLap", "HesLap", "LDoG", "eDoG", "HarAff",
    "HesAff",  "MSER",   "HarHesLap", "MSER2", "SURF", "EdgeLap"};
const char *const kFeatureNames[kNumFeatureNames] = {
    "Patch", "Patch2", "SF", "SIFT", "GLOH", "Mom", "DI",
    "CF",    "SC",     "Spin", "GPCA", "Patch3", "SURF64", "SURF128"};

namespace {
// The match is linear, exact and case-sensitive; a name not in the table gives -1.
int indexOf(const char *const *table, int n, const std::string &name) {
  for (int i = 0; i < n; i++)
    if (name == table[i]) return i;
  return -1;
}
}  // namespace

int extractorTypeByName(const std::string &name) {
  return indexOf(kExtractorNames, kNumExtractorNames, name);
}
int featureTypeByName(const std::string &name) {
  return indexOf(kFeatureNames, kNumFeatureNames, name);
}
