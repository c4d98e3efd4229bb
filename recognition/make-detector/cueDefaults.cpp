#include "recognition/make-detector/cueDefaults.h"

#include <algorithm>
#include <string>

#include "recognition/outside/model/recoSettings.h"

namespace {

struct Shares {
  float threshold;  // t_S
  float savings;    // minimum savings
};

// Each extractor with SIFT features, as calibrated without synthetic views:
// SSD normaliser and shares. The normaliser is 0.002 where that found more
// objects than 0.004 within the same false positives; EdgeLap and uniform
// were not tried at 0.002. The shares of the other feature types follow
// from these rows (below); the SIFT pairs of kSiftPairs replace them.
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
    {0.004f, {0.005f, 0.015f}},  // HarAff
    {0.004f, {0.005f, 0.015f}},  // HesAff
    {0.004f, {0.015f, 0.015f}},  // MSER
    {0.002f, {0.005f, 0.04f}},  // HarHesLap
    {0.004f, {0.0075f, 0.03f}},  // MSER2
    {0.004f, {0.005f, 0.06f}},  // SURF
    {0.004f, {0.005f, 0.06f}},  // EdgeLap
};

// SIFT pairs recalibrated on the suite: learnt also from the synthetic
// views where they found more objects within the false positives, with a
// sparse-support share of their own (0: revovav's) where a larger one
// dropped false hypotheses that the shares could not, and HarLap's SSD
// normaliser at 0.002, which found more objects with the views. HesLap also
// learns from slanted views (its regions do not adapt to a slant) and
// searches scenes with the fine octave (cueExtraction.cpp): together they
// found more objects within the false positives. HarLap, HarHesLap and
// HesLap learn from blurred views too, and search scenes with the fine
// octave: a scene's blur moves their regions' scales and changes their
// descriptors (HesLap's only paid once it searched below featcraft's
// threshold, cueExtraction.cpp); so does SURF.
// Some take support rules of their own too: a narrow-support share of vote
// score times covered share against the own score times s^2 and the fewest
// features judged so (DetectorModel::dropNarrowSupport; 0: revovav's), a
// least number of places their support must take (0: any) and the fewest
// distinct features of any hypothesis (dropFewFeatures; 0: any), the
// least MDL score per vote against the own photo's
// (DetectorModel::dropLowSavingsPerVote; 0: no check), whether smaller
// hypotheses nested in stronger ones are dropped (nestedSmaller),
// whether hypotheses take the scale of their fitted pose (fittedScale) and
// whether the savings per vote are checked again in the MDL selection
// (selectedSavingsPerVote) and the MDL share under which those checks judge
// a hypothesis (savingsPerVoteBelow; 0: every one), and the layout rules:
// the least share of a hypothesis' supporting features that agree with the
// pose fitted to its object and the least share of the object's coarse grid
// their occurrences cover (DetectorModel::layoutAgrees; 0: no check).
struct SiftPair {
  int extractor;
  float ssdNormalizer;
  Shares shares;
  bool views;
  SupportRules support;
  bool slantedViews = false;
  bool blurredViews = false;
  bool shrunkBlurredViews = false;
};
const SiftPair kSiftPairs[] = {
    {kExtHarLap, 0.002f, {0.005f, 0.02f}, true, {}, false, true},
    // The Laplace cues' weak true objects lay among the facade's windows
    // found on other facades and on a house, which gather many votes that
    // explain little of the facade. Their stronger true hypotheses explain
    // little per vote too (a fish's many votes on its own scales): the
    // savings-per-vote check judges only the weak ones. HarHesLap keeps the
    // default sparse share: a small butterfly found from few votes over its
    // box lay under HesLap's.
    {kExtHesLap, 0.002f, {0.005f, 0.03f}, true, {0.04f, 0, 0, 0, 0, 0.75f, 0, false, true, 0.06f},
     true, true},
    {kExtHarHesLap, 0.002f, {0.005f, 0.02f}, true, {0, 0, 0, 0, 0, 0.75f, 0, true, true, 0.05f},
     false, true},
    // MSER's false hypotheses were a few nested regions at one spot. A blur
    // merges or loses its small regions: learnt also from the shrunk views
    // blurred, it finds more small objects, and more again since it keeps
    // their regions at a smaller stability margin (cueExtraction.cpp).
    {kExtMSER, 0.004f, {0.0075f, 0.012f}, true, {0, 0, 2}, false, false, true},
    {kExtMSER2, 0.004f, {0.015f, 0.008f}, true, {0.04f}},
    // SURF's hypotheses of one to three features on other things are as
    // common as its true ones, but a true object of few features still
    // covers more of the object than those parts found elsewhere. Learnt
    // from blurred views too, it finds more small and blurred objects; what
    // they raise on other things explains little of the object per vote
    // (the savings-per-vote share). With SIFT it searches at a lower SURF
    // threshold (cueExtraction.cpp), which gives its true objects two
    // features or more; one large region matching many clusters raised a
    // hypothesis of the object from a single feature on other things. Its
    // votes for a facade gathered a step off its scale: hypotheses take the
    // scale of the pose fitted to their features.
    {kExtSURF, 0.004f, {0.015f, 0.04f}, true, {0, 0.01f, 0, 1, 2, 0.5f, 0, true}, false, true},
    // Harris' fixed-scale regions raise hypotheses from one or two regions
    // that match many clusters; its true objects, learnt at the denser
    // scales below, always show three or more. Its votes reach a few object
    // scales only (its three region scales over the training scales): the
    // fitted pose's scale sets the box. The facade's windows found on other
    // facades, also beside the facade itself, explain little per vote once
    // a true object's pixels are taken: the savings-per-vote check is made
    // again in the MDL selection.
    {kExtHarris, 0.004f, {0.005f, 0.04f}, false, {0, 0.005f, 0, 0, 3, 0.5f, 0, true, true}},
    // The dense grid's fixed region scales vote for a few object scales
    // only: hypotheses take the scale of the pose fitted to their features.
    // Scenes are sampled on a grid half as wide as the photo's
    // (cueExtraction.cpp), which gives an object's true hypotheses about
    // four times the votes per unit of area: its sparse share is four times
    // what the photo's grid took, its narrow share three times (more dropped
    // large, tilted objects, whose support covers less of their box).
    // Clutter it matches gathers little per unit of area. The finer grid
    // also gives a true object a larger MDL score than its own photo's, so
    // the minimum savings exceed the own score (make-detector lowers the own
    // score instead): the facade's detector on other facades stays below.
    // A grid region does not follow a scene's blur, which smooths its patch:
    // a small object seen through it showed few regions that matched (a
    // fish at 0.45 of its size, blurred by 1.5, 9% of them). Learnt also from
    // the shrunk views blurred, small blurred objects match more of theirs.
    // The photo blurred at its own size adds regions that match small
    // blurred objects, but also raised the facade's detector on fur-like and
    // window-like clutter as high as the weak true objects. That clutter's
    // grid regions match the facade here and there: few of them agree with
    // one pose of it, where a true object's mostly do. A hypothesis of which
    // fewer than 35% agree is dropped, which lets the minimum savings fall.
    {kExtUniform, 0.004f, {0.005f, 1.5f}, false,
     {0.6f, 0.3f, 0, 0, 0, 0, 0, true, false, 0, 0.35f}, false, true, true},
    // The DoG regions since they are described in the image's frame, with
    // the fine octave in scenes (cueExtraction.cpp). Their regions come at
    // pyramid levels 1.5 apart, and an object's inner part also votes for
    // it a level smaller, where it stands: such hypotheses nested in a
    // stronger one are dropped. The whole object a level off its scale
    // still votes for itself there: hypotheses take the scale of the pose
    // fitted to their features. A blur loses the small DoG regions of a
    // small object: both learn from the shrunk views blurred too (not from
    // the turned and shrunk views, whose copies lifted clutter as much).
    // eDoG's edge points match as LDoG's do once learnt so; its narrow
    // share dates from before and is kept.
    {kExtLDoG, 0.004f, {0.005f, 0.4f}, false, {0, 0, 0, 0, 0, 0, 1, true}, false, false, true},
    {kExtEDoG, 0.004f, {0.005f, 0.5f}, false, {0, 0.0075f, 0, 0, 0, 0, 1, true}, false, false, true},
    // EdgeLap's false hypotheses among look-alikes were fur-like edges
    // matching two codebook entries in two places of the box; its true
    // objects take three places or more. Most of its misses were too few
    // matches: learnt also from the turned, shrunk and blurred views it
    // matches more of small, turned and blurred objects, and the places
    // rule keeps what those views raise on clutter out. The baboon's
    // detector on one spot of a house's wall agreed with its pose there but
    // in one or two cells of its 4 x 4 grid: a hypothesis whose agreeing
    // support covers less than a fifth of the grid is dropped. Its regions'
    // Laplacian peaks are judged against their edge's strength
    // (cueExtraction.cpp), which keeps dim objects' regions and leaves
    // fur-like clutter out of scenes: the lower minimum savings then list
    // the weak true objects it kept. Its regions are described at twice
    // their peak's scale (cueExtraction.cpp), which a scene's blur changes
    // far less than featcraft's size: the calibration kept the same shares.
    {kExtEdgeLap, 0.004f, {0.005f, 0.02f}, true, {0, 0, 3, 0, 0, 0, 0, false, false, 0, 0, 0.2f},
     false, true},
    // Harris-affine searches scenes with the fine octave too
    // (cueExtraction.cpp): its small objects' regions lie below its
    // pyramid's finest scale. The finer regions also let parts of the board
    // gather on the look-alike boards; those explain little per vote once a
    // true object's pixels are taken, so the savings per vote are checked
    // in the MDL selection.
    {kExtHarAff, 0.004f, {0.005f, 0.015f}, true, {0, 0, 0, 0, 0, 0.4f, 0, false, true}},
};

