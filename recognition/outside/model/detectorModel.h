#ifndef RECOGNITION_OUTSIDE_DETECTORMODEL_H
#define RECOGNITION_OUTSIDE_DETECTORMODEL_H

// One learnt detector without its panels: the values of its detector file,
// a codebook and an occurrence table per cue, and the test-image state of a
// recognition run (matches, votes, hypotheses, segmentations).

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "recognition/outside/model/codebook.h"
#include "recognition/outside/model/objectPose.h"
#include "recognition/outside/model/recoSettings.h"
#include "recognition/outside/model/sharedContainer.h"
#include "recognition/outside/model/vsm.h"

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
// The file a detector saved under `fileName` is written to: the name itself,
// or for a symbolic link the file the link leads to, so that the detector
// file and the companion files named after it lie together beside it (and
// detectors that a link named one after another keep their own companions).
std::string savedDetectorFile(const std::string &fileName);

// A category or pose name is one line of the detector file: true when the
// text holds no line break or other control character; else false with
// the reason (what names the field).
bool detectorNameFits(const std::string &text, const char *what, std::string &error);

// The directory part of a file name, with its final "/" ("" when none).
std::string directoryOf(const std::string &fileName);
// A file named in a detector file: relative to the detector's directory
// unless absolute.
std::string besides(const std::string &detectorFile, const std::string &name);

