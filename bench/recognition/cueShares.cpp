// cue-shares: prints make-detector's defaults for every extractor and
// feature type, one line per cue: EXT/FEAT, SSD normaliser, t_S share,
// minimum-savings share (calibrate.py -shares scores bench runs at them),
// sparse-support share (0: revovav's), whether synthetic views are learnt
// (1) or not (0), the narrow-support share (0: revovav's), the least
// number of places of the support (0: any), the fewest features the
// narrow-support share judges (0: revovav's), the fewest features of a
// hypothesis (0: any), whether slanted views are learnt besides (1) or
// not (0), whether blurred views are (1) or not (0), the savings-per-vote
// share (0: no check), whether smaller hypotheses nested in stronger ones
// are dropped (1) or not (0), whether hypotheses take their fitted
// pose's scale (1) or not (0), whether the shrunk blurred views alone are
// learnt besides (1) or not (0) and whether the savings per vote are
// checked again in the MDL selection (1) or not (0), the share of the
// savings-per-vote checks' judged MDL scores (0: every one) and the
// resampled share (the share of the own resampled MDL score that revovav's
// threshold for resampled hypotheses stands for).
#include <cstdio>

#include "recognition/make-detector/cueDefaults.h"
#include "recognition/outside/model/recoSettings.h"

int main() {
  for (int e = 0; e < kNumExtractorNames; e++)
    for (int f = 0; f < kNumFeatureNames; f++) {
      const CueDefaults d = cueDefaults(e, f);
      std::printf("%s/%s %g %g %g %g %d %g %d %d %d %d %d %g %d %d %d %d %g %g\n", kExtractorNames[e],
                  kFeatureNames[f], d.ssdNormalizer, d.thresholdShare, d.savingsShare,
                  d.support.sparseShare, d.syntheticViews ? 1 : 0, d.support.narrowShare,
                  d.support.supportParts, d.support.narrowFeatures, d.support.leastFeatures,
                  d.slantedViews ? 1 : 0, d.blurredViews ? 1 : 0, d.support.savingsPerVoteShare,
                  d.support.nestedSmaller, d.support.fittedScale ? 1 : 0,
                  d.shrunkBlurredViews ? 1 : 0, d.support.selectedSavingsPerVote ? 1 : 0, d.support.savingsPerVoteBelow,
                  d.resampledShare);
    }
  return 0;
}
