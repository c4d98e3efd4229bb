// zerudiv: the region detector tool. Reads one image, runs one detector,
// optionally classifies the points by the Laplacian and adapts their affine
// shapes, writes the regions as an ellipse file or a full-record feature
// file and optionally draws them into a PNG image.
#include <fstream>
#include <iostream>
#include <string>

#include "ImageContent/imageContent.h"
#include "commandLine.h"
#include "ellipseRegions.h"
#include "detectors/affineAdaptation.h"
#include "detectors/dog.h"
#include "detectors/drawing.h"
#include "detectors/edgeFeatures.h"
#include "detectors/fastDetectors.h"
#include "detectors/multiScale.h"
#include "detectors/pointExtraction.h"
#include "detectors/responses.h"
#include "features/corner.h"
#include "features/featureFiles.h"
#include "matching/similarRegions.h"
#include "tools/common/cpuTimer.h"
#include "programFrame/outputFiles.h"
#include "programFrame/toolMain.h"

namespace {

// Runs the selected detector on the grey float image, appending to list.
// False for a code no option gives.
bool detect(ImageContent *image, const Settings &s, FeatureList &list) {
  switch (s.detector) {
    case kHarris:
      std::cout << "harris detector..." << std::endl;
      harris(image, list, s.threshold, s.scale, (float)(s.scale * 1.4), 0.06f);
      for (CornerDescriptor *r : list) r->setCornerScale(2.5f);
      return true;
    case kHessian:
      std::cout << "hessian detector..." << std::endl;
      hessian(image, list, s.threshold, s.scale);
      return true;
    case kHarrisLaplace:
      std::cout << "harris laplace  detector..." << std::endl;
      multi_scale_har(image, list, s.threshold, 1.1f, 0);
      return true;
    case kHessianLaplace:
      std::cout << "hessian laplace  detector..." << std::endl;
      multi_scale_hes(image, list, s.threshold, 1.2f, 0);
      return true;
    case kHarrisAffine:
      std::cout << "harris affine  detector..." << std::endl;
      multi_scale_har(image, list, s.threshold, 1.1f, 16);
      return true;
    case kHessianAffine:
      std::cout << "hessian affine  detector..." << std::endl;
      multi_scale_hes(image, list, s.threshold, 1.2f, 16);
      return true;
    case kFastHarris:
      std::cout << "multi-scale  NI harris detector..." << std::endl;
      multi_scale_har(image, list, s.threshold, 1.2f, 0);
      return true;
    case kFastHessian:
      std::cout << "multi-scale NI affine hessian detector..." << std::endl;
      multi_scale_hes(image, list, s.threshold, 1.1f, 0);
      return true;
    case kDog:
      std::cout << "dog detector..." << std::endl;
      dog(image, list);
      for (CornerDescriptor *r : list) r->setAngle(1000);
      return true;
    case kEdge:
      std::cout << "edge detector..." << std::endl;
      edgeFeatureDetector(image, list);
      return true;
    case kAll:
      std::cout << "fast multi-scale harris+hessian+dog detector..." << std::endl;
      multi_harris_hessian_fast(image, list, s.threshold, s.threshold);
      dog(image, list);
      return true;
    default:
      std::cout << "wrong detector" << std::endl;
      return false;
  }
}

// Releases the records and gives the exit status.
int finish(FeatureList &list, int status) {
  deleteCorners(list);
  return status;
}

}  // namespace

// The names a run writes: an output must not be an input under any
// spelling. (This tool keeps names of any length whole.)
bool namesAreUsable(const Settings &s, const std::string &drawing) {
  if (!overwrittenInput(s.output, {s.input}).empty()) {
    std::cout << "output file " << s.output << " would overwrite the input image" << std::endl;
    return false;
  }
  if (!drawing.empty() && !overwrittenInput(drawing, {s.input, s.output}).empty()) {
    std::cout << "drawing " << drawing << " would overwrite the input image or the output file"
              << std::endl;
    return false;
  }
  return true;
}

