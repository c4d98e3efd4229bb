// make-detector: learns a one-cue detector for revovav from one object
// image (and optionally its mask) and writes the detector file with its
// codebook and occurrence files next to it.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <iostream>
#include <sstream>
#include <string>

#include "ImageContent/addressSpace.h"
#include "ImageContent/parallelFor.h"
#include "programFrame/fileNames.h"
#include "programFrame/outputFiles.h"
#include "programFrame/toolMain.h"
#include "recognition/outside/model/recoSettings.h"
#include "recognition/outside/io/fileNames.h"
#include "recognition/outside/io/imageReading.h"
#include "recognition/outside/io/tokenReader.h"
#include "recognition/make-detector/cueDefaults.h"
#include "recognition/make-detector/training.h"

namespace {

void usage(const char *program) {
  std::cout << "usage: " << program << " -i IMAGE -o DETECTOR [options]\n"
            << "  -mask FILE      object mask (white on the object); default: the whole image\n"
            << "  -cue EXT/FEAT   interest regions and features (default HesAff/SIFT)\n"
            << "  -scales LIST    training image scales, comma-separated, at most 8 distinct\n"
            << "                  ones from 0.1 to 10 (default 0.8,1,1.25; Harris with\n"
            << "                  SIFT: 0.71,0.8,0.9,1,1.12,1.25,1.41)\n"
            << "  -step S         voting scale step (default 0.1)\n"
            << "  -R R            match similarity threshold, 0.5 <= R < 1 (default 0.7;\n"
            << "                  0.9 for Patch, whose similarity is the correlation)\n"
            << "  -q Q            SSD normaliser per dimension (default: the cue's, 0.004\n"
            << "                  for HesAff/SIFT)\n"
            << "  -ts F           t_S, the least vote score of a hypothesis, as a share of\n"
            << "                  the object's score in its own image (default: the cue's,\n"
            << "                  0.005 for HesAff/SIFT)\n"
            << "  -savings F      minimum savings as a share of the object's MDL score in its\n"
            << "                  own image, 0 < F <= 1 (default: the cue's, 0.02 for\n"
            << "                  HesAff/SIFT; the cues' settings were chosen on a suite\n"
            << "                  of scenes)\n"
            << "  -realheight H   the object's real height in world units (default 1)\n"
            << "  -category NAME  -pose NAME  -flipped (also detect mirrored objects)\n"
            << "  -resample       re-examine every hypothesis top-down (revovav then keeps\n"
            << "                  hypotheses whose resampled savings reach 45000)\n"
            << "  -rshare F       with -resample: the share of the object's resampled MDL\n"
            << "                  score in its own image that 45000 stands for, "
            << floatText(leastResampledShare(TrainingOptions().resampledThreshold)) << " <=\n"
            << "                  F <= 1 (default: the cue's, 0.015 for HesAff/SIFT)\n";
}

// The share -rshare gives: from the least one a detector file can hold up to
// the whole own resampled score. False after the message.
bool resampledShareFits(const std::string &text, float &share, float resampledThreshold) {
  const float least = leastResampledShare(resampledThreshold);
  if (parseFiniteFloat(text, share) && share >= least && share <= 1) return true;
  std::cerr << "bad value '" << text << "' for -rshare: the share of the object's own resampled "
            << "score must lie from " << floatText(least) << " (a smaller one raises the vote "
            << "cap beyond what a detector file holds) to 1" << std::endl;
  return false;
}

// Every training scale costs a full extraction of the enlarged image: a
// few distinct scales from 0.1 to 10.
const size_t kMaxTrainingScales = 8;

bool parseScales(const std::string &text, std::vector<float> &scales) {
  scales.clear();
  std::stringstream s(text);
  std::string item;
  while (std::getline(s, item, ',')) {
    float v = 0;
    if (!parseFiniteFloat(item, v) || !(v >= 0.1f && v <= 10.0f)) return false;
    if (std::find(scales.begin(), scales.end(), v) != scales.end()) return false;
    scales.push_back(v);
  }
  return !scales.empty() && scales.size() <= kMaxTrainingScales && text.back() != ',';
}

bool parseCue(const std::string &text, CueValues &cue) {
  const std::string::size_type slash = text.find('/');
  if (slash == std::string::npos) return false;
  cue.extractor = extractorTypeByName(text.substr(0, slash));
  cue.feature = featureTypeByName(text.substr(slash + 1));
  return cue.extractor >= 0 && cue.feature >= 0;
}

// A voting step whose scale range from the detector's lowest to its highest
// scale fits the voting space.
bool stepFits(float step) {
  const RecoValues defaults;
  return step > 0 && scaleStepCount(defaults.scaleMin, defaults.scaleMax, step) <= kMaxScaleSteps;
}

// The detector and its companion files must be new names or regular files
// that can be replaced, and none may be one of the inputs. False after the
// message.
bool checkOutputs(const TrainingOptions &o) {
  const std::string dir = directoryOf(o.outputFile);
  const std::string outputs[] = {o.outputFile, dir + o.cue.codebookFile,
                                 dir + o.cue.occurrenceFile};
  for (const std::string &out : outputs) {
    if (refuseLongName(out)) return false;
    const std::string input = overwrittenInput(out, {o.imageFile, o.maskFile});
    if (!input.empty()) {
      std::cerr << "Error: output file '" << out << "' would overwrite the input '" << input
                << "'" << std::endl;
      return false;
    }
    if (!canWriteOutput(out)) {
      std::cerr << "Error: can't write '" << out << "'" << std::endl;
      return false;
    }
    if (outputPlace(out).kind == OutputPlace::kInPlace) {
      std::cerr << "Error: '" << out << "' is not a regular file; a detector and its files "
                << "are replaced together" << std::endl;
      return false;
    }
  }
  return true;
}

// Under an address-space limit, tells the default thread count the photo's
// pixels at its largest scale or view: one thread's run must fit, and every
// thread beyond the first may learn another scale or view beside it. Without
// a limit nothing is read.
void planThreads(const TrainingOptions &o) {
  if (addressSpaceRoom() < 0) return;
  const QSize size = imageFileSize(qtName(o.imageFile));
  if (!size.isValid()) return;
  float largest = 1;
  for (float scale : o.scales) largest = std::max(largest, scale);
  for (const SyntheticView &v : o.syntheticViews) largest = std::max(largest, v.scale);
  const double pixels = (double)size.width() * size.height() * largest * largest;
  planLargestImage(pixels, pixels);
}

int makeDetectorMain(int argc, char **argv) {
  TrainingOptions o;
  o.cue.ssdNormalizer = -1;  // the cue's, unless given
  o.thresholdFraction = -1;
  o.savingsFraction = -1;
  o.resampledFraction = -1;
  o.cue.simThreshold = 0.7f;
  bool similarityGiven = false;
  bool scalesGiven = false;
  bool rshareGiven = false;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    const std::string v = hasValue ? argv[i + 1] : "";
    bool ok = true;
    if (a == "-flipped") {
      o.flipped = true;
      continue;
    }
    if (a == "-resample") {
      o.resample = true;
      continue;
    }
    if (!hasValue) {
      usage(argv[0]);
      return -1;
    }
    if (a == "-i") o.imageFile = v;
    else if (a == "-o") o.outputFile = v;
    else if (a == "-mask") o.maskFile = v;
    else if (a == "-category") o.category = v;
    else if (a == "-pose") o.pose = v;
    else if (a == "-cue") ok = parseCue(v, o.cue);
    else if (a == "-scales") ok = scalesGiven = parseScales(v, o.scales);
    else if (a == "-step")
      ok = parseFiniteFloat(v, o.scaleStep) && kScaleStepRange.holds(o.scaleStep) &&
           stepFits(o.scaleStep);
    else if (a == "-R") {
      ok = parseFiniteFloat(v, o.cue.simThreshold) && kSimilarityRange.holds(o.cue.simThreshold) &&
           o.cue.simThreshold < kSimilarityRange.hi;
      similarityGiven = true;
    }
    else if (a == "-ts")
      ok = parseFiniteFloat(v, o.thresholdFraction) && o.thresholdFraction > 0 &&
           o.thresholdFraction < 1;
    else if (a == "-savings") {
      ok = parseFiniteFloat(v, o.savingsFraction) && o.savingsFraction > 0 &&
           o.savingsFraction <= 1;
    }
    else if (a == "-rshare") {
      if (!resampledShareFits(v, o.resampledFraction, o.resampledThreshold)) return -1;
      rshareGiven = true;
    }
    else if (a == "-realheight")
      ok = parseFiniteFloat(v, o.realHeight) && kRealHeightRange.holds(o.realHeight);
    else if (a == "-q")
      ok = parseFiniteFloat(v, o.cue.ssdNormalizer) && kSsdNormalizerRange.holds(o.cue.ssdNormalizer);
    else {
      usage(argv[0]);
      return -1;
    }
    if (!ok) {
      std::cerr << "bad value '" << v << "' for " << a << std::endl;
      return -1;
    }
    i++;
  }
  if (o.imageFile.empty() || o.outputFile.empty()) {
    usage(argv[0]);
    return -1;
  }
  // The share only sets the normaliser of resampled votes, which a detector
  // without -resample meets only when its panel's box is ticked.
  if (rshareGiven && !o.resample)
    std::cerr << "Warning: -rshare has no effect without -resample (unless \"Resample "
              << "hypotheses\" is ticked for the detector in revovav's window)" << std::endl;
  // Patches are compared by correlation, which edges and smooth ramps reach
  // easily: 0.7 lets them match clusters all over a cluttered photo.
  if (!similarityGiven && o.cue.feature == kFeatPatch) o.cue.simThreshold = 0.9f;
  const CueDefaults defaults = cueDefaults(o.cue.extractor, o.cue.feature);
  if (o.cue.ssdNormalizer < 0) o.cue.ssdNormalizer = defaults.ssdNormalizer;
  if (o.thresholdFraction < 0) o.thresholdFraction = defaults.thresholdShare;
  if (o.savingsFraction < 0) o.savingsFraction = defaults.savingsShare;
  if (o.resampledFraction < 0) o.resampledFraction = defaults.resampledShare;
  if (!defaults.syntheticViews) o.syntheticViews.clear();
  if (defaults.syntheticViews && defaults.slantedViews)
    for (const SyntheticView &v : slantedSyntheticViews()) o.syntheticViews.push_back(v);
  // The blurred views may be learnt without the turned and shrunk ones.
  if (defaults.blurredViews)
    for (const SyntheticView &v : blurredSyntheticViews()) o.syntheticViews.push_back(v);
  if (defaults.shrunkBlurredViews && !defaults.blurredViews)
    for (const SyntheticView &v : shrunkBlurredSyntheticViews()) o.syntheticViews.push_back(v);
  o.support = defaults.support;
  if (!scalesGiven && !defaults.trainingScales.empty()) o.scales = defaults.trainingScales;
  std::string error;
  if (!extractorAvailable(o.cue.extractor) || !featureAvailable(o.cue.feature)) {
    std::cerr << "cue " << kExtractorNames[o.cue.extractor] << "/" << kFeatureNames[o.cue.feature]
              << " not available" << std::endl;
    return -1;
  }
  if (!detectorNameFits(o.category, "category", error) ||
      !detectorNameFits(o.pose, "pose", error)) {
    std::cerr << "Error: " << error << std::endl;
    return -1;
  }
  // The companion files are named after the whole detector file name, so
  // that another detector in the same folder never replaces them; a link
  // is written through, the companions beside the file it leads to.
  o.outputFile = savedDetectorFile(o.outputFile);
  o.cue.codebookFile = companionFileName(o.outputFile, 0, o.cue, ".codebook");
  o.cue.occurrenceFile = companionFileName(o.outputFile, 0, o.cue, ".occurrences");
  if (!checkOutputs(o)) return -1;

