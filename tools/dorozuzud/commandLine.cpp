/*
 * Fills Settings from argv in several whole passes instead of one left-to-right scan, so an
 * option's effect depends on its kind, not its position. Inputs are read first, and the run is
 * abandoned as nothing to do before outputs are examined. The output pass must come before the
 * work pass, because a descriptor switch derives the output name only while outputMode is still 0.
 * Every option value goes through keptName.
 */
#include "tools/dorozuzud/commandLine.h"

#include <cstring>
#include <iostream>

#include "tools/common/usageText.h"
#include "programFrame/fileNames.h"
#include "tools/common/optionValues.h"

namespace {

bool is(const char *arg, const char *option) { return std::strcmp(arg, option) == 0; }

// The value after argument i, or false with a message when there is none.
bool takeValue(int argc, char **argv, int i, std::string &value, std::string &message) {
  // For "-i" as the last argument, i + 1 == argc, so there is no value to read and the message
  // names the option.
  if (i + 1 >= argc) {
    message = std::string("option ") + argv[i] + " needs a value";
    return false;
  }
  value = keptName(argv[i + 1]);
  return true;
}

}  // namespace

ParseResult parseCommandLine(int argc, char **argv, Settings &s, std::string &message) {
  // Pass 1: inputs.
  bool imageGiven = false;
  for (int i = 1; i < argc; ++i) {
    if (is(argv[i], "-i")) {
      // A kBadValue from any pass returns at once, leaving whatever earlier passes already stored
      // in Settings.
      if (!takeValue(argc, argv, i, s.imageName, message)) return kBadValue;
      imageGiven = true;
    } else if (is(argv[i], "-p1")) {
      if (!takeValue(argc, argv, i, s.regionsName, message)) return kBadValue;
      s.regionFormat = kRegionFormat1;
    } else if (is(argv[i], "-p2")) {
      if (!takeValue(argc, argv, i, s.regionsName, message)) return kBadValue;
      s.regionFormat = kRegionFormat2;
    }
  }
  bool anySwitch = false;
  for (int i = 1; i < argc; ++i)
    if (findDescriptorDriver(argv[i])) anySwitch = true;
  // Switches are only detected here and recorded in pass 4; with -i and -p1 but no switch, the run
  // ends here before a missing -o1 value could be reported.
  if (!imageGiven || s.regionFormat == kNoRegionFormat || !anySwitch) return kNothingToDo;

  // Pass 2: output.
  for (int i = 1; i < argc; ++i) {
    if (is(argv[i], "-o1")) {
      if (!takeValue(argc, argv, i, s.outputName, message)) return kBadValue;
      s.outputMode = 1;
    } else if (is(argv[i], "-o2")) {
      if (!takeValue(argc, argv, i, s.outputName, message)) return kBadValue;
      s.outputMode = 2;
    }
  }

  // Pass 3: orientations.
  for (int i = 1; i < argc; ++i)
    if (is(argv[i], "-noangle")) s.noangle = true;

  // Pass 4: work, in argv order.
  for (int i = 1; i < argc; ++i) {
    if (const DescriptorDriver *driver = findDescriptorDriver(argv[i])) {
      s.drivers.push_back(driver);
      // With outputMode 0, each switch overwrites the name, so "-p1 a.points -sift -gloh" ends as
      // a.points.gloh; an -o1 or -o2 anywhere keeps the name from pass 2.
      if (s.outputMode == 0) s.outputName = keptName(s.regionsName + "." + driver->extension);
    } else if (is(argv[i], "-DR")) {
      s.draw = true;
    } else if (is(argv[i], "-c")) {
      std::string value;
      if (!takeValue(argc, argv, i, value, message)) return kBadValue;
      // The strict default syntax refuses values such as "255 " or "2.5".
      if (!parseIntValue(value.c_str(), s.drawValue)) {
        message = "option -c needs an integer value, not " + value;
        return kBadValue;
      }
    }
  }
  return kParsed;
}

// Cut by keptName as well, so a 509-character output name gives a 511-character drawing name
// ending in ".p".
std::string drawingName(const Settings &s) { return keptName(s.outputName + ".pgm"); }

// dorozuzud's own usage text, ending with the shared file-format section.
void printUsage(const char *program) {
  std::cout << "Options:" << std::endl
            << "     -stf  - steerable filters " << std::endl
            << "     -sift - sift" << std::endl
            << "     -gloh - extended sift " << std::endl
            << "     -mom  - moments " << std::endl
            << "     -dinv - differential invariants " << std::endl
            << "     -cf   - complex filters" << std::endl
            << "     -sc   - shape context " << std::endl
            << "     -spin - spin " << std::endl
            << "     -pca - gradient pca" << std::endl
            << "     -cc - cross correlation" << std::endl
            << "     -i image.pgm  - input image pgm, ppm, png" << std::endl
            << "     -p1 image.pgm.points - input regions format 1" << std::endl
            << "     -p2 image.pgm.points - input regions format 2" << std::endl
            << "     -o1 out.desc - saves descriptors in out.desc output format1" << std::endl
            << "     -o2 out.desc - saves descriptors in out.desc output format2" << std::endl
            << "     -noangle - computes rotation variant descriptors (no rotation esimation)"
            << std::endl
            << "     -DR - draws regions in out.desc.pgm" << std::endl
            << "     -c 255 - draws points in grayvalue [0,...,255]" << std::endl
            << "example:\n     " << program << " -stf -i image.pgm -p1 image.pgm.points -DR "
            << std::endl
            << std::endl;
  printFileFormats(std::cout);
}
