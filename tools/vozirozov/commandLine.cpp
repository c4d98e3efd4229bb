#include "commandLine.h"

#include <cstring>
#include <ostream>

#include "tools/common/optionValues.h"

namespace {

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

bool takesValue(const char *arg) {
  static const char *const kValueOptions[] = {"-i",      "-p1",    "-p2", "-o1",
                                              "-o2",     "-filter", "-thres", "-c"};
  for (const char *option : kValueOptions)
    if (is(arg, option)) return true;
  return false;
}

void reportBadValue(std::ostream &out, const char *option, const char *value) {
  out << "invalid value " << value << " of option " << option << " (a number is expected)"
      << std::endl;
}

}  // namespace

SettingsResult readSettings(int argc, char **argv, VoziSettings &s, std::ostream &out) {
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (takesValue(arg) && i + 1 >= argc) return kMissingValue;
    const char *value = takesValue(arg) ? argv[i + 1] : nullptr;
    if (is(arg, "-i")) {
      s.imageName = keptName(value);
      s.imageGiven = true;
    } else if (is(arg, "-p1") || is(arg, "-p2")) {
      s.pointsName = keptName(value);
      s.pointsFormat = is(arg, "-p1") ? 1 : 0;
    } else if (is(arg, "-o1") || is(arg, "-o2")) {
      s.outputName = keptName(value);
      s.outputMode = is(arg, "-o1") ? 1 : 2;
    } else if (is(arg, "-filter") || is(arg, "-thres") || is(arg, "-c")) {
      if (is(arg, "-filter")) s.filter = true;
      // Numbers are read as featcraft reads them: vozirozov takes its options.
      const bool read = is(arg, "-c") ? parseIntValue(value, s.drawValue, kFeatcraftNumbers)
                        : is(arg, "-thres")
                            ? parseFloatValue(value, s.threshold, kFeatcraftNumbers)
                            : parseFloatValue(value, s.filterThreshold, kFeatcraftNumbers);
      if (!read) {
        reportBadValue(out, arg, value);
        return kBadValue;
      }
    } else if (is(arg, "-noangle")) {
      s.noangle = true;
    } else if (is(arg, "-DR")) {
      s.draw = true;
    }
  }
  return kSettingsRead;
}

void readDetectors(int argc, char **argv, VoziSettings &s, std::ostream &out) {
  out << "detector: ";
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
      if (s.outputMode == 0) s.outputName = keptName(s.imageName + d.extension);
      out << d.echo;
    }
  if (s.descriptor == kNoDescriptor) out << "non";
  out << std::endl;
}

std::string selectionError(const VoziSettings &s) {
  const bool points = s.pointsFormat != kNoPointsFile;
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
  if (wouldOverwrite(s.outputName, {inputImage, s.pointsName}))
    return "output file " + s.outputName + " would overwrite an input";
  if (s.draw && wouldOverwrite(drawing, {inputImage, s.pointsName}))
    return "drawing " + drawing + " would overwrite an input";
  if (s.draw && wouldOverwrite(drawing, {s.outputName}))
    return "drawing " + drawing + " would overwrite the output file";
  return "";
}

void printUsage(const char *program, std::ostream &out) {
  static const char *const kOptionLines[] = {
      "Options:",
      "     -harlap - harris-laplace detector",
      "     -heslap - hessian-laplace detector",
      "     -haraff - harris-affine detector",
      "     -hesaff - hessian-affine detector",
      "     -harhes - harris-hessian-laplace detector",
      "     -sedgelap - edge-laplace detector",
      "     -sedgeaff - edge-laplace detector with affine output",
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
  for (const char *line : kOptionLines) out << line << std::endl;
  out << "example:\n     " << program << " -stf -i image.png -p1 image.png.points -DR "
      << std::endl;
  out << "               " << program << "-harlap -gloh -i image.png  -DR " << std::endl
      << std::endl;
  out << " file format 1:" << std::endl
      << "vector_dimension" << std::endl
      << "nb_of_descriptors" << std::endl
      << "x y a b c desc_1 desc_2 ......desc_vector_dimension" << std::endl
      << std::endl
      << "where a(x-u)(x-u)+2b(x-u)(y-v)+c(y-v)(y-v)=1 " << std::endl
      << std::endl
      << " file format 2:" << std::endl
      << "vector_dimension" << std::endl
      << "nb_of_descriptors" << std::endl
      << "x y cornerness scale angle point_type laplacian extremum_type mi11 mi12 mi21 mi22 "
         "desc_1 ...... desc_vector_dimension"
      << std::endl
      << std::endl
      << "distance=(descA_1-descB_1)^2+...+(descA_vector_dimension-descB_vector_dimension)^2"
      << std::endl;
}
