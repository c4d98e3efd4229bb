/*
 * Builds training sets of raw descriptor vectors from photos. listPhotos gives the sorted .png
 * paths, and collectSamples loads each one as a grey image and hands it to addPhotoSamples. That
 * function detects regions once and walks their patches twice, filling every SampleSet of the
 * shared TrainingSamples.
 */
#include "tools/learn-tables/trainingSamples.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "ImageContent/imageContent.h"
#include "tools/learn-tables/regionPatches.h"

void addPhotoSamples(ImageContent *grey, TrainingSamples &samples) {
  FeatureList regions;
  detectRegions(grey, regions);
  samples.regions += regions.size();
  forEachPatch(grey, regions, kToolPatchSize, [&](const CornerDescriptor &, ImageContent *patch) {
    float v[ESiftSize];
    rawSteerable(patch, v);
    samples.steerable.add(v);
    rawDiffInvariants(patch, v);
    samples.invariants.add(v);
    rawMoments(patch, v);
    samples.moments.add(v);
    rawComplexFilters(patch, v);
    samples.complexFilters.add(v);
    rawGloh(patch, v);
    samples.gloh.add(v);
    rawShapeContext(patch, v);
    samples.shapeContext.add(v);
  });
  // Gradient PCA needs the larger 41-pixel patch, so the same regions are walked a second time
  // into a separate GPLEN-long buffer.
  std::vector<float> g(GPLEN);
  forEachPatch(grey, regions, kGradientPcaPatchSize,
               [&](const CornerDescriptor &, ImageContent *patch) {
                 rawGradientPca(patch, g.data());
                 samples.gradientPca.add(g.data());
               });
  deleteCorners(regions);
}

std::vector<std::string> listPhotos(const std::string &folder) {
  std::vector<std::string> photos;
  std::error_code error;
  // With an error code, a missing or unreadable folder yields an empty list instead of an
  // exception.
  for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".png") photos.push_back(entry.path().string());
  }
  // Sorting fixes the sample order, which directory iteration does not.
  std::sort(photos.begin(), photos.end());
  return photos;
}

bool collectSamples(const std::vector<std::string> &photos, TrainingSamples &samples,
                    bool verbose) {
  for (const std::string &photo : photos) {
    std::unique_ptr<ImageContent> grey = loadGreyImage(photo);
    if (!grey) return false;
    // Each patch adds exactly one GLOH sample, so the change in the GLOH count is the photo's
    // patch count.
    const size_t before = samples.gloh.count(), regionsBefore = samples.regions;
    addPhotoSamples(grey.get(), samples);
    if (verbose) {
      std::cerr << photo << ": " << samples.regions - regionsBefore << " regions, "
                << samples.gloh.count() - before << " patches" << std::endl;
    }
  }
  return true;
}
