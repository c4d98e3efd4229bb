/*
 * Fills VoziSettings from the arguments in three passes: readSettings for the shared options, then
 * readDetectors and readDescriptors. The last two scan option tables and, when the output name is
 * automatic, extend the image and output names. selectionError and nameClash then decide whether
 * the run may go ahead. readDescriptors builds the output name from the image name that
 * readDetectors has already extended, so the passes must run in that order.
 */
#include "commandLine.h"

#include <cstring>
#include <ostream>

#include "programFrame/fileNames.h"
#include "tools/common/usageText.h"

namespace {

// One table row: the exact option text, the detector code it sets, whether it also sets the affine
// flag, the echoed word, and the extension added to the image name.
struct DetectorOption {
  const char *option;
  int code;
  bool affine;
  const char *echo;
  const char *extension;
};

const DetectorOption kDetectorOptions[] = {
    {"-harlap", kHarrisDetector, false, "harlap ", ".harlap"},
    {"-heslap", kHessianDetector, false, "heslap ", ".heslap"},
    {"-edgelap", kEdgeDetector, false, "edgelap ", ".edgelap"},
    {"-haraff", kHarrisDetector, true, "haraff ", ".haraff"},
    {"-hesaff", kHessianDetector, true, "hesaff ", ".hesaff"},
    {"-harhes", kHarrisHessianDetector, false, "harheslap ", ".harhes"},
    {"-sedgelap", kSparseEdgeDetector, false, "sedgelap ", ".sedgelap"},
};

struct DescriptorOption {
  const char *option;
  int code;
  const char *echo;
  const char *extension;
};

const DescriptorOption kDescriptorOptions[] = {
    {"-stf", kSteerableCode, "stf", ".stf"},
    {"-dinv", kDiffInvariantsCode, "dinv ", ".dinv"},
    {"-cf", kComplexFiltersCode, "cf ", ".cf"},
    {"-sc", kShapeContextCode, "sc ", ".sc"},
    {"-sift", kSiftCode, "sift ", ".sift"},
    {"-gloh", kGlohCode, "gloh ", ".gloh"},
    {"-pca", kGradientPcaCode, "pca ", ".pca"},
    {"-cc", kCrossCorrelationCode, "cc ", ".cc"},
    {"-mom", kMomentsCode, "mom ", ".mom"},
    {"-spin", kSpinCode, "spin ", ".spin"},
};

bool is(const char *arg, const char *option) { return std::strcmp(arg, option) == 0; }

}  // namespace

SettingsResult readSettings(int argc, char **argv, VoziSettings &s, std::ostream &out) {
  return readFeatureRunSettings(argc, argv, s, out, "a number");
}

void readDetectors(int argc, char **argv, VoziSettings &s, std::ostream &out) {
  out << "detector: ";
  // Every argument is checked against every row, so the last detector option given sets the code,
  // while each match still appends its extension and echo.
  for (int i = 1; i < argc; i++)
    for (const DetectorOption &d : kDetectorOptions) {
      if (!is(argv[i], d.option)) continue;
      s.detector = d.code;
      if (d.affine) s.affine = kAffineFlag;
      if (s.outputMode == 0) s.imageName = keptName(s.imageName + d.extension);
      out << d.echo;
    }
  if (s.detector == kNoDetector) out << "non";
  out << std::endl;
}

void readDescriptors(int argc, char **argv, VoziSettings &s, std::ostream &out) {
  out << "descriptor: ";
  for (int i = 1; i < argc; i++)
    for (const DescriptorOption &d : kDescriptorOptions) {
      if (!is(argv[i], d.option)) continue;
      s.descriptor = d.code;
      // The output name is rebuilt from the image name each time, so only the last descriptor
      // option's extension remains. For example, image a.png with -haraff and -sift gives
      // a.png.haraff.sift before keptName.
      if (s.outputMode == 0) s.outputName = keptName(s.imageName + d.extension);
      out << d.echo;
    }
  if (s.descriptor == kNoDescriptor) out << "non";
  out << std::endl;
}

std::string selectionError(const VoziSettings &s) {
  const bool points = s.pointsFormat != kNoPointsFile;
  // Exactly one source of points is accepted: a detector or a points file, never both or neither.
  if (!points && s.detector == kNoDetector)
    return "neihter detector nor input feature file was selected";
  if (points && s.detector != kNoDetector)
    return "eihter detector or input feature file can be selected";
  if (s.descriptor == kNoDescriptor) return "no descriptor is selected.";
  return "";
}

std::string drawingName(const VoziSettings &s) { return keptName(s.outputName + ".png"); }

std::string nameClash(const VoziSettings &s, const std::string &inputImage) {
  const std::string drawing = drawingName(s);
  // The checks run in order, and only the first clash found is reported.
  if (wouldOverwrite(s.outputName, {inputImage, s.pointsName}))
    return "output file " + s.outputName + " would overwrite an input";
  if (s.draw && wouldOverwrite(drawing, {inputImage, s.pointsName}))
    return "drawing " + drawing + " would overwrite an input";
  if (s.draw && wouldOverwrite(drawing, {s.outputName}))
    return "drawing " + drawing + " would overwrite the output file";
  return "";
}

void printUsage(const char *program, std::ostream &out) {
  // Only detectors that readDetectors accepts are listed.
  static const char *const kDetectorLines[] = {
      "Options:",
      "     -harlap - harris-laplace detector",
      "     -heslap - hessian-laplace detector",
      "     -haraff - harris-affine detector",
      "     -hesaff - hessian-affine detector",
      "     -harhes - harris-hessian-laplace detector",
      "     -sedgelap - edge-laplace detector",
  };
  // The detector lines are followed by the shared descriptor usage text for the named program.
  for (const char *line : kDetectorLines) out << line << std::endl;
  printDescriptorUsage(program, out);
}
