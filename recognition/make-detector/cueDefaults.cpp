#include "recognition/make-detector/cueDefaults.h"

#include <algorithm>

#include "recognition/outside/recoSettings.h"

namespace {

struct Shares {
  float threshold;  // t_S
  float savings;    // minimum savings
};

// Each extractor with SIFT features: SSD normaliser and shares.
struct ExtractorDefaults {
  float ssdNormalizer;
  Shares shares;
};
const ExtractorDefaults kExtractor[kNumExtractorNames] = {
    {0.004f, {0.005f, 0.008f}},  // uniform
    {0.004f, {0.005f, 0.008f}},  // Harris
    {0.004f, {0.005f, 0.008f}},  // HarLap
    {0.004f, {0.005f, 0.008f}},  // HesLap
    {0.004f, {0.005f, 0.008f}},  // LDoG
    {0.004f, {0.005f, 0.008f}},  // eDoG
    {0.004f, {0.005f, 0.008f}},  // HarAff
    {0.004f, {0.005f, 0.008f}},  // HesAff
    {0.004f, {0.005f, 0.008f}},  // MSER
    {0.004f, {0.005f, 0.008f}},  // HarHesLap
    {0.004f, {0.005f, 0.008f}},  // MSER2
    {0.004f, {0.005f, 0.008f}},  // SURF
    {0.004f, {0.005f, 0.008f}},  // EdgeLap
};

// Each feature type on HesAff regions.
const Shares kFeature[kNumFeatureNames] = {
    {0.005f, 0.008f},  // Patch
    {0.005f, 0.008f},  // Patch2
    {0.005f, 0.008f},  // SF
    {0.005f, 0.008f},  // SIFT
    {0.005f, 0.008f},  // GLOH
    {0.005f, 0.008f},  // Mom
    {0.005f, 0.008f},  // DI
    {0.005f, 0.008f},  // CF
    {0.005f, 0.008f},  // SC
    {0.005f, 0.008f},  // Spin
    {0.005f, 0.008f},  // GPCA
    {0.005f, 0.008f},  // Patch3
    {0.005f, 0.008f},  // SURF64
    {0.005f, 0.008f},  // SURF128
};

}  // namespace

CueDefaults cueDefaults(int extractor, int feature) {
  CueDefaults d;
  if (extractor < 0 || extractor >= kNumExtractorNames || feature < 0 ||
      feature >= kNumFeatureNames)
    return d;
  const ExtractorDefaults &e = kExtractor[extractor];
  const Shares &f = kFeature[feature], &sift = kFeature[kFeatSIFT];
  d.ssdNormalizer = e.ssdNormalizer;
  d.thresholdShare = std::min(e.shares.threshold * f.threshold / sift.threshold, 0.5f);
  d.savingsShare = std::min(e.shares.savings * f.savings / sift.savings, 0.5f);
  return d;
}
