// cue-shares: prints make-detector's defaults for every extractor and
// feature type, one line per cue: EXT/FEAT, SSD normaliser, t_S share,
// minimum-savings share (calibrate.py -shares scores bench runs at them).
#include <cstdio>

#include "recognition/make-detector/cueDefaults.h"
#include "recognition/outside/model/recoSettings.h"

int main() {
  for (int e = 0; e < kNumExtractorNames; e++)
    for (int f = 0; f < kNumFeatureNames; f++) {
      const CueDefaults d = cueDefaults(e, f);
      std::printf("%s/%s %g %g %g\n", kExtractorNames[e], kFeatureNames[f], d.ssdNormalizer,
                  d.thresholdShare, d.savingsShare);
    }
  return 0;
}
