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
#include "tools/common/fileNames.h"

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

int main(int argc, char **argv) {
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

  ImageContent image(s.input.c_str());
  if (image.getType() == 0 || image.x() == 0 || image.y() == 0) {
    std::cout << "error reading image: " << s.input << std::endl;
    return -1;
  }
  image.toGRAY();
  image.char2float();
  if (image.getType() != 2) {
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
  if (s.outputMode == 2) {
    if (!canCreate(s.output)) {
      std::cout << "error opening " << s.output << std::endl;
      return finish(list, -1);
    }
    if (list.empty()) {
      // The shared writer leaves no file for an empty list; an empty feature
      // file still tells the reader that nothing was found.
      std::ofstream(s.output) << "0\n0\n";
    } else {
      writeCorners(list, s.output.c_str(), 0);
    }
    if (!hasContent(s.output)) {
      std::cout << "error writing " << s.output << std::endl;
      return finish(list, -1);
    }
  } else if (!writeEllipseRegions(list, s.output)) {
    std::cout << "error opening: " << s.output << std::endl;
    return finish(list, -1);
  }

  if (s.draw) {
    std::string drawing = s.output + ".png";
    std::cout << "drawing points in: " << drawing << std::endl;
    if (!canCreate(drawing)) {
      std::cout << "error opening: " << drawing << std::endl;
      return finish(list, -1);
    }
    drawAffineCorners(&image, list, drawing.c_str(), (float)s.color);
    if (!hasContent(drawing)) {
      std::cout << "error writing: " << drawing << std::endl;
      return finish(list, -1);
    }
  }

  return finish(list, 0);
}