  planThreads(o);

  std::cout << "Learning a detector from '" << o.imageFile << "'..." << std::endl;
  TrainingObject object;
  DetectorModel model;
  model.keepVotes = false;
  if (!loadTrainingObject(o, object, error) || !learnCodebook(o, object, model, error, std::cout) ||
      !setThresholds(o, object, model, error, std::cout)) {
    std::cerr << "Error: " << error << std::endl;
    return -1;
  }
  // The photo's votes and matches are no part of the detector: they go
  // before its check below makes its own.
  model.ownVSM.dropVotes();
  std::vector<std::vector<InterestPoint>>().swap(model.points);
  std::vector<std::vector<InterestPoint>>().swap(model.pointsMirrored);
  std::vector<MatchList>().swap(model.matches);
  std::vector<MatchList>().swap(model.matchesMirrored);
  // The written files, read back from this run's temporaries, must load and
  // search the object's image before they replace any file of that name;
  // whether they find the object there is told after.
  // Only the hypotheses at the object's place are scored and listed: the
  // others' segmentations, as large as the photo, would cost more than all
  // the rest of the check.
  std::vector<Hypothesis> hypos;
  const auto atObject = [&](const Hypothesis &h) { return atOwnPlace(object, h); };
  auto selfCheck = [&](const std::map<std::string, std::string> &temporaries, std::string &why) {
    DetectorModel check;
    check.keepVotes = false;
    std::vector<Segmentation> segs;
    if (!check.loadFiles(o.outputFile, why, nullptr, &temporaries) ||
        !detectInPlane(check, object.image, hypos, segs, why, false, atObject,
                       kTrainingResponseFactor, false)) {
      // The messages name the files as they will be called.
      for (const auto &t : temporaries)
        for (size_t at = why.find(t.second); at != std::string::npos; at = why.find(t.second))
          why.replace(at, t.second.size(), t.first);
      why = "the written detector fails its own check: " + why;
      return false;
    }
    return true;
  };
  if (!model.save(o.outputFile, error, selfCheck)) {
    std::cerr << "Error: " << error << std::endl;
    return -1;
  }
  std::cout << "Detector written to '" << o.outputFile << "'." << std::endl;
  std::cout << "Hypotheses in '" << o.imageFile << "':" << std::endl;
  bool ownFound = false;
  for (const Hypothesis &h : hypos) {
    if (!atObject(h)) continue;
    std::cout << "  ";
    printHypothesisMDL(h);
    // Without resampling revovav lists a hypothesis whose savings reach the
    // minimum; a resampled one is judged on its resampled savings.
    ownFound = ownFound || o.resample || h.dScoreMDL >= model.settings.reco.minSavings;
  }
  // The detector is sound as a file, but a user should know that its
  // thresholds pass over the very object it was learnt from.
  if (!ownFound)
    std::cerr << "Warning: the detector does not find the object in its own image '"
              << o.imageFile << "' at its thresholds" << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char **argv) { return runToolMain(makeDetectorMain, argc, argv); }