// How a hypothesis' supporting votes lay out the object (supportLayout):
// its distinct supporting features and those that agree with the object's
// pose, and the share of the grid cells of the learnt box (those holding an
// occurrence) that the agreeing votes' occurrences lie in.
struct SupportLayout {
  size_t features = 0, agreeing = 0;
  float covered = 0;
};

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
  // Whether the voting space keeps the image's votes once its hypotheses
  // are found (they are read again only to be looked at); a busy image
  // casts millions, which the segmentations after the search need not share
  // the memory with.
  bool keepVotes = true;

  // Test-image state, per cue.
  std::vector<std::vector<InterestPoint>> points, pointsMirrored;
  std::vector<MatchList> matches, matchesMirrored;

  int numCues() const { return (int)settings.cues.size(); }

  // Loads the detector file, then every codebook and occurrence file; the
  // codebooks must have the dimension of their cue's feature type and the
  // occurrence files the codebooks' number of clusters. Nothing changes on
  // a failure. Codebooks already in the cache (by file name) are shared.
  // The files are read under a shared lock of their directory, so that a
  // detector being replaced is read whole before or whole after.
  bool load(const std::string &fileName, std::string &error, CodebookCache *cache = nullptr);
  // The same, reading each file from actual[name] when the map holds its
  // name (make-detector's check of its temporaries); no lock, no cache.
  bool loadFiles(const std::string &fileName, std::string &error, CodebookCache *cache,
                 const std::map<std::string, std::string> *actual);

  // Checks the written files before they replace anything: receives the
  // temporary file of every output name; false with the error refuses them.
  typedef std::function<bool(const std::map<std::string, std::string> &temporaries,
                             std::string &error)>
      SaveCheck;
  // Writes the detector file and, next to it, every cue's codebook and
  // occurrence file under the names of the cue values: each through a
  // temporary file of this run, checked (when a check is given) and then
  // all renamed together under an exclusive lock of the directory, so that
  // a failed save or check leaves the earlier files as they were and two
  // saves of one name never mix their files.
  bool save(const std::string &fileName, std::string &error,
            const SaveCheck &check = nullptr) const;

  // Matches the features of cue j (of the image, or of the mirror image) to
  // the cue's codebook; cached by codebook file when a cache is given.
  void compareFeatures(int cue, const std::vector<FeatureValues> &features, bool mirrored,
                       MatchCache *cache = nullptr);
  // The same with the matches made as the features were extracted, when
  // they were made with this cue's codebook and values for `count`
  // features: they are moved out of along. False, nothing done, otherwise.
  bool takeMatchesAlong(int cue, MatchesAlong &along, size_t count, bool mirrored,
                        MatchCache *cache = nullptr);
  // The key of a cue's matches of `features` features in a match cache.
  std::string matchKey(int cue, size_t features) const;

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

  // Drops the hypotheses whose supporting features (at least
  // kLocalPatternFeatures of them in the box) all lie in one of the box's
  // kLocalParts x kLocalParts parts.
  void dropLocalPatterns(std::vector<Hypothesis> &hypos,
                         std::vector<std::vector<HoughVote>> &support) const;
  static constexpr int kLocalParts = 4;
  static constexpr size_t kLocalPatternFeatures = 4;
  static constexpr float kLocalPatternMaxScale = 1.2f;

  // Drops the hypotheses whose vote score is below `share` (kSparseShare
  // where it is 0) of the own score times the squared scale (nothing when
  // the own score is unknown, 0).
  void dropSparseSupport(std::vector<Hypothesis> &hypos,
                         std::vector<std::vector<HoughVote>> &support, float ownScore,
                         float share) const;
  static constexpr float kSparseShare = 0.015f;

  // The share (0 .. 1) of the object's learnt box that the regions of the
  // occurrences behind the votes cover, on a kCoverGrid x kCoverGrid grid.
  float coveredShare(const std::vector<HoughVote> &votes) const;
  static constexpr int kCoverGrid = 24;
  // Drops the hypotheses of `minFeatures` (kLocalPatternFeatures where it
  // is 0) or more features whose vote score times the covered share of
  // their support is below `share` (kCoveredShare where it is 0) of the own
  // score times the squared scale (nothing when the own score is unknown, 0).
  void dropNarrowSupport(std::vector<Hypothesis> &hypos,
                         std::vector<std::vector<HoughVote>> &support, float ownScore,
                         float share = 0, int minFeatures = 0) const;
  static constexpr float kCoveredShare = 0.0038f;
  // The largest feature count a detector file may give for these rules.
  static constexpr int kMaxFeatureCount = 1000;
  // Drops the hypotheses whose supporting features lie in fewer than
  // leastParts cells of a grid of a quarter of the box's width and height
  // (nothing when leastParts is at most 1).
  void dropClusteredSupport(std::vector<Hypothesis> &hypos,
                            std::vector<std::vector<HoughVote>> &support, int leastParts) const;
  // Drops the hypotheses supported by fewer than `least` distinct features
  // (nothing for 0 or 1).
  void dropFewFeatures(std::vector<Hypothesis> &hypos,
                       std::vector<std::vector<HoughVote>> &support, int least) const;
  // Drops the scored hypotheses (all where scored is empty) whose MDL
  // score per unit of vote score is below savingsPerVoteShare of the own
  // photo's (nothing when the share or either own score is unknown, 0);
  // with savingsPerVoteBelow only those whose MDL score is under that share
  // of the own photo's.
  // segs, where it holds one segmentation per hypothesis, follows.
  void dropLowSavingsPerVote(std::vector<Hypothesis> &hypos, std::vector<Segmentation> &segs,
                             const std::function<bool(const Hypothesis &)> &scored) const;
  // Whether an MDL score of mdlScore is enough savings for h's vote score
  // by that check (always, without it).
  bool savingsPerVoteReached(const Hypothesis &h, float mdlScore) const;
  // Whether the check is made again in the MDL selection, on the savings a
  // hypothesis keeps beside those selected before it (selectedSavingsPerVote).
  bool checksSelectedSavings() const {
    return settings.reco.selectedSavingsPerVote && settings.reco.savingsPerVoteShare > 0;
  }
  // The distinct features (per cue and side) the votes came from.
  static size_t distinctFeatures(const std::vector<HoughVote> &votes);
  // Whether h is smaller than one of the stronger hypotheses of the
  // detector and each one's box holds the other's centre: a part of that
  // object read at a smaller scale.
  static bool nestedInLarger(const Hypothesis &h, const std::vector<Hypothesis> &stronger);

  // The matched features of the image (or of its mirror image) whose
  // centre lies within `reach` of the hypothesis' centre, each with every
  // occurrence of its matched clusters (the offset mirrored for the mirror
  // image), weighted as its vote: where on the object each feature lies.
  std::vector<PoseCorrespondence> poseCorrespondences(const Hypothesis &hypo, float reach,
                                                      float expFactor, bool mirrored) const;
  // At least as many as poseCorrespondences gives (the occurrences of the
  // matches around the hypothesis, before their weights are checked).
  size_t posePairBound(const Hypothesis &hypo, float reach, bool mirrored) const;
  template <class Visit>
  void forEachMatchNear(const Hypothesis &hypo, float reach, bool mirrored, Visit visit) const;

  // Fits the pose of the hypothesis' object to the matched features around
  // it and moves the hypothesis (centre and box) to the object's centre in
  // that pose; the pose comes back relative to the moved centre. Upright,
  // and the hypothesis left as it is, when no pose fits, fewer than
  // kMinPoseFeatures distinct features agree with it or no more than with
  // the upright pose.
  // With `fitted`, the fitted pose goes there even where it is not taken
  // (relative to the hypothesis' centre as it comes back).
  ObjectPose refinePose(Hypothesis &h, ObjectPose *fitted = nullptr) const;
  // Pose pairs of a hypothesis held at once (28 bytes each); beyond, read in runs.
  static constexpr size_t kHeldPosePairs = size_t(2) << 20;
  static constexpr int kMinPoseFeatures = 4;
  // Gives the hypothesis its fitted pose's scale and the box of that scale
  // around its centre (the detector's fittedScale rule).
  void takePoseScale(Hypothesis &h, const ObjectPose &pose) const;

  // The layout of a hypothesis' supporting votes in a pose of its object,
  // on a grid x grid grid over the learnt box whose cells learntCells
  // (learntLayoutCells) marks.
  SupportLayout supportLayout(const Hypothesis &h, const std::vector<HoughVote> &votes,
                              const ObjectPose &pose, const std::vector<char> &learntCells,
                              int grid) const;
  std::vector<char> learntLayoutCells(int grid) const;
  static int layoutCell(float offset, int size, int grid);
  static constexpr float kLayoutTolerance = 0.05f, kLayoutMinTolerance = 3.0f;
  static constexpr int kLayoutGrid = 4;
  // Whether the hypothesis' support passes the detector's layout rules
  // (layoutShare, layoutCover) in the fitted pose; always without them.
  // learntCells: learntLayoutCells(kLayoutGrid) where layoutCover is set.
  bool layoutAgrees(const Hypothesis &h, const std::vector<HoughVote> &votes,
                    const ObjectPose &fitted, const std::vector<char> &learntCells) const;
  // Drops the hypotheses marked in `misfit` (and their segmentations, where
  // segs holds one per hypothesis).
  static void dropMisfits(std::vector<Hypothesis> &hypos, std::vector<Segmentation> &segs,
                          const std::vector<char> &misfit);

  // The combined segmentation of one hypothesis from its votes, the
  // object's figure laid in the given pose.
  Segmentation segmentHypothesis(const Hypothesis &h, const std::vector<HoughVote> &votes,
                                 int width, int height, const ObjectPose &pose) const;
};

#endif
