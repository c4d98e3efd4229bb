/*
 * Parses zerudiv's arguments in three passes over the same walk. eachOption pairs each
 * value-taking option with the next argument, so every pass sees the same option and value pairs.
 * Pass 1 takes only the input name, so that pass 2's detector options can build the default output
 * name from it wherever -i appears. Pass 3 runs after the nothing-to-do check and lets -o, -o1 or
 * -o2 replace that default. The scale check comes last.
 */
#include "commandLine.h"

#include <cstring>
#include <iostream>

#include "tools/common/optionValues.h"

namespace {

struct DetectorOption {
  const char *option;
  int code;
  const char *extension;  // the output name is "<input>.<extension>"
};

// -fmhar and -fmhes share their extensions with -har and -hes, so their default output names are
// the same.
const DetectorOption kDetectors[] = {
    {"-har", kHarris, "har"},          {"-hes", kHessian, "hes"},
    {"-harlap", kHarrisLaplace, "harlap"}, {"-heslap", kHessianLaplace, "heslap"},
    {"-dog", kDog, "dog"},             {"-edge", kEdge, "edge"},
    {"-haraff", kHarrisAffine, "haraff"}, {"-hesaff", kHessianAffine, "hesaff"},
    {"-fmhar", kFastHarris, "har"},    {"-fmhes", kFastHessian, "hes"},
    {"-all", kAll, "all"},
};

// An argument equal to one of these always consumes the next argument as its value, even one that
// looks like an option. For example, "-i -har" sets the input to "-har".
const char *const kValueOptions[] = {"-i", "-c", "-s", "-thres", "-o1", "-o", "-o2"};

bool is(const char *arg, const char *option) { return std::strcmp(arg, option) == 0; }

bool takesValue(const char *arg) {
  for (const char *option : kValueOptions)
    if (is(arg, option)) return true;
  return false;
}

// Walks the arguments, handing each option and its value ("" for flags)
// to visit; values are skipped so that a file name is never taken for an
// option. Returns false when a value-taking option is the last argument.
template <class Visit>
bool eachOption(int argc, char **argv, Visit visit) {
  // Arguments that are not options reach visit with an empty value and are ignored by every pass,
  // so a misspelled option passes silently.
  for (int i = 1; i < argc; i++) {
    if (takesValue(argv[i])) {
      if (i + 1 >= argc) {
        std::cout << "option " << argv[i] << " needs a value" << std::endl;
        return false;
      }
      if (!visit(argv[i], argv[i + 1])) return false;
      i++;
    } else if (!visit(argv[i], "")) {
      return false;
    }
  }
  return true;
}

}  // namespace

ParseResult parseCommandLine(int argc, char **argv, Settings &s) {
  // Pass 1: the input name.
  bool ok = eachOption(argc, argv, [&](const char *arg, const char *value) {
    if (is(arg, "-i")) s.input = value;
    return true;
  });
  // This pass fails only when a value-taking option is the last argument.
  if (!ok) return kUsageError;

  // Pass 2: detectors, flags and numeric options.
  ok = eachOption(argc, argv, [&](const char *arg, const char *value) {
    for (const DetectorOption &d : kDetectors) {
      if (is(arg, d.option)) {
        s.detector = d.code;
        // Uses the input from pass 1; for example, "-i a.png -haraff" gives "a.png.haraff". A
        // later detector option overwrites both the detector and the output.
        s.output = s.input + "." + d.extension;
        return true;
      }
    }
    if (is(arg, "-aff")) {
      s.affine = true;
    } else if (is(arg, "-faff")) {
      s.fullAffine = true;
    } else if (is(arg, "-lap")) {
      s.laplacian = true;
    } else if (is(arg, "-DR")) {
      s.draw = true;
    } else if (is(arg, "-c")) {
      // A value that does not parse stops the pass, and the call returns kUsageError.
      if (!parseIntValue(value, s.color, kZerudivNumbers)) {
        std::cout << "not an integer for -c: " << value << std::endl;
        return false;
      }
    } else if (is(arg, "-s") || is(arg, "-thres")) {
      // The reference picks the target, so one parse and one message serve both options.
      float &target = is(arg, "-s") ? s.scale : s.threshold;
      if (!parseFloatValue(value, target, kZerudivNumbers)) {
        std::cout << "not a number for " << arg << ": " << value << std::endl;
        return false;
      }
    }
    return true;
  });
  if (!ok) return kUsageError;

  // Returning here skips pass 3 and the scale check.
  if (s.input.empty() || s.detector == kNoDetector) return kNothingToDo;

  // Pass 3: output name and mode.
  eachOption(argc, argv, [&](const char *arg, const char *value) {
    if (is(arg, "-o1") || is(arg, "-o")) {
      s.output = value;
      s.outputMode = 1;
    } else if (is(arg, "-o2")) {
      s.output = value;
      s.outputMode = 2;
    }
    return true;
  });

  // The Gaussian scales of -har and -hes must be positive.
  if (!(s.scale > 0)) {
    std::cout << "the scale of -s must be a positive number: " << s.scale << std::endl;
    return kBadValue;
  }
  return kParsed;
}

bool detectorFeedsFullAffine(int detector) {
  // Harris-Laplace (plain and -fmhar) and edge points have point type 0 and
  // DoG points type 3; the iterative adaptation drops all of them.
  return detector != kHarrisLaplace && detector != kFastHarris && detector != kDog &&
         detector != kEdge;
}

void printUsage(const char *program) {
  // Fixed text; the program name appears only in the example line.
  std::cout << "     -i image.pgm  - input image pgm, ppm, png" << std::endl;
  std::cout << "Detectors:" << std::endl;
  std::cout << "     -har - harris detector " << std::endl;
  std::cout << "     -harlap -   harris-laplace detector " << std::endl;
  std::cout << "     -heslap -   hessian-laplace detector " << std::endl;
  std::cout << "     -haraff -   harris-affine detector " << std::endl;
  std::cout << "     -hesaff -  hessian-affine detector " << std::endl;
  std::cout << "Other optional arguments:" << std::endl;
  std::cout << "     -thres - cornerness threshold " << std::endl;
  std::cout << "     -o out.har - saves points in out.har" << std::endl;
  std::cout << "     -DR - draws points in out.har.pgm" << std::endl;
  std::cout << "example:\n\t" << program << " -haraff  -i image.pgm -o out.har -thres 500 -DR"
            << std::endl;
  std::cout << std::endl;
  std::cout << "Regions are defined by:" << std::endl;
  std::cout << " a(x-u)(x-u)+2b(x-u)(y-v)+c(y-v)(y-v)=1" << std::endl;
  std::cout << "with (0,0) at image top left corner" << std::endl;
  std::cout << std::endl;
  std::cout << "output file format:" << std::endl;
  std::cout << "1.0" << std::endl;
  std::cout << "nb_of_points" << std::endl;
  std::cout << "u v a b c" << std::endl;
  std::cout << "  :" << std::endl;
  std::cout << "  :" << std::endl;
}
