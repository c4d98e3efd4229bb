/*
 * Scans the arguments once, left to right, filling FeatureRunSettings from exact matches of known
 * options. Unknown arguments are ignored. The first missing or unreadable value stops the scan
 * with its SettingsResult.
 */
#include "tools/common/featureOptions.h"

#include <cstring>
#include <ostream>

#include "programFrame/fileNames.h"
#include "tools/common/optionValues.h"

namespace {

bool is(const char *arg, const char *option) { return std::strcmp(arg, option) == 0; }

bool takesValue(const char *arg) {
  static const char *const kValueOptions[] = {"-i",      "-p1",    "-p2", "-o1",
                                              "-o2",     "-filter", "-thres", "-c"};
  for (const char *option : kValueOptions)
    if (is(arg, option)) return true;
  return false;
}

}  // namespace

SettingsResult readFeatureRunSettings(int argc, char **argv, FeatureRunSettings &s,
                                      std::ostream &out, const char *expected) {
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    // Checked before any value is read, so argv is never read beyond the last argument.
    if (takesValue(arg) && i + 1 >= argc) return kMissingValue;
    // The loop does not step over the value, so on the next pass it is compared as an argument
    // too: with -o1 -DR the output name is -DR and drawing is also turned on.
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
      // -c reads an integer into drawValue, -thres a float into threshold, and -filter a float
      // into filterThreshold.
      const bool read = is(arg, "-c") ? parseIntValue(value, s.drawValue, kFeatcraftNumbers)
                        : is(arg, "-thres")
                            ? parseFloatValue(value, s.threshold, kFeatcraftNumbers)
                            : parseFloatValue(value, s.filterThreshold, kFeatcraftNumbers);
      if (!read) {
        out << "invalid value " << value << " of option " << arg << " (" << expected
            << " is expected)" << std::endl;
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
