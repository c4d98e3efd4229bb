/*
 * Looks up extractor and feature type names, and checks a detector's voting scale range. The name
 * tables are indexed by the ExtractorType and FeatureType values, and scaleRangeFits relies on
 * scaleStepCount for its last test.
 */
#include "recognition/outside/model/recoSettings.h"

#include <algorithm>
#include <climits>
#include <cmath>

const char *const kExtractorNames[kNumExtractorNames] = {
    "uniform", "Harris", "HarLap", "HesLap", "LDoG", "eDoG", "HarAff",
    "HesAff",  "MSER",   "HarHesLap", "MSER2", "SURF", "EdgeLap"};
const char *const kFeatureNames[kNumFeatureNames] = {
    "Patch", "Patch2", "SF", "SIFT", "GLOH", "Mom", "DI",
    "CF",    "SC",     "Spin", "GPCA", "Patch3", "SURF64", "SURF128"};

namespace {
// The match is exact and case-sensitive, and the first equal entry wins.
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

int scaleStepCount(float scaleMin, float scaleMax, float step) {
  if (!(step > 0)) return INT_MAX;
  const float lo = scaleMin - step / 2, hi = scaleMax + step / 2;
  // For example, 0.3..2.5 at step 0.1 gives lo 0.25 and hi 2.55, and (2.3 / 0.1 + 0.5) floored is
  // 23, so there are 24 bins. A range reversed by more than a step makes n negative, and the max
  // below then returns 1.
  const float n = std::floor((hi - lo) / step + 0.5f);
  if (!(n < (float)(INT_MAX / 2))) return INT_MAX;
  return std::max((int)n + 1, 1);
}

bool scaleRangeFits(const RecoValues &values, std::string &why) {
  // The comparisons are negated so that NaN values, which compare false, are refused too.
  if (!(values.scaleMax <= kMaxObjectScale)) {
    why = "maximum scale above " + std::to_string((int)kMaxObjectScale);
    return false;
  }
  if (!(values.scaleMin <= values.scaleMax)) {
    why = "minimum scale above the maximum scale";
    return false;
  }
  if (scaleStepCount(values.scaleMin, values.scaleMax, values.scaleStep) > kMaxScaleSteps) {
    why = "more than " + std::to_string(kMaxScaleSteps) + " voting scale steps";
    return false;
  }
  return true;
}