// Harris regions come at three fixed scales an octave apart, so the scales
// its votes reach are those of the training images times powers of two:
// with the three default training scales an object between them is found
// at the wrong size. Seven scales a sixth of an octave apart fill the gaps.
const std::vector<float> kHarrisTrainingScales = {0.71f, 0.8f, 0.9f, 1.0f, 1.12f, 1.25f, 1.41f};

// Each feature type on HesAff regions. Other pairs take the stricter of
// their extractor's and their feature type's shares: on a slice of the
// suite that did about as well as their product, which grows too strict
// where both are strict.
const Shares kFeature[kNumFeatureNames] = {
    {0.005f, 0.01f},  // Patch
    {0.06f, 0.03f},  // Patch2
    {0.12f, 0.12f},  // SF
    {0.005f, 0.015f},  // SIFT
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
// does not hold: every pair that listed more than 0.1 false positives per
// image with it on a slice of the suite, and the uniform and EdgeLap rows
// (but uniform/SURF128, which kept to 0.067).
// Where clutter scores as high as the object, the shares climb to more than
// half of the own scores (0.8 where even that lets clutter through).
struct PairDefaults {
  const char *extractor, *feature;
  Shares shares;
};
const PairDefaults kMeasuredPairs[] = {
    {"HesLap", "Patch", {0.005f, 0.2f}},
    {"HarLap", "DI", {0.04f, 0.03f}},
    {"HarLap", "GLOH", {0.005f, 0.02f}},
    {"HarLap", "Patch", {0.06f, 0.06f}},
    {"HarLap", "Patch2", {0.15f, 0.2f}},
    {"HarLap", "Patch3", {0.005f, 0.5f}},
    {"HarLap", "SF", {0.3f, 0.3f}},
    {"HarLap", "SURF128", {0.08f, 0.04f}},
    {"HarLap", "SURF64", {0.005f, 0.1f}},
    {"HarLap", "Spin", {0.1f, 0.05f}},
    {"Harris", "CF", {0.4f, 0.8f}},
    {"Harris", "DI", {0.3f, 0.6f}},
    {"Harris", "GLOH", {0.005f, 0.5f}},
    {"Harris", "GPCA", {0.8f, 0.8f}},
    {"Harris", "Mom", {0.005f, 0.8f}},
    {"Harris", "Patch", {0.25f, 0.15f}},
    {"Harris", "Patch2", {0.3f, 0.4f}},
    {"Harris", "SC", {0.6f, 0.25f}},
    {"Harris", "SF", {0.8f, 0.8f}},
    {"Harris", "SURF128", {0.05f, 0.3f}},
    {"Harris", "SURF64", {0.06f, 0.3f}},
    {"Harris", "Spin", {0.25f, 0.5f}},
    {"LDoG", "CF", {0.8f, 0.6f}},
    {"LDoG", "DI", {0.8f, 0.6f}},
    {"LDoG", "GLOH", {0.005f, 0.8f}},
    {"LDoG", "GPCA", {0.8f, 0.8f}},
    {"LDoG", "Patch", {0.2f, 0.6f}},
    {"LDoG", "Patch2", {0.005f, 0.5f}},
    {"LDoG", "Patch3", {0.5f, 0.6f}},
    {"LDoG", "SC", {0.5f, 0.4f}},
    {"LDoG", "SF", {0.6f, 0.8f}},
    {"LDoG", "SURF128", {0.005f, 0.4f}},
    {"LDoG", "SURF64", {0.005f, 0.3f}},
    {"LDoG", "Spin", {0.005f, 0.6f}},
    {"eDoG", "CF", {0.5f, 0.6f}},
    {"eDoG", "DI", {0.4f, 0.6f}},
    {"eDoG", "GLOH", {0.08f, 0.25f}},
    {"eDoG", "GPCA", {0.5f, 0.8f}},
    {"eDoG", "Mom", {0.005f, 0.4f}},
    {"eDoG", "Patch", {0.2f, 0.6f}},
    {"eDoG", "Patch2", {0.2f, 0.3f}},
    {"eDoG", "Patch3", {0.5f, 0.3f}},
    {"eDoG", "SC", {0.2f, 0.3f}},
    {"eDoG", "SF", {0.25f, 0.8f}},
    {"eDoG", "SURF128", {0.2f, 0.3f}},
    {"eDoG", "SURF64", {0.005f, 0.15f}},
    {"eDoG", "Spin", {0.005f, 0.6f}},
    {"HarAff", "DI", {0.02f, 0.02f}},
    {"HarAff", "Patch", {0.03f, 0.02f}},
    {"HarAff", "SF", {0.5f, 0.3f}},
    {"HarAff", "SURF128", {0.005f, 0.08f}},
    {"HarAff", "SURF64", {0.005f, 0.05f}},
    {"HarAff", "Spin", {0.005f, 0.04f}},
    {"HarHesLap", "Patch", {0.005f, 0.15f}},
    {"HesLap", "Patch2", {0.005f, 0.15f}},
    {"MSER", "DI", {0.03f, 0.006f}},
    {"MSER", "Patch", {0.005f, 0.008f}},
    {"MSER", "SURF128", {0.04f, 0.03f}},
    {"MSER", "SURF64", {0.05f, 0.04f}},
    {"MSER", "Spin", {0.005f, 0.04f}},
    {"MSER2", "DI", {0.02f, 0.02f}},
    {"MSER2", "Patch", {0.02f, 0.015f}},
    {"MSER2", "SURF128", {0.05f, 0.04f}},
    {"MSER2", "SURF64", {0.05f, 0.04f}},
    {"SURF", "Patch", {0.03f, 0.04f}},
    {"SURF", "Patch2", {0.08f, 0.08f}},
    {"SURF", "SURF128", {0.06f, 0.06f}},
    {"SURF", "Spin", {0.06f, 0.15f}},
    {"EdgeLap", "GLOH", {0.005f, 0.03f}},
    {"EdgeLap", "Patch", {0.005f, 0.06f}},
    {"EdgeLap", "Patch2", {0.005f, 0.15f}},
    {"EdgeLap", "SF", {0.005f, 0.4f}},
    {"EdgeLap", "GPCA", {0.005f, 0.012f}},
    {"EdgeLap", "Patch3", {0.005f, 0.4f}},
    {"EdgeLap", "SURF128", {0.03f, 0.03f}},
    {"EdgeLap", "SURF64", {0.005f, 0.05f}},
    {"EdgeLap", "DI", {0.02f, 0.04f}},
    {"EdgeLap", "Mom", {0.005f, 0.004f}},
    {"EdgeLap", "Spin", {0.06f, 0.06f}},
    {"uniform", "GLOH", {0.8f, 0.8f}},
    {"uniform", "Patch", {0.8f, 0.8f}},
    {"uniform", "Patch2", {0.8f, 0.8f}},
    {"uniform", "SF", {0.8f, 0.8f}},
    {"uniform", "CF", {0.8f, 0.8f}},
    {"uniform", "GPCA", {0.8f, 0.8f}},
    {"uniform", "Patch3", {0.8f, 0.8f}},
    {"uniform", "SC", {0.8f, 0.8f}},
    {"uniform", "SURF64", {0.8f, 0.12f}},
    {"uniform", "Spin", {0.8f, 0.8f}},
    {"uniform", "DI", {0.8f, 0.8f}},
    {"uniform", "Mom", {0.8f, 0.8f}},
    {"EdgeLap", "CF", {0.005f, 0.05f}},
    {"EdgeLap", "SC", {0.005f, 0.006f}},
};

// The share of the object's own resampled MDL score that revovav's fixed
// threshold for resampled hypotheses stands for, per pair, chosen on the
// scene suite's calibration half as the other shares were: among the shares
// that keep at most 0.05 false positives per image on its plain and on its
// look-alike scenes (or the pair's own figure without resampling, where that
// is higher), the fewest objects lost that the pair lists without
// resampling, then the most found. Resampled clutter keeps up to about 1% of
// the own score with SIFT on the Hessian, Harris-affine, MSER and Laplace
// regions, 5% to 25% on the DoG, Harris, uniform and SURF regions and with
// patches, which resampling then parts from true objects far better than
// their plain minimum savings do (HesLap/Patch finds 51 objects of 72
// instead of 26). Comments: objects found on the whole suite without and
// with resampling, false positives per image with it (plain scenes /
// look-alike scenes), objects lost. Pairs whose plain run lists many false
// objects (uniform, the DoG regions and MSER with patches; HarLap/Patch2;
// Harris, HesAff, HarLap and EdgeLap with Patch3) keep about as many
// resampled or fewer.
// Other pairs keep kDefaultResampledShare.
struct ResampledShare {
  int extractor, feature;
  float share;
};
const ResampledShare kResampledShares[] = {
    {kExtEdgeLap, kFeatSIFT, 0.06f},  // 66 -> 64 of 72, 0.018 / 0.000, 2 lost
    {kExtHarAff, kFeatSIFT, 0.008f},  // 67 -> 67 of 72, 0.000 / 0.030, 0 lost
    {kExtHarHesLap, kFeatSIFT, 0.025f},  // 62 -> 61 of 72, 0.000 / 0.000, 1 lost
    {kExtHarLap, kFeatSIFT, 0.01f},  // 62 -> 60 of 72, 0.000 / 0.000, 2 lost
    {kExtHarris, kFeatSIFT, 0.05f},  // 62 -> 60 of 72, 0.000 / 0.030, 2 lost
    {kExtHesAff, kFeatSIFT, 0.015f},  // 71 -> 71 of 72, 0.018 / 0.030, 1 lost
    {kExtHesLap, kFeatSIFT, 0.015f},  // 62 -> 61 of 72, 0.018 / 0.030, 1 lost
    {kExtLDoG, kFeatSIFT, 0.12f},  // 65 -> 66 of 72, 0.000 / 0.030, 0 lost
    {kExtMSER, kFeatSIFT, 0.02f},  // 68 -> 67 of 72, 0.000 / 0.000, 1 lost
    {kExtMSER2, kFeatSIFT, 0.03f},  // 63 -> 60 of 72, 0.000 / 0.000, 3 lost
    {kExtSURF, kFeatSIFT, 0.1f},  // 64 -> 61 of 72, 0.018 / 0.000, 3 lost
    {kExtEDoG, kFeatSIFT, 0.2f},  // 64 -> 64 of 72, 0.018 / 0.030, 3 lost
    {kExtUniform, kFeatSIFT, 0.08f},  // 62 -> 64 of 72, 0.000 / 0.000, 0 lost
    {kExtEdgeLap, kFeatPatch, 0.15f},  // 42 -> 47 of 72, 0.000 / 0.000, 0 lost
    {kExtHarAff, kFeatPatch, 0.012f},  // 26 -> 26 of 72, 0.088 / 0.091, 0 lost
    {kExtHarHesLap, kFeatPatch, 0.12f},  // 26 -> 52 of 72, 0.000 / 0.030, 0 lost
    {kExtHarLap, kFeatPatch, 0.06f},  // 30 -> 32 of 72, 0.018 / 0.000, 0 lost
    {kExtHarris, kFeatPatch, 0.015f},  // 39 -> 45 of 72, 0.018 / 0.121, 0 lost
    {kExtHesAff, kFeatPatch, 0.015f},  // 56 -> 57 of 72, 0.018 / 0.030, 2 lost
    // 0.12 (51 found, 0.035 / 0.030) puts the calibration half's look-alikes
    // at the goal itself (0.050), and the fish learnt from the demo keeps
    // 13.6% on a photo of Suzanne: the next step up.
    {kExtHesLap, kFeatPatch, 0.15f},  // 26 -> 48 of 72, 0.018 / 0.000, 0 lost
    {kExtLDoG, kFeatPatch, 0.25f},  // 51 -> 43 of 72, 0.281 / 0.273, 13 lost
    {kExtMSER, kFeatPatch, 0.4f},  // 34 -> 38 of 72, 0.421 / 0.788, 5 lost
    {kExtMSER2, kFeatPatch, 0.008f},  // 34 -> 40 of 72, 0.088 / 0.000, 0 lost
    {kExtSURF, kFeatPatch, 0.08f},  // 50 -> 50 of 72, 0.018 / 0.121, 0 lost
    {kExtEDoG, kFeatPatch, 0.25f},  // 42 -> 42 of 72, 0.404 / 0.970, 6 lost
    {kExtUniform, kFeatPatch, 0.01f},  // 8 -> 13 of 72, 4.965 / 4.091, 0 lost
    {kExtEdgeLap, kFeatPatch2, 0.3f},  // 36 -> 41 of 72, 0.035 / 0.000, 5 lost
    {kExtHarAff, kFeatPatch2, 0.04f},  // 33 -> 33 of 72, 0.000 / 0.152, 0 lost
    {kExtHarHesLap, kFeatPatch2, 0.08f},  // 39 -> 38 of 72, 0.000 / 0.030, 1 lost
    {kExtHarLap, kFeatPatch2, 0.025f},  // 19 -> 21 of 72, 0.281 / 0.152, 0 lost
    {kExtHarris, kFeatPatch2, 0.08f},  // 45 -> 50 of 72, 0.035 / 0.303, 0 lost
    {kExtHesAff, kFeatPatch2, 0.06f},  // 59 -> 53 of 72, 0.053 / 0.030, 6 lost
    {kExtHesLap, kFeatPatch2, 0.12f},  // 32 -> 51 of 72, 0.018 / 0.000, 0 lost
    {kExtLDoG, kFeatPatch2, 0.3f},  // 48 -> 58 of 72, 1.789 / 1.333, 6 lost
    {kExtMSER, kFeatPatch2, 0.02f},  // 29 -> 32 of 72, 0.053 / 0.091, 0 lost
    {kExtMSER2, kFeatPatch2, 0.02f},  // 32 -> 35 of 72, 0.035 / 0.030, 0 lost
    {kExtSURF, kFeatPatch2, 0.2f},  // 42 -> 44 of 72, 0.000 / 0.000, 1 lost
    {kExtEDoG, kFeatPatch2, 0.25f},  // 54 -> 59 of 72, 1.526 / 1.788, 1 lost
    {kExtUniform, kFeatPatch2, 0.06f},  // 8 -> 19 of 72, 4.754 / 3.970, 1 lost
    // Its plain run lists 0.596 / 1.394; no share up to 0.5 lists fewer.
    {kExtEdgeLap, kFeatPatch3, 0.6f},  // 22 -> 23 of 72, 0.386 / 0.455, 6 lost
    {kExtHarAff, kFeatPatch3, 0.3f},  // 6 -> 8 of 72, 0.018 / 0.061, 0 lost
    {kExtHarHesLap, kFeatPatch3, 0.03f},  // 4 -> 4 of 72, 0.000 / 0.000, 0 lost
    {kExtHarLap, kFeatPatch3, 0.5f},  // 11 -> 41 of 72, 0.474 / 0.758, 0 lost
    {kExtHarris, kFeatPatch3, 0.06f},  // 18 -> 26 of 72, 0.456 / 1.273, 0 lost
    {kExtHesAff, kFeatPatch3, 0.25f},  // 16 -> 19 of 72, 0.667 / 1.182, 1 lost
    {kExtHesLap, kFeatPatch3, 0.03f},  // 4 -> 4 of 72, 0.000 / 0.000, 0 lost
    {kExtLDoG, kFeatPatch3, 0.3f},  // 29 -> 36 of 72, 0.596 / 1.152, 1 lost
    {kExtMSER, kFeatPatch3, 0.03f},  // 5 -> 5 of 72, 0.000 / 0.000, 0 lost
    {kExtMSER2, kFeatPatch3, 0.04f},  // 6 -> 7 of 72, 0.053 / 0.061, 0 lost
    {kExtSURF, kFeatPatch3, 0.5f},  // 6 -> 8 of 72, 0.018 / 0.061, 0 lost
    {kExtEDoG, kFeatPatch3, 0.25f},  // 30 -> 34 of 72, 0.930 / 1.455, 0 lost
    {kExtUniform, kFeatPatch3, 0.08f},  // 5 -> 10 of 72, 1.719 / 1.394, 0 lost
};

CueDefaults sharesAndViews(int extractor, int feature) {
  CueDefaults d;
  if (extractor < 0 || extractor >= kNumExtractorNames || feature < 0 ||
      feature >= kNumFeatureNames)
    return d;
  const ExtractorDefaults &e = kExtractor[extractor];
  // The affine extractors' shares were calibrated with the views for every
  // feature type.
  d.syntheticViews = extractor == kExtHesAff || extractor == kExtHarAff;
  d.ssdNormalizer = e.ssdNormalizer;
  if (feature == kFeatSIFT && extractor == kExtHarris) d.trainingScales = kHarrisTrainingScales;
  if (feature == kFeatSIFT)
    for (const SiftPair &p : kSiftPairs)
      if (p.extractor == extractor) {
        d.ssdNormalizer = p.ssdNormalizer;
        d.thresholdShare = p.shares.threshold;
        d.savingsShare = p.shares.savings;
        d.syntheticViews = p.views;
        d.support = p.support;
        d.slantedViews = p.slantedViews;
        d.blurredViews = p.blurredViews;
        d.shrunkBlurredViews = p.shrunkBlurredViews;
        return d;
      }
  const Shares &f = kFeature[feature];
  for (const PairDefaults &p : kMeasuredPairs)
    if (kExtractorNames[extractor] == std::string(p.extractor) &&
        kFeatureNames[feature] == std::string(p.feature)) {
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

}  // namespace

CueDefaults cueDefaults(int extractor, int feature) {
  CueDefaults d = sharesAndViews(extractor, feature);
  for (const ResampledShare &r : kResampledShares)
    if (r.extractor == extractor && r.feature == feature) d.resampledShare = r.share;
  return d;
}
