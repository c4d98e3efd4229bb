// Debug dumps of what the feature filter put together: the normalised
// patches of records, their mean, one PNG file per patch ("cluster_%d.png").
// A record's clusterName names the image file it was detected in.

#include <cstdio>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "clustering/clrnncagglo.h"
#include "descriptors/pipeline.h"
#include "features/corner.h"

namespace {

const int kPatchSize = kFeatcraftPatchSize;

ImageContent *newZeroPatch() {
  ImageContent *patch = new ImageContent(kPatchSize, kPatchSize);
  patch->set(0.0f);
  return patch;
}

// Fills the patch from the record's image; a record without a readable image
// keeps a black patch instead of sampling an empty image.
void fillPatch(CornerDescriptor *record, ImageContent *patch) {
  if (!record->clusterName || !record->clusterName[0]) {
    reportOut() << "no image named for the patch " << std::endl;
    return;
  }
  ImageContent image(record->clusterName);
  if (image.x() == 0 || image.y() == 0) {
    reportOut() << "cannot read image " << record->clusterName << std::endl;
    return;
  }
  image.toGRAY();
  image.char2float();
  float ratio = 0;
  ImageContent *window =
      normalizeAffinePatch(&image, record->x, record->y, record->cornerScale, record->angle,
                           record->mi11, record->mi12, record->mi21, record->mi22, ratio, patch);
  delete window;
}

void deletePatches(std::vector<ImageContent *> &patches) {
  for (ImageContent *p : patches) delete p;
  patches.clear();
}

}  // namespace

void makePatchImages(FeatureList records, std::vector<ImageContent *> &patches) {
  for (CornerDescriptor *record : records) {
    ImageContent *patch = newZeroPatch();
    if (record) fillPatch(record, patch);
    patches.push_back(patch);
  }

  ImageContent *mean = newZeroPatch();
  const int pixels = kPatchSize * kPatchSize;
  for (ImageContent *p : patches)
    for (int i = 0; i < pixels; i++) mean->fel[0][i] += p->fel[0][i];
  // Without records the mean stays 0 instead of 0/0.
  if (!patches.empty()) {
    const float n = (float)patches.size();
    for (int i = 0; i < pixels; i++) mean->fel[0][i] = mean->fel[0][i] / n;
  }
  patches.push_back(mean);
}

namespace {

void writePatches(const FeatureList &records, const std::vector<ImageContent *> &patches) {
  char name[512];
  for (size_t i = 0; i < patches.size(); i++) {
    std::snprintf(name, sizeof name, "cluster_%d.png", (int)i);
    patches[i]->writePNG(name);
    reportOut() << "patch  " << i << " in ";
    if (i < records.size() && records[i] && records[i]->clusterName)
      reportOut() << records[i]->clusterName;
    reportOut() << std::endl;
  }
}

}  // namespace

void dumpPatches(FeatureList records) {
  std::vector<ImageContent *> patches;
  makePatchImages(records, patches);
  writePatches(records, patches);
  deletePatches(patches);
}

void dumpClusterPatches(FeatureList groups) {
  for (size_t i = 0; i < groups.size(); i++) {
    CornerDescriptor *group = groups[i];
    if (!group || group->groupedFeatures.size() < 3) continue;
    FeatureList members = group->groupedFeatures;
    std::vector<ImageContent *> patches;
    makePatchImages(members, patches);
    writePatches(members, patches);
    reportOut() << "cluster " << i << " " << members.size() << " var " << group->var << " radius "
              << group->radius << std::endl;
    // Wait for a key before the next group overwrites the files.
    std::getchar();
    deletePatches(patches);
  }
}
