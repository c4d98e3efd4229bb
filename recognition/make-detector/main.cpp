// make-detector: learns a one-cue detector for revovav from one object
// image (and optionally its mask) and writes the detector file with its
// codebook and occurrence files next to it.
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "recognition/outside/tokenReader.h"
#include "recognition/make-detector/training.h"

namespace {

void usage(const char *program) {
  std::cout << "usage: " << program << " -i IMAGE -o DETECTOR [options]\n"
            << "  -mask FILE      object mask (white on the object); default: the whole image\n"
            << "  -cue EXT/FEAT   interest regions and features (default HesAff/SIFT)\n"
            << "  -scales LIST    training image scales, comma-separated (default 0.8,1,1.25)\n"
            << "  -step S         voting scale step (default 0.1)\n"
            << "  -R R            match similarity threshold, 0 < R < 1 (default 0.7)\n"
            << "  -q Q            SSD normaliser per dimension (default 0.002)\n"
            << "  -category NAME  -pose NAME  -flipped (also detect mirrored objects)\n";
}

bool parseScales(const std::string &text, std::vector<float> &scales) {
  scales.clear();
  std::stringstream s(text);
  std::string item;
  while (std::getline(s, item, ',')) {
    float v = 0;
    if (!parseFiniteFloat(item, v) || !(v >= 0.1f && v <= 10.0f)) return false;
    scales.push_back(v);
  }
  return !scales.empty();
}

bool parseCue(const std::string &text, CueValues &cue) {
  const std::string::size_type slash = text.find('/');
  if (slash == std::string::npos) return false;
  cue.extractor = extractorTypeByName(text.substr(0, slash));
  cue.feature = featureTypeByName(text.substr(slash + 1));
  return cue.extractor >= 0 && cue.feature >= 0;
}

std::string baseName(const std::string &file) {
  std::string name = file.substr(directoryOf(file).size());
  const std::string::size_type dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  return name;
}

}  // namespace

int main(int argc, char **argv) {
  TrainingOptions o;
  o.cue.ssdNormalizer = 0.002f;
  o.cue.simThreshold = 0.7f;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    const std::string v = hasValue ? argv[i + 1] : "";
    bool ok = true;
    if (a == "-flipped") {
      o.flipped = true;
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
    else if (a == "-scales") ok = parseScales(v, o.scales);
    else if (a == "-step") ok = parseFiniteFloat(v, o.scaleStep) && o.scaleStep > 0;
    else if (a == "-R")
      ok = parseFiniteFloat(v, o.cue.simThreshold) && o.cue.simThreshold > 0 &&
           o.cue.simThreshold < 1;
    else if (a == "-q") ok = parseFiniteFloat(v, o.cue.ssdNormalizer) && o.cue.ssdNormalizer > 0;
    else {
      usage(argv[0]);
      return -1;
    }
    if (!ok) {
      std::cout << "bad value '" << v << "' for " << a << std::endl;
      return -1;
    }
    i++;
  }
  if (o.imageFile.empty() || o.outputFile.empty()) {
    usage(argv[0]);
    return -1;
  }
  std::string error;
  if (!extractorAvailable(o.cue.extractor) || !featureAvailable(o.cue.feature)) {
    std::cout << "cue " << kExtractorNames[o.cue.extractor] << "/" << kFeatureNames[o.cue.feature]
              << " not available" << std::endl;
    return -1;
  }
  const std::string base = baseName(o.outputFile) + "-" + kExtractorNames[o.cue.extractor] +
                           "-" + kFeatureNames[o.cue.feature];
  o.cue.codebookFile = base + ".codebook";
  o.cue.occurrenceFile = base + ".occurrences";

  std::cout << "Learning a detector from '" << o.imageFile << "'..." << std::endl;
  TrainingObject object;
  DetectorModel model;
  if (!loadTrainingObject(o, object, error) || !learnCodebook(o, object, model, error, std::cout) ||
      !setThresholds(o, object, model, error, std::cout) || !model.save(o.outputFile, error)) {
    std::cout << "Error: " << error << std::endl;
    return -1;
  }
  std::cout << "Detector written to '" << o.outputFile << "'." << std::endl;

  // The written files, read back, must find the object in its image.
  DetectorModel check;
  std::vector<Hypothesis> hypos;
  std::vector<Segmentation> segs;
  if (!check.load(o.outputFile, error) || !detectInPlane(check, object.image, hypos, segs, error)) {
    std::cout << "Error: " << error << std::endl;
    return -1;
  }
  std::cout << "Hypotheses in '" << o.imageFile << "':" << std::endl;
  for (const Hypothesis &h : hypos) {
    std::cout << "  ";
    printHypothesisMDL(h);
  }
  return 0;
}
