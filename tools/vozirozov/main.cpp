// vozirozov: the PCA feature tool. Reads one image, detects regions with one
// of its scale-space detectors or loads them from a feature file, describes
// every region with one descriptor type, writes its feature records in
// format 1 or 2 and optionally draws the regions into a PNG image.
#include <cstdlib>
#include <iostream>
#include <string>

#include "programFrame/outputFiles.h"
#include "programFrame/toolMain.h"
#include "ImageContent/imageContent.h"
#include "commandLine.h"
#include "tools/common/cpuTimer.h"
#include "tools/common/featureRun.h"
#include "programFrame/fileNames.h"
#include "descriptorDispatch.h"
#include "detectorDrivers.h"
#include "voziDrawing.h"
#include "voziRecord.h"

namespace {

// Frees the image and the records and ends with the status.
int finish(ImageContent *image, VoziList &list, int status) {
  delete image;
  deleteCorners2(list);
  return status;
}

// Region factor of loaded regions: the patch spans 3 x scale around the centre.
const float kRegionFactor = 3.0f;

// Detection or description of the loaded regions; false when the run
// cannot go on.
bool detectAndDescribe(ImageContent *image, VoziList &list, const VoziSettings &s) {
  if (s.detector != kNoDetector) {
    runDetector(image, list, s.detector, s.descriptor, s.affine, s.noangle, s.threshold);
    return true;
  }
  computeDescriptors2(image, list, s.descriptor, kRegionFactor);
  return true;
}

}  // namespace

int vozirozovMain(int argc, char **argv) {
  createPatchMask3();
  if (argc < 2) {
    printUsage(argv[0], std::cout);
    return -1;
  }
  VoziSettings s;
  switch (readSettings(argc, argv, s, std::cout)) {
    case kSettingsRead:
      break;
    case kMissingValue:
    case kBadValue:
      printUsage(argv[0], std::cout);
      return -1;
  }
  if (!s.imageGiven) {
    std::cout << "No input image " << std::endl;
    return -1;
  }
  for (const std::string &name : {s.imageName, s.pointsName, s.outputName})
    if (refuseLongName(name)) return -1;

  std::cout << "\ncomputing descriptors in image " << s.imageName << std::endl;
  ImageContent *image = readGreyImage(s.imageName);
  if (!image) return -1;
  VoziList list;

  const std::string inputName = s.imageName;  // pass 2 extends s.imageName
  readDetectors(argc, argv, s, std::cout);
  readDescriptors(argc, argv, s, std::cout);
  std::cout << "threshold: " << s.threshold << std::endl;
  for (const std::string &name : {s.outputName, s.draw ? drawingName(s) : std::string()})
    if (refuseLongName(name)) return finish(image, list, -1);
  for (const std::string &refusal :
       {selectionError(s), nameClash(s, inputName),
        detectorDescriptorRefusal(s.detector, s.descriptor, s.affine)})
    if (!refusal.empty()) {
      std::cout << refusal << std::endl;
      return finish(image, list, -1);
    }
  const std::string drawing = s.draw ? drawingName(s) : std::string();
  if (refuseDrawingBesideDevice(s.outputName, drawing)) return finish(image, list, -1);
  if (!outputsWritable({s.outputName, drawing})) return finish(image, list, -1);
  if (s.pointsFormat != kNoPointsFile &&
      !loadPointsFile(s.pointsName, s.pointsFormat, s.noangle, list, loadCorners2))
    return finish(image, list, -1);
  dropRegionsOutside(*image, list);

  Timer timer;
  if (!detectAndDescribe(image, list, s)) return finish(image, list, -1);
  // The filter threshold is only echoed: this tool keeps every feature.
  if (s.filter)
    std::cout << "filtering features with threshold= " << s.filterThreshold << " ..."
              << std::endl;
  timer.printTimes();

  const int format1 = s.outputMode == 2 ? 0 : 1;
  // The feature file and the drawing are kept together or not at all.
  OutputSet outputs;
  if (!saveFeatures(outputs, s.outputName, list.size(),
                    [&](const char *path) { return writeCorners2(list, path, format1); }))
    return finish(image, list, -1);
  if (s.draw && !saveDrawing(outputs, drawing, [&](const char *path) {
        return drawAffineCorners(image, list, path, (float)s.drawValue);
      }))
    return finish(image, list, -1);
  return finish(image, list, outputs.commit() ? 0 : -1);
}

int main(int argc, char **argv) { return runToolMain(vozirozovMain, argc, argv); }
