#ifndef RECOGNITION_OUTSIDE_RECOSETTINGS_H
#define RECOGNITION_OUTSIDE_RECOSETTINGS_H

// The values behind the stand-in's parameter panels, as plain records, and
// the names of its extractor and feature types. Detector files store these
// values; the panels show and edit them.

#include <limits>
#include <string>
#include <vector>

// Extractor types (index into the extractor names) the stand-in can run.
enum ExtractorType {
  kExtUniform = 0,
  kExtHarris = 1,
  kExtHarLap = 2,
  kExtHesLap = 3,
  kExtLDoG = 4,
  kExtEDoG = 5,
  kExtHarAff = 6,
  kExtHesAff = 7,
  kExtMSER = 8,
  kExtHarHesLap = 9,
  kExtMSER2 = 10,
  kExtSURF = 11,
  kExtEdgeLap = 12
};
// Feature types (index into the feature names); 0 is the patch itself.
enum FeatureType {
  kFeatPatch = 0,
  kFeatSIFT = 3,
  kFeatGLOH = 4,
  kFeatPatch2 = 1,
  kFeatPatch3 = 11,
  kFeatSURF64 = 12,
  kFeatSURF128 = 13
};

const int kNumExtractorNames = 13;
const int kNumFeatureNames = 14;
extern const char *const kExtractorNames[kNumExtractorNames];
extern const char *const kFeatureNames[kNumFeatureNames];
// Index of a name in the table, -1 when it is not there.
int extractorTypeByName(const std::string &name);
int featureTypeByName(const std::string &name);

// A detector's own checks of its hypotheses' support, learnt per cue; no
// panel shows them (0: revovav's default, or no check).
struct SupportRules {
  float sparseShare = 0.0f;      // least vote score of a hypothesis at scale s, as a share of
                                 //   ownScore * s^2 (0: DetectorModel::kSparseShare)
  float narrowShare = 0.0f;      // least vote score times covered share of a hypothesis at
                                 //   scale s, as a share of ownScore * s^2
                                 //   (0: DetectorModel::kCoveredShare)
  int supportParts = 0;          // least number of places (quarters of the box's sides)
                                 //   its supporting features take (0: no least number)
  int narrowFeatures = 0;        // fewest features of a hypothesis judged by narrowShare
                                 //   (0: DetectorModel::kLocalPatternFeatures)
  int leastFeatures = 0;         // fewest distinct features of a hypothesis (0: any)
  float savingsPerVoteShare = 0.0f;  // least MDL score per unit of vote score of a
                                 //   hypothesis, as a share of the own photo's
                                 //   (ownMDL / ownScore; 0: no check)
  int nestedSmaller = 0;         // 1: drop a hypothesis smaller than a stronger one of the
                                 //   detector when each box holds the other's centre (0: keep)
  bool fittedScale = false;      // a hypothesis whose pose is fitted takes the pose's scale
                                 //   (box, MDL score) instead of the voted one
  bool selectedSavingsPerVote = false;  // the savings-per-vote check is made again in the
                                 //   MDL selection, on the savings a hypothesis keeps
                                 //   beside those selected before it
  float savingsPerVoteBelow = 0.0f;  // the savings-per-vote checks judge only hypotheses
                                 //   whose MDL score is below this share of the own
                                 //   photo's (0: every hypothesis)
  float layoutShare = 0.0f;      // least share of a hypothesis' distinct supporting features
                                 //   that agree with the pose fitted to its object (0: no check)
  float layoutCover = 0.0f;      // least share of the learnt box's cells (a coarse grid)
                                 //   that the agreeing votes' occurrences lie in (0: no check)
};

// Recognition parameters of one detector (its recognition panel, and the
// support rules no panel shows).
struct RecoValues : SupportRules {
  float scaleStep = 0.1f;        // voting-space scale step
  float scaleMin = 0.3f;         // lowest and highest object scale searched
  float scaleMax = 2.5f;
  int objWidth = 64;             // training object size in pixels
  int objHeight = 64;
  float threshold = 2.0f;        // "t_S": lowest vote score of a hypothesis
  float minSavings = 100.0f;     // lowest MDL score kept by the selection
  float weightPFig = 0.95f;      // K2/K0: weight of the figure sum in the MDL score
  bool normalizeScale = false;   // divide MDL scores by the squared scale
  float normScaleMin = 0.5f;     //   but never by less than this scale squared
  bool resample = false;         // re-examine hypotheses top-down
  float maxVoteWeight = 1.0f;    // cap of one vote's weight
  float exponentFactor = 1.0f;   // e of the match weight pow(sim, -1/(ln R * e))
  float ownScore = 0.0f;         // vote score in the object's own photo (0: unknown)
  float ownMDL = 0.0f;           // MDL score in the object's own photo (0: unknown)
};

