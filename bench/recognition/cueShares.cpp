// cue-shares: prints make-detector's defaults for every extractor and
// feature type, one line per cue: EXT/FEAT, SSD normaliser, t_S share,
// minimum-savings share (calibrate.py -shares scores bench runs at them),
// sparse-support share (0: revovav's), whether synthetic views are
// learnt (1) or not (0), and the narrow-support share and fewest features
// judged (0: revovav's) and the fewest features of a hypothesis (0: any).
#include <cstdio>

#include "recognition/make-detector/cueDefaults.h"
#include "recognition/outside/model/recoSettings.h"

int main() {
  for (int e = 0; e < kNumExtractorNames; e++)
    for (int f = 0; f < kNumFeatureNames; f++) {
      const CueDefaults d = cueDefaults(e, f);
      std::printf("%s/%s %g %g %g %g %d %g %d %d\n", kExtractorNames[e], kFeatureNames[f],
                  d.ssdNormalizer, d.thresholdShare, d.savingsShare, d.sparseShare,
                  d.syntheticViews ? 1 : 0, d.narrowShare, d.narrowFeatures, d.leastFeatures);
    }
  return 0;
}
