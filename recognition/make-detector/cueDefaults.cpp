#include "recognition/make-detector/cueDefaults.h"

#include <algorithm>

#include "recognition/outside/recoSettings.h"

namespace {

struct Shares {
  float threshold;  // t_S
  float savings;    // minimum savings
};

// Each extractor with SIFT features: SSD normaliser and shares. The
// normaliser is 0.002 where that found more objects than 0.004 within the
// same false positives; EdgeLap and uniform were not tried at 0.002.
struct ExtractorDefaults {
  float ssdNormalizer;
  Shares shares;
};
const ExtractorDefaults kExtractor[kNumExtractorNames] = {
    {0.004f, {0.2f, 0.5f}},  // uniform
    {0.004f, {0.005f, 0.15f}},  // Harris
    {0.004f, {0.005f, 0.03f}},  // HarLap
    {0.002f, {0.005f, 0.06f}},  // HesLap
    {0.004f, {0.15f, 0.15f}},  // LDoG
    {0.004f, {0.005f, 0.2f}},  // eDoG
    {0.004f, {0.005f, 0.006f}},  // HarAff
    {0.004f, {0.005f, 0.008f}},  // HesAff
    {0.004f, {0.015f, 0.015f}},  // MSER
    {0.002f, {0.005f, 0.04f}},  // HarHesLap
    {0.004f, {0.0075f, 0.03f}},  // MSER2
    {0.004f, {0.005f, 0.06f}},  // SURF
    {0.004f, {0.005f, 0.06f}},  // EdgeLap
};

// Each feature type on HesAff regions. Other pairs take the stricter of
// their extractor's and their feature type's shares: on a slice of the
// suite that did about as well as their product, which grows too strict
// where both are strict.
const Shares kFeature[kNumFeatureNames] = {
    {0.005f, 0.01f},  // Patch
    {0.06f, 0.03f},  // Patch2
    {0.12f, 0.12f},  // SF
    {0.005f, 0.008f},  // SIFT
    {0.005f, 0.003f},  // GLOH
    {0.005f, 0.002f},  // Mom
    {0.0075f, 0.008f},  // DI
    {0.01f, 0.004f},  // CF
    {0.005f, 0.004f},  // SC
    {0.05f, 0.02f},  // Spin
    {0.005f, 0.002f},  // GPCA
    {0.4f, 0.3f},  // Patch3
    {0.02f, 0.03f},  // SURF64
    {0.005f, 0.04f},  // SURF128
};

// Pairs measured on the whole suite besides those rows, where that rule
// does not hold.
struct PairDefaults {
  int extractor, feature;
  Shares shares;
};
const PairDefaults kMeasuredPairs[] = {
    {kExtHesLap, kFeatPatch, {0.005f, 0.2f}},
};

}  // namespace

CueDefaults cueDefaults(int extractor, int feature) {
  CueDefaults d;
  if (extractor < 0 || extractor >= kNumExtractorNames || feature < 0 ||
      feature >= kNumFeatureNames)
    return d;
  const ExtractorDefaults &e = kExtractor[extractor];
  const Shares &f = kFeature[feature];
  d.ssdNormalizer = e.ssdNormalizer;
  for (const PairDefaults &p : kMeasuredPairs)
    if (p.extractor == extractor && p.feature == feature) {
      d.thresholdShare = p.shares.threshold;
      d.savingsShare = p.shares.savings;
      return d;
    }
  Shares shares = {std::max(e.shares.threshold, f.threshold), std::max(e.shares.savings, f.savings)};
  if (feature == kFeatSIFT) shares = e.shares;  // measured: the rows above
  if (extractor == kExtHesAff) shares = f;
  d.thresholdShare = shares.threshold;
  d.savingsShare = shares.savings;
  return d;
}
