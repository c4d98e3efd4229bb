/*
 * Loads grey photos, rotates them, detects training regions and walks their normalised patches.
 * forEachPatch runs the shared descriptor loop on copies of the regions. Because that loop accepts
 * only a plain function, the caller's visitor is reached through a file-level pointer, which
 * visitPatch calls for each patch.
 */
#include "tools/learn-tables/regionPatches.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "descriptors/pipeline.h"
#include "detectors/multiScale.h"

namespace {

// The descriptor loop takes a plain function; it forwards to the visitor of
// the running forEachPatch call.
const std::function<void(const CornerDescriptor &, ImageContent *)> *currentVisitor = nullptr;

// Gives the record a one-value vector before the visitor sees it.
int visitPatch(ImageContent *patch, CornerDescriptor *record) {
  record->allocVec(1);
  (*currentVisitor)(*record, patch);
  return 0;
}

}  // namespace

std::unique_ptr<ImageContent> loadGreyImage(const std::string &path) {
  // Tests that the file opens before constructing the image, so a missing file and an undecodable
  // one get different messages.
  if (!std::ifstream(path)) {
    std::cerr << "cannot read " << path << std::endl;
    return nullptr;
  }
  std::unique_ptr<ImageContent> image(new ImageContent(path.c_str()));
  if (image->x() == 0 || image->y() == 0) {
    std::cerr << "not an image: " << path << std::endl;
    return nullptr;
  }
  image->toGRAY();
  image->char2float();
  return image;
}

std::unique_ptr<ImageContent> rotateClockwise(ImageContent *image) {
  const int rows = (int)image->y(), cols = (int)image->x();
  std::unique_ptr<ImageContent> turned(new ImageContent(cols, rows));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) turned->fel[c][rows - 1 - r] = image->fel[r][c];
  return turned;
}

void detectRegions(ImageContent *grey, FeatureList &regions) {
  // Both detectors append to the same list: Hessian regions first, Harris ones after.
  ReportSilence quiet;  // the detectors' progress lines
  multi_scale_hes(grey, regions, 100, 1.2f, 16);
  multi_scale_har(grey, regions, 100, 1.1f, 0);
}

void forEachPatch(ImageContent *grey, const FeatureList &regions, int patchSize,
                  const std::function<void(const CornerDescriptor &, ImageContent *)> &visit) {
  // Works on copies so the caller's regions stay unchanged.
  FeatureList work;
  for (const CornerDescriptor *r : regions) {
    CornerDescriptor *copy = new CornerDescriptor();
    copy->copy(r);
    work.push_back(copy);
  }
  FeatureList inputs = work;  // the loop drops its inputs from the list
  // Set only around the loop and cleared right after, so visitPatch runs only while visit is
  // alive.
  currentVisitor = &visit;
  {
    ReportSilence quiet;  // the descriptor loop's progress lines
    computeDescriptors(grey, work, visitPatch, patchSize);
  }
  currentVisitor = nullptr;
  deleteCorners(work);
  // Frees the copies the loop took out of work; work itself holds the records the loop produced.
  deleteCorners(inputs);
}
