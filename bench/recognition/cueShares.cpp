// cue-shares: prints make-detector's defaults for every extractor and
// feature type, one line per cue: EXT/FEAT, SSD normaliser, t_S share,
// minimum-savings share (calibrate.py -shares scores bench runs at them),
// sparse-support share (0: revovav's), whether synthetic views are
// learnt (1) or not (0), whether slanted ones are learnt besides (1) or not
// (0) and the covered share of the narrow-support rule (0: revovav's).
#include <cstdio>

#include "recognition/make-detector/cueDefaults.h"
#include "recognition/outside/model/recoSettings.h"

int main() {
  for (int e = 0; e < kNumExtractorNames; e++)
    for (int f = 0; f < kNumFeatureNames; f++) {
      const CueDefaults d = cueDefaults(e, f);
      std::printf("%s/%s %g %g %g %g %d %d %g\n", kExtractorNames[e], kFeatureNames[f],
                  d.ssdNormalizer, d.thresholdShare, d.savingsShare, d.sparseShare,
                  d.syntheticViews ? 1 : 0, d.slantedViews ? 1 : 0, d.coveredShare);
    }
  return 0;
}
