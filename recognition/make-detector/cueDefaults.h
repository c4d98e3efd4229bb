#ifndef MAKE_DETECTOR_CUE_DEFAULTS_H
#define MAKE_DETECTOR_CUE_DEFAULTS_H

#include <vector>

#include "recognition/outside/model/recoSettings.h"

// The resampled share of a pair that was not calibrated, and of a detector
// file learnt before the share was chosen per cue.
const float kDefaultResampledShare = 0.012f;

// make-detector's defaults that depend on the cue: the SSD normaliser of
// the matching, t_S as a share of the object's vote score in its own photo
// and the minimum savings as a share of its MDL score there. Cues differ in
// how far hypotheses on clutter reach up the own scores, so one setting
// cannot serve them all. They were chosen on the recognition bench's scene
// suite (bench/recognition/calibrate.sh; docs/recognition-suite.md): every
// extractor with SIFT features and every feature type on HesAff regions;
// other pairs take the stricter shares of their extractor and feature type.
struct CueDefaults {
  float ssdNormalizer = 0.004f;
  float thresholdShare = 0.005f;
  float savingsShare = 0.008f;
  // Whether the object is also learnt from turned and shrunk views of its
  // photo (TrainingOptions::syntheticViews): the affine extractors' shares
  // were calibrated with them, and those of the SIFT features of the
  // extractors where they found more objects; the other cues' without (with
  // them, the fish scene's HesLap/Patch with resampling listed a false
  // hypothesis).
  bool syntheticViews = false;
  // Whether slanted views are learnt besides (slantedSyntheticViews): for
  // the SIFT features of extractors that do not adapt to the slant, where
  // they found more objects.
  bool slantedViews = false;
  // Whether blurred views are learnt besides (blurredSyntheticViews): for
  // the SIFT features of extractors whose regions move with a blur, where
  // they found more objects.
  bool blurredViews = false;
  // Whether only the shrunk ones of them are learnt besides
  // (shrunkBlurredSyntheticViews): for MSER, whose small regions a blur
  // loses, while the photo blurred at its own size raised false objects.
  bool shrunkBlurredViews = false;
  // The cue's own support checks of hypotheses in scenes
  // (TrainingOptions::support).
  SupportRules support;
  // The share of the object's own resampled MDL score that revovav's fixed
  // threshold for resampled hypotheses (45000) stands for
  // (TrainingOptions::resampledFraction): how far resampled hypotheses on
  // clutter reach up the own score differs by cue as the other shares do.
  float resampledShare = kDefaultResampledShare;
  // The training image scales where -scales is not given (empty:
  // TrainingOptions' own).
  std::vector<float> trainingScales;
};

CueDefaults cueDefaults(int extractor, int feature);

#endif
