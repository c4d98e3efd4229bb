// dorozuzud: computes descriptors for the regions of a feature file and
// writes the described regions to a feature file.

#include <fstream>
#include <iostream>
#include <string>

#include "ImageContent/imageContent.h"
#include "detectors/drawing.h"
#include "features/featureFiles.h"
#include "tools/common/cpuTimer.h"
#include "tools/common/featureRun.h"
#include "programFrame/fileNames.h"
#include "programFrame/outputFiles.h"
#include "programFrame/toolMain.h"
#include "tools/dorozuzud/commandLine.h"
#include "tools/dorozuzud/drivers.h"

namespace {

// An output or drawing that is also an input is refused before any work.
std::string namingConflict(const Settings &s) {
  if (wouldOverwrite(s.outputName, {s.imageName, s.regionsName}))
    return "output file " + s.outputName + " would overwrite an input";
  if (s.draw && wouldOverwrite(drawingName(s), {s.imageName, s.regionsName}))
    return "drawing " + drawingName(s) + " would overwrite an input";
  return std::string();
}

int finish(ImageContent *image, FeatureList &list, int status) {
  deleteCorners(list);
  delete image;
  return status;
}

}  // namespace

int dorozuzudMain(int argc, char **argv) {
  if (argc < 2) {
    printUsage(argv[0]);
    return -1;
  }
  Settings s;
  std::string message;
  switch (parseCommandLine(argc, argv, s, message)) {
    case kParsed:
      break;
    case kNothingToDo:
      std::cout << "no input file or descriptor not specified." << std::endl;
      return -1;
    case kBadValue:
      std::cout << message << std::endl;
      return -1;
  }
  for (const std::string &name :
       {s.imageName, s.regionsName, s.outputName, s.draw ? drawingName(s) : std::string()})
    if (refuseLongName(name)) return -1;
  const std::string conflict = namingConflict(s);
  if (!conflict.empty()) {
    std::cout << conflict << std::endl;
    return -1;
  }
  const std::string drawing = s.draw ? drawingName(s) : std::string();
  if (refuseDrawingBesideDevice(s.outputName, drawing)) return -1;
  if (!outputsWritable({s.outputName, drawing})) return -1;
  std::cout << "computing descriptors in image " << s.imageName << " for points in "
            << s.regionsName << "..." << std::endl;

  ImageContent *image = readGreyImage(s.imageName);
  if (!image) return -1;
  FeatureList list;
  if (!readRegionFile(s.regionsName, false, [&](const char *path) {
        return loadCorners(path, list, s.regionFormat);
      }))
    return finish(image, list, -1);
  dropRegionsOutside(*image, list);
  if (s.noangle)
    for (CornerDescriptor *r : list) r->setAngle(0.0f);

  long start;
  init_time(&start);
  for (const DescriptorDriver *driver : s.drivers) runDescriptorDriver(image, list, *driver);
  std::cout << "time " << tell_time(start) << std::endl;
  std::cout << "output file: " << s.outputName << std::endl;

  // The shared writer leaves no file for an empty list; an empty feature
  // file still tells the reader that no region was described.
  if (list.empty()) std::cout << " descriptors nb 0" << std::endl;
  const int format1 = s.outputMode == 2 ? 0 : 1;
  // The feature file and the drawing are kept together or not at all.
  OutputSet outputs;
  if (!outputs.write(s.outputName, [&](const char *path) {
        if (!list.empty()) return writeCorners(list, path, format1);
        std::ofstream file(path);
        file << "0\n0\n";
        file.close();
        return !file.fail();
      }))
    return finish(image, list, -1);

  if (s.draw && !saveDrawing(outputs, drawing, [&](const char *path) {
        return drawAffineCorners(image, list, path, (float)s.drawValue);
      }))
    return finish(image, list, -1);
  return finish(image, list, outputs.commit() ? 0 : -1);
}

int main(int argc, char **argv) { return runToolMain(dorozuzudMain, argc, argv); }
