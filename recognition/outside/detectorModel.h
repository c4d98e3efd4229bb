#ifndef RECOGNITION_OUTSIDE_DETECTORMODEL_H
#define RECOGNITION_OUTSIDE_DETECTORMODEL_H

// One learnt detector without its panels: the values of its detector file,
// a codebook and an occurrence table per cue, and the test-image state of a
// recognition run (matches, votes, hypotheses, segmentations).

#include <map>
#include <functional>
#include <string>
#include <vector>

#include "recognition/outside/codebook.h"
#include "recognition/outside/recoSettings.h"
#include "recognition/outside/sharedContainer.h"
#include "recognition/outside/vsm.h"

// Detector file, a keyword file of type "detector": one "key=value" line
// per panel value, "cues=N" and per cue "cue<i>.<key>=value"; codebook and
// occurrence file names are relative to the detector file's directory.
// "object_real_height" (world units) may be missing: files written before
// it existed get the default.
struct DetectorFile {
  DetectorValues det;
  RecoValues reco;
  std::vector<CueValues> cues;
};

// Refuses (naming file and line) a missing key, a value that is not a
// finite number, a negative or huge count, a scale step <= 0, a minimum
// above its maximum and an unknown type; `out` is left alone then.
bool readDetectorFile(const std::string &fileName, DetectorFile &out, std::string &error);
bool writeDetectorFile(const std::string &fileName, const DetectorFile &file,
                       std::string &error);

// Companion file names that belong to one detector file alone: its whole
// file name (without directory), the cue's number when it is not the first,
// extractor and feature, and the suffix ("fish.det-HesLap-SIFT.codebook").
// Another detector in the same folder ("fish.v2") never shares them.
std::string companionFileName(const std::string &detectorFile, int cueIndex, const CueValues &cue,
                              const char *suffix);
// Gives every cue of the file the companion names of detectorFile.
void nameCompanionsAfter(DetectorFile &file, const std::string &detectorFile);

// A category or pose name is one line of the detector file: true when the
// text holds no line break or other control character; else false with
// the reason (what names the field).
bool detectorNameFits(const std::string &text, const char *what, std::string &error);

// The directory part of a file name, with its final "/" ("" when none).
std::string directoryOf(const std::string &fileName);

typedef std::map<std::string, SharedContainer<Codebook>> CodebookCache;
typedef std::map<std::string, SharedContainer<MatchList>> MatchCache;

class DetectorModel {
 public:
  DetectorFile settings;
  std::vector<SharedContainer<Codebook>> codebooks;  // per cue
  std::vector<std::string> codebookPaths;             // per cue, as opened
  // The detector file and every codebook and occurrence file it was loaded
  // from (outputs must never replace them).
  std::vector<std::string> sourceFiles;
  std::vector<VSM> cueVSMs;                              // per cue: its occurrences
  VSM ownVSM;                                            // the detector's voting space

  // Test-image state, per cue.
  std::vector<std::vector<InterestPoint>> points, pointsMirrored;
  std::vector<MatchList> matches, matchesMirrored;

  int numCues() const { return (int)settings.cues.size(); }

  // Loads the detector file, then every codebook and occurrence file; they
  // must agree in their number of clusters. Nothing changes on a failure.
  // Codebooks already in the cache (by file name) are shared.
  bool load(const std::string &fileName, std::string &error, CodebookCache *cache = nullptr);
  // Writes the detector file and, next to it, every cue's codebook and
  // occurrence file under the names of the cue values: each through a
  // temporary file, all renamed together once every one is complete, so
  // that a failed save leaves the earlier files as they were.
  bool save(const std::string &fileName, std::string &error) const;

  // Matches the features of cue j (of the image, or of the mirror image) to
  // the cue's codebook; cached by codebook file when a cache is given.
  void compareFeatures(int cue, const std::vector<FeatureValues> &features, bool mirrored,
                       MatchCache *cache = nullptr);

  // Votes with every cue's matches, finds the hypotheses of at least t_S
  // and gives each its segmentation (cues combined by the detector's
  // method) and MDL score. hypos and segs are filled in the same order;
  // without keepSegmentations segs stays empty (each segmentation is
  // dropped once it has given its score, so that many hypotheses on a
  // large image do not all hold their planes at once). With scored given,
  // only the hypotheses it accepts are segmented; the others keep MDL 0.
  void processTestImg(int width, int height, int binSize, std::vector<Hypothesis> &hypos,
                      std::vector<Segmentation> &segs, bool verbose,
                      bool keepSegmentations = true,
                      const std::function<bool(const Hypothesis &)> &scored = nullptr);

  // The combined segmentation of one hypothesis from its votes.
  Segmentation segmentHypothesis(const Hypothesis &h, const std::vector<HoughVote> &votes,
                                 int width, int height) const;
};

#endif
