/*
 * Implements the steps the feature tools share; each reports a failure with its message and
 * returns false or null so the tool can stop.
 */
#include "tools/common/featureRun.h"

#include "ImageContent/imageContent.h"
#include "programFrame/fileNames.h"
#include "programFrame/outputFiles.h"
#include "ImageContent/report.h"

ImageContent *readGreyImage(const std::string &name) {
  ImageContent *image = new ImageContent(name.c_str());
  // An image that failed to load is not converted; the type check below then rejects it, as it
  // does one with zero width or height.
  if (image->getType() != ImageContent::kEmpty) {
    image->toGRAY();
    image->char2float();
  }
  if (image->getType() != ImageContent::kGreyFloats || image->x() == 0 || image->y() == 0) {
    std::cout << "error reading image: " << name << std::endl;
    delete image;
    return nullptr;
  }
  // The caller owns the returned image and must delete it.
  return image;
}

bool refuseRegionOutside(const ImageContent &image, float x, float y) {
  // Written so that NaN counts as outside.
  if (x >= 0 && x < (float)image.x() && y >= 0 && y < (float)image.y()) return false;
  reportErr() << "warning: region at (" << x << ", " << y << ") dropped: outside the image"
              << std::endl;
  return true;
}

bool outputsWritable(std::initializer_list<std::string> names) {
  for (const std::string &name : names)
    if (!name.empty() && !canWriteOutput(name)) {
      std::cout << "error opening " << name << std::endl;
      // Stops at the first unwritable name, so only one error is printed.
      return false;
    }
  return true;
}

bool readRegionFile(const std::string &name, bool announced,
                    const std::function<FeatureFileReading(const char *path)> &load) {
  // Checked first, so an unopenable file gets its own message and load is never called for it.
  if (!canOpenForReading(name)) {
    if (announced) std::cout << std::endl;
    std::cout << "error opening " << name << std::endl;
    return false;
  }
  const std::string problem = featureFileProblem(load(name.c_str()));
  if (!problem.empty()) {
    if (announced) std::cout << std::endl;
    std::cout << "error reading " << name << ": " << problem << std::endl;
    return false;
  }
  return true;
}

bool saveFeatures(OutputSet &outputs, const std::string &name, std::size_t count,
                  const std::function<bool(const char *path)> &write) {
  // The message is printed before writing, so it appears even when the write fails.
  std::cout << "saving " << count << " feaures in output file: " << name << std::endl;
  return outputs.write(name, write);
}

bool saveDrawing(OutputSet &outputs, const std::string &name,
                 const std::function<bool(const char *path)> &draw) {
  std::cout << "drawing points in: " << name << std::endl;
  return outputs.write(name, draw);
}