// Writes the regions in the output mode's form.
bool writeRegions(const FeatureList &list, int mode, const char *path) {
  if (mode != 2) return writeEllipseRegions(list, path);
  if (!list.empty()) return writeCorners(list, path, 0);
  // The shared writer leaves no file for an empty list; an empty feature
  // file still tells the reader that nothing was found.
  std::ofstream file(path);
  file << "0\n0\n";
  file.close();
  return !file.fail();
}

int zerudivMain(int argc, char **argv) {
  if (argc < 2) {
    printUsage(argv[0]);
    return -1;
  }
  Settings s;
  switch (parseCommandLine(argc, argv, s)) {
    case kParsed:
      break;
    case kUsageError:
      printUsage(argv[0]);
      return -1;
    case kNothingToDo:
      std::cout << "no input file or detector not specified." << std::endl;
      return -1;
    case kBadValue:
      return -1;
  }
  if (s.fullAffine && !detectorFeedsFullAffine(s.detector)) {
    std::cout << "-faff adapts Harris and Hessian points only; it cannot be used with -harlap, "
                 "-fmhar, -dog or -edge."
              << std::endl;
    return -1;
  }

  // The final output name gets the suffixes of the adaptation options.
  const std::string suffixes = std::string(s.affine ? ".aff" : "") + (s.fullAffine ? ".faff" : "");
  const std::string output = s.output + suffixes;
  const std::string drawing = s.draw ? output + ".png" : "";
  {
    Settings final = s;
    final.output = output;
    if (!namesAreUsable(final, drawing)) return -1;
  }
  if (refuseDrawingBesideDevice(output, drawing)) return -1;
  for (const std::string &name : {output, drawing})
    if (!name.empty() && !canWriteOutput(name)) {
      std::cout << (s.outputMode == 2 && name == output ? "error opening " : "error opening: ")
                << name << std::endl;
      return -1;
    }

  ImageContent image(s.input.c_str());
  if (image.getType() == ImageContent::kEmpty || image.x() == 0 || image.y() == 0) {
    std::cout << "error reading image: " << s.input << std::endl;
    return -1;
  }
  image.toGRAY();
  image.char2float();
  if (image.getType() != ImageContent::kGreyFloats) {
    std::cout << "error reading image: " << s.input << std::endl;
    return -1;
  }
  long start;
  init_time(&start);

  FeatureList list;
  if (!detect(&image, s, list)) return -1;
  std::cout << "detection time: " << tell_time(start) << std::endl;

  if (s.laplacian) {
    std::cout << "laplacian scale selection..." << std::endl;
    computLaplacian(&image, list, 3, 1.4f);
  }
  std::cout << "number of points : " << list.size() << std::endl;

  if (s.affine) {
    s.output += ".aff";
    std::cout << "estimating affine point neighborhood..." << std::endl;
    findAffineRegion_fast(&image, list);
    std::cout << "number of affine points : " << list.size() << std::endl;
  }
  if (s.fullAffine) {
    s.output += ".faff";
    std::cout << "estimating affine point neighborhood..." << std::endl;
    findAffineRegion(&image, list);
    std::cout << "affine detection time " << tell_time(start) << std::endl;
    removeSimilarPoints(list);
    std::cout << "number of affine points : " << list.size() << std::endl;
  }

  std::cout << "output file: " << s.output << std::endl;
  // The region file and the drawing are kept together or not at all.
  OutputSet outputs;
  if (!outputs.write(s.output,
                     [&](const char *path) { return writeRegions(list, s.outputMode, path); }))
    return finish(list, -1);

  if (s.draw) {
    std::cout << "drawing points in: " << drawing << std::endl;
    if (!outputs.write(drawing, [&](const char *path) {
          return drawAffineCorners(&image, list, path, (float)s.color);
        }))
      return finish(list, -1);
  }

  return finish(list, outputs.commit() ? 0 : -1);
}

int main(int argc, char **argv) { return runToolMain(zerudivMain, argc, argv); }
