/*
 * Turns the featcraft command line into detector and descriptor choices and checks that they fit
 * together. readSettings hands pass 1 to the shared reader. readDetectors and readDescriptors each
 * test every argument against their own table. A later match overwrites the stored option and
 * routine, but every match is echoed, and in output mode 0 every match also changes a name.
 * readDetectors must run before readDescriptors, because the output name is built from the image
 * name as pass 2 leaves it. selectionError then judges the finished Settings.
 */
#include "commandLine.h"

#include <cstring>
#include <iostream>

#include "descriptors/crossCorrelation.h"
#include "descriptors/descriptors.h"
#include "programFrame/fileNames.h"
#include "tools/common/usageText.h"

namespace {

struct DetectorOption {
  const char *option;
  int type;
  const char *extension;
  const char *echo;
};

// Each row holds the option text, the detector code stored in Settings, the extension appended to
// the image name and the text echoed.
const DetectorOption kDetectorOptions[] = {
    {"-harlap", kHarrisLaplace, ".harlap", "harlap "},
    {"-heslap", kHessianLaplace, ".heslap", "heslap "},
    {"-edgelap", kEdgeLaplace, ".edgelap", "edgelap "},
    {"-haraff", kHarrisAffine, ".haraff", "haraff "},
    {"-hesaff", kHessianAffine, ".hesaff", "hesaff "},
    {"-harhes", kHarrisHessian, ".harhes", "harheslap "},
};

struct DescriptorOption {
  const char *option;
  const char *extension;
  const char *echo;
  PatchDescriptorRoutine patchRoutine;
  GradientDescriptorRoutine gradientRoutine;
};

// Each row fills exactly one routine slot: -gloh the gradient slot, every other row the patch
// slot.
const DescriptorOption kDescriptorOptions[] = {
    {"-stf", ".stf", "stf", computeSteerableFilters, nullptr},
    {"-dinv", ".dinv", "dinv ", computeDiffInvariants, nullptr},
    {"-cf", ".cf", "cf ", computeComplexFilters, nullptr},
    {"-sc", ".sc", "sc ", computeShapeContext, nullptr},
    {"-sift", ".sift", "sift ", computeSift, nullptr},
    {"-gloh", ".gloh", "gloh ", nullptr, computeGlohGrad},
    {"-pca", ".pca", "pca ", computeGradientPca, nullptr},
    {"-cc", ".cc", "cc ", computeCrossCorrelation, nullptr},
    {"-mom", ".mom", "mom ", computeMoments, nullptr},
    {"-spin", ".spin", "spin ", computeSpin, nullptr},
};

// Whole-string match only, so a prefix such as "-har" matches nothing.
bool is(const char *arg, const char *option) { return std::strcmp(arg, option) == 0; }

}  // namespace

SettingsResult readSettings(int argc, char **argv, Settings &s) {
  return readFeatureRunSettings(argc, argv, s, std::cout, "a decimal number");
}

void readDetectors(int argc, char **argv, Settings &s) {
  std::cout << "detector: ";
  for (int i = 1; i < argc; i++)
    for (const DetectorOption &d : kDetectorOptions) {
      if (!is(argv[i], d.option)) continue;
      s.detector = d.type;
      s.detectorOption = d.option;
      // Every matching option appends again, so "img.png -haraff" gives
      // keptName("img.png.haraff").
      if (s.outputMode == 0) s.imageName = keptName(s.imageName + d.extension);
      std::cout << d.echo;
    }
  // Printed when no detector option matched at all.
  if (s.detector == kNoDetector) std::cout << "non";
  std::cout << std::endl;
}

void readDescriptors(int argc, char **argv, Settings &s) {
  std::cout << "descriptor: ";
  for (int i = 1; i < argc; i++)
    for (const DescriptorOption &d : kDescriptorOptions) {
      if (!is(argv[i], d.option)) continue;
      s.descriptorChosen = true;
      s.descriptorOption = d.option;
      // A later option of the other form leaves the earlier slot filled: "-sift -gloh" sets both
      // routines, and descriptorOption ends as "-gloh".
      if (d.patchRoutine) s.patchRoutine = d.patchRoutine;
      if (d.gradientRoutine) s.gradientRoutine = d.gradientRoutine;
      // Replaces rather than appends, so only the last descriptor option names the output, for
      // example "img.png.haraff" plus ".sift".
      if (s.outputMode == 0) s.outputName = keptName(s.imageName + d.extension);
      std::cout << d.echo;
    }
  if (!s.descriptorChosen) std::cout << "non";
  std::cout << std::endl;
}

std::string selectionError(const Settings &s) {
  const bool pointsFile = s.pointsFormat != kNoPointsFile;
  if (!pointsFile && s.detector == kNoDetector)
    return "neihter detector nor input feature file was selected";
  // Any detector code above zero counts as chosen.
  if (pointsFile && s.detector > kNoDetector)
    return "eihter detector or input feature file can be selected";
  if (!s.descriptorChosen) return "no descriptor is selected.";

  // The scale-invariant detectors describe their regions on gradient
  // patches, which only -gloh takes; the affine detectors and loaded regions
  // are described on a normalised patch, which every other descriptor takes.
  const bool gradientForm = s.detector == kHarrisLaplace || s.detector == kHessianLaplace ||
                            s.detector == kEdgeLaplace || s.detector == kHarrisHessian;
  // Only the slot the detector form reads matters. "-haraff -gloh" is refused, but "-haraff -sift
  // -gloh" passes, because -sift filled the patch slot.
  if (gradientForm ? s.gradientRoutine != nullptr : s.patchRoutine != nullptr) return "";
  const std::string source = pointsFile ? std::string("an input feature file")
                                        : "detector " + s.detectorOption;
  return "descriptor " + s.descriptorOption + " cannot be computed for " + source +
         ": -harlap, -heslap, -edgelap and -harhes work with -gloh only; -haraff, -hesaff and "
         "input feature files (-p1, -p2) work with -stf, -sift, -mom, -dinv, -cf, -sc, -spin, "
         "-pca and -cc";
}

// Prints the detector lines first, then passes the program name to the shared descriptor usage
// text.
void printUsage(const char *program) {
  const char *const detectorLines[] = {
      "Options:",
      "     -harlap - harris-laplace detector",
      "     -heslap - hessian-laplace detector",
      "     -haraff - harris-affine detector",
      "     -hesaff - hessian-affine detector",
  };
  for (const char *line : detectorLines) std::cout << line << std::endl;
  printDescriptorUsage(program, std::cout);
}
