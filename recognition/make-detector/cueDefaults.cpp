#include "recognition/make-detector/cueDefaults.h"

#include <algorithm>

#include "recognition/outside/recoSettings.h"

namespace {

// Share for each extractor with SIFT features, in extractor order.
const float kExtractorShare[kNumExtractorNames] = {
    0.008f,  // uniform
    0.008f,  // Harris
    0.008f,  // HarLap
    0.008f,  // HesLap
    0.008f,  // LDoG
    0.008f,  // eDoG
    0.008f,  // HarAff
    0.008f,  // HesAff
    0.008f,  // MSER
    0.008f,  // HarHesLap
    0.008f,  // MSER2
    0.008f,  // SURF
    0.008f,  // EdgeLap
};

// Each feature type's share on HesAff regions over SIFT's there, in
// feature-type order.
const float kFeatureFactor[kNumFeatureNames] = {
    1.0f,  // Patch
    1.0f,  // Patch2
    1.0f,  // SF
    1.0f,  // SIFT
    1.0f,  // GLOH
    1.0f,  // Mom
    1.0f,  // DI
    1.0f,  // CF
    1.0f,  // SC
    1.0f,  // Spin
    1.0f,  // GPCA
    1.0f,  // Patch3
    1.0f,  // SURF64
    1.0f,  // SURF128
};

}  // namespace

float defaultSavingsShare(int extractor, int feature) {
  if (extractor < 0 || extractor >= kNumExtractorNames || feature < 0 ||
      feature >= kNumFeatureNames)
    return kExtractorShare[kExtHesAff];
  return std::min(kExtractorShare[extractor] * kFeatureFactor[feature], 1.0f);
}