// The voting space of a detector holds (width / bin) x (height / bin) x
// scale steps bins, the scale steps running from scaleMin - step / 2 to
// scaleMax + step / 2. Scale ranges beyond kMaxObjectScale and steps that
// would need more than kMaxScaleSteps bins are refused where they are read
// (detector files, the command line) and cut where a panel sets them.
const int kMaxScaleSteps = 256;
const float kMaxObjectScale = 100.0f;

// The number of scale bins of the range lo .. hi (the object scales) at the
// given step, at least 1; a step that is not positive, or a count beyond
// what an int holds, gives INT_MAX.
int scaleStepCount(float lo, float hi, float step);

// True when the values' scale range fits the voting space; else false with
// the reason.
bool scaleRangeFits(const RecoValues &values, std::string &why);

// The ranges in which the stand-in's code is sound for the values a
// detector file holds: a reader refuses a value outside, make-detector an
// option that would give one, and a detector is never written with one.
struct ValueRange {
  float lo, hi;
  bool holds(float v) const { return v >= lo && v <= hi; }  // false for NaN
};
const ValueRange kScaleStepRange{0.001f, kMaxObjectScale};
const ValueRange kObjectScaleRange{0.01f, kMaxObjectScale};        // scale_min, scale_max
const ValueRange kScoreRange{0.0f, 1e30f};                         // threshold, min_savings
const ValueRange kMinSavingsDivisorRange{0.001f, 1e6f};
const ValueRange kNormScaleMinRange{0.01f, kMaxObjectScale};
const ValueRange kMaxVoteWeightRange{1e-30f, 1e30f};
const ValueRange kExponentFactorRange{0.001f, 1000.0f};
const ValueRange kRealHeightRange{1e-6f, 1e6f};
const ValueRange kRegionScaleRange{0.0f, 1e6f};                    // a cue's min and max scale
const ValueRange kRegionFactorRange{0.1f, 100.0f};
const ValueRange kSsdNormalizerRange{1e-6f, 1e6f};
// R, the lowest similarity of a match, from 0.5 up to (not including) 1. A
// feature matches a cluster within a squared distance of -ln(R) D q (a
// correlation of at least R for Patch), and the codebook's clusters are
// built to that reach too: as R falls the clusters merge and every feature
// matches most of them, each match a vote. The fish detector learnt at
// R = 0.7 has 298 clusters, at 0.5 186, at 0.3 78 and at 0.1 4; its
// resampled search of an 800 x 600 photo took 11 times the CPU of 0.7 at
// 0.5, 23 times at 0.3, and over a gigabyte at 0.01. Below 0.5 a detector
// soon is a handful of clusters that match anything: make-detector -R takes
// this range.
const ValueRange kSimilarityRange{0.5f, 1.0f};  // 1 itself excluded where read

// What a detector file may hold where make-detector once wrote more than it
// takes now: detectors of earlier releases keep loading and scoring as they
// did. make-detector wrote any R strictly between 0 and 1 (those below
// kSimilarityRange load with a warning about their slow searches; 0 and 1
// themselves are excluded where read), and before the ranges above existed
// any positive -q (a warning outside kSsdNormalizerRange: above it every
// feature matches every cluster, below it hardly any) and any positive
// -realheight below 1e6.
const ValueRange kStoredSimilarityRange{0.0f, 1.0f};
const ValueRange kStoredSsdNormalizerRange{std::numeric_limits<float>::denorm_min(),
                                           std::numeric_limits<float>::max()};
const ValueRange kStoredRealHeightRange{std::numeric_limits<float>::denorm_min(), 1e6f};

// One cue of a detector: extractor, feature type, scale range and the
// codebook it matches against.
struct CueValues {
  int extractor = kExtHesAff;
  int feature = kFeatSIFT;
  float minScale = 1.0f;          // interest-region scales kept, in pixels
  float maxScale = 100.0f;
  float regionFactor = 3.0f;      // region radius = scale * factor
  float simThreshold = 0.7f;      // R: lowest similarity of a match
  float ssdNormalizer = 0.002f;   // q: SSD normaliser per dimension
  std::string codebookFile;       // as written in the detector file
  std::string occurrenceFile;
};

// The detector panel's values.
struct DetectorValues {
  std::string category;
  std::string pose;
  float minSavingsDivisor = 1.0f;
  bool flipped = false;
  int cueCombination = 0;  // 0 add, 1 average, 2 maximum
  // The object's real height in world units (the ground plane's units
  // before the world scale divides them).
  float realHeight = 1.0f;
};

#endif
