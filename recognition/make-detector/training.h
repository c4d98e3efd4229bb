#ifndef MAKE_DETECTOR_TRAINING_H
#define MAKE_DETECTOR_TRAINING_H

// Learns a one-cue detector from a single object image: features at a few
// image scales, an agglomerative codebook, the occurrences of every cluster
// on the object, and thresholds from a recognition run on the image itself.

#include <ostream>
#include <string>
#include <vector>

#include "recognition/make-detector/trainingViews.h"
#include "recognition/outside/model/cueExtraction.h"
#include "recognition/outside/model/detectorModel.h"
#include "recognition/outside/model/greyPlane.h"

struct TrainingOptions {
  std::string imageFile;
  std::string maskFile;    // empty: the whole image is the object
  std::string outputFile;  // the detector file
  std::string category = "object";
  std::string pose = "any";
  CueValues cue;
  std::vector<float> scales{0.8f, 1.0f, 1.25f};
  // Shrunk and slanted views of the photo learnt besides: objects in scenes
  // are often smaller and seen at a slant.
  std::vector<SyntheticView> syntheticViews = defaultSyntheticViews();
  // With a mask, the object is also learnt in front of these grey levels,
  // so that its outline is known against darker and brighter surroundings.
  std::vector<float> backgrounds{0.0f, 128.0f};
  float scaleStep = 0.1f;
  bool flipped = false;
  bool resample = false;  // the detector file asks revovav to resample
  float realHeight = DetectorValues().realHeight;  // world units
  // The MDL score the object gets in its own photo once the vote weights are
  // set; t_S and the minimum savings are shares of the own scores. On the
  // scene suite an object at 0.4 to 1.5 of its size, turned, tilted, blurred
  // and partly covered keeps from about 1% to 60% of its own MDL score,
  // while hypotheses on clutter mostly stay below 0.6% with HesAff/SIFT once
  // hypotheses with sparse support for their size are dropped; other cues
  // reach further (make-detector takes the cue's share from
  // defaultSavingsShare).
  float ownMDLScore = 100000.0f;
  float thresholdFraction = 0.005f;
  float savingsFraction = 0.008f;
  // The support checks the detector applies to hypotheses in scenes (their
  // vote score against the own score, the share of the object they cover,
  // their places and features; 0: revovav's defaults or none).
  SupportRules support;
  // revovav's fixed threshold for resampled hypotheses stands for this share
  // of the object's own resampled MDL score (make-detector takes the cue's,
  // CueDefaults::resampledShare): with HesAff/SIFT on the scene suite
  // resampled true objects keep from about 1.5% to 65% of it, hypotheses on
  // clutter at most about 1%; other cues' clutter reaches further.
  float resampledThreshold = 45000.0f;
  float resampledFraction = 0.012f;
  // A larger object (pixels of its box) is learnt from the photo scaled down
  // to this size: finer detail seldom shows in scenes, while the features,
  // and the clustering's time with their square, grow with the area. The
  // detector keeps the photo's own coordinates and object size.
  float maxObjectArea = 250000.0f;
  // At most this many features (an even share of every view and scale) are
  // clustered, whatever the cue finds; the synthetic views only fill what
  // the photo's own views leave.
  size_t maxFeatures = 6000;
};

// The object: its mask (1 on the object) and bounding box.
struct TrainingObject {
  FloatPlane image;
  FloatPlane mask;
  int boxX0 = 0, boxY0 = 0, boxWidth = 0, boxHeight = 0;
};

bool loadTrainingObject(const TrainingOptions &options, TrainingObject &object,
                        std::string &error);

// Builds the model (codebook, occurrences, settings); thresholds not yet set.
bool learnCodebook(const TrainingOptions &options, const TrainingObject &object,
                   DetectorModel &model, std::string &error, std::ostream &log);

// Runs the model on a grey image: extraction, matching, voting, hypotheses
// (with their segmentations in segs unless keepSegmentations is false).
// With scored given, only the hypotheses it accepts get an MDL score. The
// object's own photo is searched with kTrainingResponseFactor (extractCue)
// and without the fine octave, which finds the detail of objects smaller
// than their photo: on the object at its own size its regions only add
// small hypotheses of its parts and pull its own one off scale 1. Scenes
// are searched with it, as revovav searches them. A "Patch3" cue's matches
// are bounded to ten million votes (each feature's strongest ones), which
// only a large photo reaches.
bool detectInPlane(DetectorModel &model, const FloatPlane &grey, std::vector<Hypothesis> &hypos,
                   std::vector<Segmentation> &segs, std::string &error,
                   bool keepSegmentations = true,
                   const std::function<bool(const Hypothesis &)> &scored = nullptr,
                   float responseFactor = 1.0f, bool fineOctave = true);

// Whether a hypothesis stands where the object is in its photo: near the
// box centre at about the training scale.
bool atOwnPlace(const TrainingObject &object, const Hypothesis &h);

// Weights the votes so that the object's hypothesis in its own photo has
// the MDL score ownMDLScore (less when the minimum savings would exceed
// revovav's largest threshold), then sets t_S and the minimum savings to shares
// of that hypothesis's scores; false when the object is not found there.
bool setThresholds(const TrainingOptions &options, const TrainingObject &object,
                   DetectorModel &model, std::string &error, std::ostream &log);

// The least share of the own resampled score that revovav's resampled
// threshold may stand for. The share F divides the normaliser, which raises
// one vote's cap to cap / normaliser = cap x (threshold / F) / own resampled
// score: the own resampled score after the division, threshold / F, times
// the cap's share of the score before it. An object found in its photo
// scores many votes, so the cap stays below the own resampled score after
// the division, which a detector file's max_vote_weight must hold
// (kMaxVoteWeightRange): F >= threshold / its largest value.
float leastResampledShare(float resampledThreshold);

#endif
