// featcraft: the combined detector-descriptor tool. Reads one image, detects
// regions with one of six scale-space detectors (describing each region while
// detecting) or loads regions from a feature file and describes them,
// optionally thins the features out by clustering their descriptors, writes
// the feature file in format 1 or 2 and optionally draws the regions into a
// PNG image.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "ImageContent/imageContent.h"
#include "clustering/clrnncagglo.h"
#include "commandLine.h"
#include "descriptors/drawing2.h"
#include "descriptors/pipeline.h"
#include "features/corner.h"
#include "features/featureFiles.h"
#include "descriptors/scaleDetectors.h"
#include "tools/common/cpuTimer.h"
#include "tools/common/featureRun.h"
#include "programFrame/fileNames.h"
#include "programFrame/outputFiles.h"
#include "programFrame/toolMain.h"

namespace {

const float kPyramidStep = 1.2f;
const int kAffineIterations = 16;

// Number of pyramid levels an image of this size gets: a further level of
// int(side / step + 0.5) pixels follows while both sides exceed 12.
int pyramidLevelCount(long width, long height, float step) {
  int levels = 1;
  while (width > 12 && height > 12) {
    long w = (long)(width / step + 0.5f);
    long h = (long)(height / step + 0.5f);
    if (w <= 0 || h <= 0 || (w >= width && h >= height)) break;
    width = w;
    height = h;
    levels++;
  }
  return levels;
}

// The detectors scan the levels that have a level below and above them, so
// they need at least three levels.
bool largeEnoughForDetectors(long width, long height) {
  return pyramidLevelCount(width, height, kPyramidStep) >= 3;
}

// The smallest side of a square image the detectors accept.
long smallestDetectorSide() {
  long side = 1;
  while (!largeEnoughForDetectors(side, side)) side++;
  return side;
}

// Runs the feature filter and frees the features it leaves out (those that
// end in no group), which nothing would reach any more.
void filterFeatures(FeatureList &list, float threshold) {
  FeatureList dropped = filterFeaturesByClustering(list, threshold);
  deleteCorners(dropped);
}

void describe(ImageContent *image, FeatureList &list, const Settings &s) {
  const int noangle = s.noangle ? 1 : 0;
  switch (s.detector) {
    case kHarrisLaplace:
      multi_scale_harlap(image, list, s.threshold, kPyramidStep, s.gradientRoutine, 0, noangle);
      break;
    case kHessianLaplace:
      multi_scale_heslap(image, list, s.threshold, kPyramidStep, s.gradientRoutine, 0, noangle);
      break;
    case kHarrisHessian:
      multi_scale_harhes(image, list, s.threshold, kPyramidStep, s.gradientRoutine, 0, noangle);
      break;
    case kEdgeLaplace:
      multi_scale_edgelap(image, list, s.threshold, kPyramidStep, s.gradientRoutine, noangle);
      break;
    case kHarrisAffine:
      multi_scale_haraff(image, list, s.threshold, kPyramidStep, s.patchRoutine,
                         kAffineIterations, noangle);
      break;
    case kHessianAffine:
      multi_scale_hesaff(image, list, s.threshold, kPyramidStep, s.patchRoutine,
                         kAffineIterations, noangle);
      break;
    default: {
      // The described records are new; the loaded ones leave the list.
      FeatureList loaded = list;
      computeDescriptors(image, list, s.patchRoutine);
      deleteCorners(loaded);
      break;
    }
  }
}

// Frees the image and the records and ends with the status.
int finish(ImageContent *image, FeatureList &list, int status) {
  delete image;
  deleteCorners(list);
  return status;
}

}  // namespace

int featcraftMain(int argc, char **argv) {
  createPatchMask2();
  ImageContent::writersUseFloat2char2 = true;

  if (argc < 2) {
    printUsage(argv[0]);
    return -1;
  }
  Settings s;
  switch (readSettings(argc, argv, s)) {
    case kSettingsRead:
      break;
    case kMissingValue:
      printUsage(argv[0]);
      return -1;
    case kBadValue:
      return -1;
  }

  if (!s.imageGiven) {
    std::cout << "No input image " << std::endl;
    return -1;
  }
  for (const std::string *name : {&s.imageName, &s.pointsName, &s.outputName})
    if (refuseLongName(*name)) return -1;
  std::cout << "\ncomputing descriptors in image " << s.imageName << std::endl;
  ImageContent *image = readGreyImage(s.imageName);
  if (!image) return -1;

  const std::string inputName = s.imageName;  // pass 2 extends s.imageName
  readDetectors(argc, argv, s);
  readDescriptors(argc, argv, s);
  FeatureList list;
  const std::string refusal = selectionError(s);
  if (!refusal.empty()) {
    std::cout << refusal << std::endl;
    return finish(image, list, -1);
  }
  if (s.detector != kNoDetector && !largeEnoughForDetectors(image->x(), image->y())) {
    const long side = smallestDetectorSide();
    std::cout << "image " << inputName << " of " << image->x() << " x " << image->y()
              << " pixels is too small for the detectors (at least " << side << " x " << side
              << " pixels)" << std::endl;
    return finish(image, list, -1);
  }
  // The built names are refused like given ones when too long; no output
  // may be an input under any spelling.
  const std::string drawing = s.draw ? s.outputName + ".png" : "";
  if (refuseLongName(s.outputName) || refuseLongName(drawing)) return finish(image, list, -1);
  if (!overwrittenInput(s.outputName, {inputName, s.pointsName, drawing}).empty()) {
    std::cout << "output file " << s.outputName << " would overwrite an input or the drawing"
              << std::endl;
    return finish(image, list, -1);
  }
  if (!overwrittenInput(drawing, {inputName, s.pointsName}).empty()) {
    std::cout << "drawing " << drawing << " would overwrite an input" << std::endl;
    return finish(image, list, -1);
  }
  if (refuseDrawingBesideDevice(s.outputName, drawing)) return finish(image, list, -1);
  if (!outputsWritable({s.outputName, drawing})) return finish(image, list, -1);
  if (s.pointsFormat != kNoPointsFile &&
      !loadPointsFile(s.pointsName, s.pointsFormat, s.noangle, list, loadCorners2))
    return finish(image, list, -1);
  dropRegionsOutside(*image, list);

  Timer timer;
  describe(image, list, s);
  if (s.filter) {
    std::cout << "filtering features with threshold= " << s.filterThreshold << " ..."
              << std::endl;
    filterFeatures(list, s.filterThreshold);
  }
  timer.print();

  const int format1 = s.outputMode == 2 ? 0 : 1;
  // The feature file and the drawing are kept together or not at all.
  OutputSet outputs;
  if (!saveFeatures(outputs, s.outputName, list.size(),
                    [&](const char *path) { return writeCorners2(list, path, format1); }))
    return finish(image, list, -1);
  if (s.draw && !saveDrawing(outputs, drawing, [&](const char *path) {
        return drawAffineCorners2(image, list, path, (float)s.drawValue);
      }))
    return finish(image, list, -1);
  return finish(image, list, outputs.commit() ? 0 : -1);
}

int main(int argc, char **argv) { return runToolMain(featcraftMain, argc, argv); }
