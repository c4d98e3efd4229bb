#include "commandLine.h"

#include <cstring>
#include <iostream>

#include "descriptors/crossCorrelation.h"
#include "descriptors/descriptors.h"
#include "tools/common/fileNames.h"
#include "tools/common/optionValues.h"

namespace {

struct DetectorOption {
  const char *option;
  int type;
  const char *extension;
  const char *echo;
};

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

bool is(const char *arg, const char *option) { return std::strcmp(arg, option) == 0; }

bool takesValue(const char *arg) {
  static const char *const kValueOptions[] = {"-i",      "-p1",    "-p2", "-o1",
                                              "-o2",     "-filter", "-thres", "-c"};
  for (const char *option : kValueOptions)
    if (is(arg, option)) return true;
  return false;
}

bool badValue(const char *option, const char *value) {
  std::cout << "invalid value " << value << " of option " << option
            << " (a decimal number is expected)" << std::endl;
  return false;
}

// Reads the value of the number option at argv[i]; false (reported) when it
// is not a number.
bool readNumber(char **argv, int i, Settings &s) {
  const char *option = argv[i];
  const char *value = argv[i + 1];
  if (is(option, "-filter")) {
    s.filter = true;
    return parseFloatValue(value, s.filterThreshold, kFeatcraftNumbers) || badValue(option, value);
  }
  if (is(option, "-thres")) return parseFloatValue(value, s.threshold, kFeatcraftNumbers) || badValue(option, value);
  if (is(option, "-c")) return parseIntValue(value, s.grey, kFeatcraftNumbers) || badValue(option, value);
  return true;
}

}  // namespace

SettingsResult readSettings(int argc, char **argv, Settings &s) {
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (takesValue(arg) && i + 1 >= argc) return kMissingValue;
    if (is(arg, "-i")) {
      s.imageName = keptName(argv[i + 1]);
      s.imageGiven = true;
    } else if (is(arg, "-p1") || is(arg, "-p2")) {
      s.pointsName = keptName(argv[i + 1]);
      s.pointsFormat = is(arg, "-p1") ? 1 : 0;
    } else if (is(arg, "-o1") || is(arg, "-o2")) {
      s.outputName = keptName(argv[i + 1]);
      s.outputMode = is(arg, "-o1") ? 1 : 2;
    } else if (is(arg, "-filter") || is(arg, "-thres") || is(arg, "-c")) {
      if (!readNumber(argv, i, s)) return kBadValue;
    } else if (is(arg, "-noangle")) {
      s.noangle = true;
    } else if (is(arg, "-DR")) {
      s.draw = true;
    }
  }
  return kSettingsRead;
}

void readDetectors(int argc, char **argv, Settings &s) {
  std::cout << "detector: ";
  for (int i = 1; i < argc; i++)
    for (const DetectorOption &d : kDetectorOptions) {
      if (!is(argv[i], d.option)) continue;
      s.detector = d.type;
      s.detectorOption = d.option;
      if (s.outputMode == 0) s.imageName = keptName(s.imageName + d.extension);
      std::cout << d.echo;
    }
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
      if (d.patchRoutine) s.patchRoutine = d.patchRoutine;
      if (d.gradientRoutine) s.gradientRoutine = d.gradientRoutine;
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
  if (pointsFile && s.detector > kNoDetector)
    return "eihter detector or input feature file can be selected";
  if (!s.descriptorChosen) return "no descriptor is selected.";

  // The scale-invariant detectors describe their regions on gradient
  // patches, which only -gloh takes; the affine detectors and loaded regions
  // are described on a normalised patch, which every other descriptor takes.
  const bool gradientForm = s.detector == kHarrisLaplace || s.detector == kHessianLaplace ||
                            s.detector == kEdgeLaplace || s.detector == kHarrisHessian;
  if (gradientForm ? s.gradientRoutine != nullptr : s.patchRoutine != nullptr) return "";
  const std::string source = pointsFile ? std::string("an input feature file")
                                        : "detector " + s.detectorOption;
  return "descriptor " + s.descriptorOption + " cannot be computed for " + source +
         ": -harlap, -heslap, -edgelap and -harhes work with -gloh only; -haraff, -hesaff and "
         "input feature files (-p1, -p2) work with -stf, -sift, -mom, -dinv, -cf, -sc, -spin, "
         "-pca and -cc";
}

void printUsage(const char *program) {
  const char *const lines[] = {
      "Options:",
      "     -harlap - harris-laplace detector",
      "     -heslap - hessian-laplace detector",
      "     -haraff - harris-affine detector",
      "     -hesaff - hessian-affine detector",
      "     -stf  - steerable filters,  similarity= ",
      "     -sift - sift,  similarity=",
      "     -gloh - extended sift,  similarity= ",
      "     -mom  - moments,  similarity= ",
      "     -dinv - differential invariants,  similarity= ",
      "     -cf   - complex filters,  similarity=",
      "     -sc   - shape context,  similarity=45000 ",
      "     -spin - spin,  similarity= ",
      "     -pca  - gradient pca,  similarity=",
      "     -cc - cross correlation,  similarity=",
      "     -i image.pgm  - input image pgm, ppm, png",
      "     -p1 image.pgm.points - input regions format 1",
      "     -p2 image.pgm.points - input regions format 2",
      "     -o1 out.desc - saves descriptors in out.desc output format1",
      "     -o2 out.desc - saves descriptors in out.desc output format2",
      "     -noangle - computes rotation variant descriptors (no rotation esimation)",
      "     -DR - draws regions in out.desc.png",
      "     -c 255 - draws points in grayvalue [0,...,255]",
  };
  for (const char *line : lines) std::cout << line << std::endl;
  std::cout << "example:\n     " << program << " -stf -i image.png -p1 image.png.points -DR "
            << std::endl;
  std::cout << "               " << program << "-harlap -gloh -i image.png  -DR " << std::endl;
  std::cout << std::endl;
  const char *const formats[] = {
      " file format 1:",
      "vector_dimension",
      "nb_of_descriptors",
      "x y a b c desc_1 desc_2 ......desc_vector_dimension",
      "",
      "where a(x-u)(x-u)+2b(x-u)(y-v)+c(y-v)(y-v)=1 ",
      "",
      " file format 2:",
      "vector_dimension",
      "nb_of_descriptors",
      "x y cornerness scale angle point_type laplacian extremum_type mi11 mi12 mi21 mi22 "
      "desc_1 ...... desc_vector_dimension",
      "",
      "distance=(descA_1-descB_1)^2+...+(descA_vector_dimension-descB_vector_dimension)^2",
  };
  for (const char *line : formats) std::cout << line << std::endl;
}
