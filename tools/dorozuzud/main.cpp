// dorozuzud: computes descriptors for the regions of a feature file and
// writes the described regions to a feature file.

#include <sys/stat.h>
#include <sys/times.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>

#include "ImageContent/imageContent.h"
#include "detectors/drawing.h"
#include "features/featureFiles.h"
#include "tools/dorozuzud/commandLine.h"
#include "tools/dorozuzud/drivers.h"

namespace {

// TODO(doro): timer and output checks from tools/common once it is on main.
long cpuTicks() {
  struct tms t;
  times(&t);
  return (long)(t.tms_utime + t.tms_stime);
}
float secondsSince(long start) { return (float)(cpuTicks() - start) / (float)sysconf(_SC_CLK_TCK); }

bool canOpenForReading(const std::string &name) {
  struct stat info;
  if (stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return false;
  std::ifstream file(name);
  return (bool)file;
}

bool canWrite(const std::string &name) {
  std::ofstream file(name, std::ios::out | std::ios::app);
  return (bool)file;
}

bool hasContent(const std::string &name) {
  struct stat info;
  return stat(name.c_str(), &info) == 0 && info.st_size > 0;
}

// A written name that is also an input, or the drawing that would replace
// the feature file, is refused before any work.
std::string namingConflict(const Settings &s) {
  for (const std::string &input : {s.imageName, s.regionsName}) {
    if (s.outputName == input) return "output file " + s.outputName + " would overwrite an input";
    if (s.draw && drawingName(s) == input)
      return "drawing " + drawingName(s) + " would overwrite an input";
  }
  if (s.draw && drawingName(s) == s.outputName)
    return "drawing " + drawingName(s) + " would overwrite the output file";
  return std::string();
}

int finish(ImageContent *image, FeatureList &list, int status) {
  deleteCorners(list);
  delete image;
  return status;
}

}  // namespace

int main(int argc, char **argv) {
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
  const std::string conflict = namingConflict(s);
  if (!conflict.empty()) {
    std::cout << conflict << std::endl;
    return -1;
  }
  std::cout << "computing descriptors in image " << s.imageName << " for points in "
            << s.regionsName << "..." << std::endl;

  FeatureList list;
  ImageContent *image = new ImageContent(s.imageName.c_str());
  if (image->getType() != 0) {
    image->toGRAY();
    image->char2float();
  }
  if (image->getType() != 2 || image->x() == 0 || image->y() == 0) {
    std::cout << "error reading image: " << s.imageName << std::endl;
    return finish(image, list, -1);
  }
  if (!canOpenForReading(s.regionsName)) {
    std::cout << "error opening " << s.regionsName << std::endl;
    return finish(image, list, -1);
  }
  loadCorners(s.regionsName.c_str(), list, s.regionFormat);
  if (s.noangle)
    for (CornerDescriptor *r : list) r->setAngle(0.0f);

  const long start = cpuTicks();
  for (const DescriptorDriver *driver : s.drivers) runDescriptorDriver(image, list, *driver);
  std::cout << "time " << secondsSince(start) << std::endl;
  std::cout << "output file: " << s.outputName << std::endl;

  if (!canWrite(s.outputName)) {
    std::cout << "error opening " << s.outputName << std::endl;
    return finish(image, list, -1);
  }
  writeCorners(list, s.outputName.c_str(), s.outputMode == 2 ? 0 : 1);

  if (s.draw) {
    const std::string drawing = drawingName(s);
    std::cout << "drawing points in: " << drawing << std::endl;
    if (!canWrite(drawing)) {
      std::cout << "error opening " << drawing << std::endl;
      return finish(image, list, -1);
    }
    drawAffineCorners(image, list, drawing.c_str(), (float)s.drawValue);
    if (!hasContent(drawing)) {
      std::cout << "error writing " << drawing << std::endl;
      return finish(image, list, -1);
    }
  }
  return finish(image, list, 0);
}
