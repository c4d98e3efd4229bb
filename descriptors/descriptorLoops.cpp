#include "descriptors/descriptorLoops.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ImageContent/imageContent.h"
#include "ImageContent/parallelFor.h"
#include "ImageContent/report.h"
#include "features/patchMask.h"

namespace {

void reportProgress(size_t i, size_t n) {
  if (i % 100 == 0) reportOut() << "\rdescriptor " << i << " of " << n << "    " << std::flush;
}

// Ends a loop: the count, then the described records replace the old ones.
void replaceList(FeatureList &list, FeatureList &out) {
  reportOut() << out.size() << std::endl;
  deleteCorners(list);
  list.swap(out);
}

// A record of the given level exists only for a level with an image.
ImageContent *imageOfLevel(const std::vector<ImageContent *> &images, long level) {
  if (level < 0 || (size_t)level >= images.size()) return nullptr;
  return images[(size_t)level];
}

// Ends a recording when the block ends, also by an exception.
struct StopRecording {
  ReportRecording &recording;
  ~StopRecording() { recording.stop(); }
};

// One region of computeAffineDescriptors: its records appended to out.
void describeAffineRegion(const std::vector<ImageContent *> &levels,
                          const std::vector<float> &scales, FeatureList &list, size_t i,
                          PatchDescriptorRoutine routine, int noangle, ImageContent &patchImage,
                          FeatureList &out);

}  // namespace

void computeScaleDescriptors(const std::vector<ImageContent *> &magnitudes,
                             const std::vector<ImageContent *> &orientations,
                             const std::vector<float> &scales, FeatureList &list,
                             GradientDescriptorRoutine routine, int noangle) {
  initPatchMask(kLoopPatchSize);
  ImageContent magnitude(kLoopPatchSize, kLoopPatchSize),
      orientation(kLoopPatchSize, kLoopPatchSize);
  FeatureList out;
  for (size_t i = 0; i < list.size(); i++) {
    CornerDescriptor *record = list[i];
    if (record == nullptr) continue;
    // The gradient window is fixed in the pixels of the level just below the
    // Laplacian extremum.
    const long m = (long)record->lapLevel - 1;
    magnitude.set(0.0f);
    orientation.set(0.0f);
    ImageContent *mag = imageOfLevel(magnitudes, m), *ori = imageOfLevel(orientations, m);
    if (mag != nullptr && ori != nullptr && (size_t)m < scales.size() && scales[m] > 0) {
      const double u = (double)(record->x / scales[m]) + 0.5;
      const double v = (double)(record->y / scales[m]) + 0.5;
      // Centres far outside the level (or not finite) leave the patches at 0.
      const double limit = 1e9;
      if (std::fabs(u) < limit && std::fabs(v) < limit) {
        magnitude.crop(mag, (int)u, (int)v);
        orientation.crop(ori, (int)u, (int)v);
      }
    }
    reportProgress(i, list.size());
    if (noangle) {
      // No orientation estimate: one record at angle 0.
      record->angle = 0;
      CornerDescriptor *described = new CornerDescriptor();
      described->copy(record);
      if (routine) routine(&magnitude, &orientation, described);
      out.push_back(described);
    } else {
      assignOrientationsGrad(&magnitude, &orientation, routine, record, out);
    }
  }
  replaceList(list, out);
}

void computeAffineDescriptors(const std::vector<ImageContent *> &levels,
                              const std::vector<float> &scales, FeatureList &list,
                              PatchDescriptorRoutine routine, int noangle,
                              const DescribedBlock &done) {
  initPatchMask(kLoopPatchSize);
  // Each region is described on its own: blocks of regions spread over the
  // threads, each with the caller's mask, a patch of its own and its lines
  // kept; records and lines are then taken in the list's order. A thread
  // takes the next block when it is free, so that all end together.
  const ImageContent *mask = patch_mask;
  const size_t kBlock = 16;
  const size_t blocks = (list.size() + kBlock - 1) / kBlock;
  std::vector<FeatureList> described(blocks);
  std::vector<std::unique_ptr<ReportRecording>> lines(blocks);
  parallelForEach(blocks, [&](size_t b) {
    adoptPatchMask(mask);
    lines[b].reset(new ReportRecording);
    StopRecording stop{*lines[b]};
    ImageContent patch(kLoopPatchSize, kLoopPatchSize);
    for (size_t i = b * kBlock; i < std::min(list.size(), (b + 1) * kBlock); i++)
      describeAffineRegion(levels, scales, list, i, routine, noangle, patch, described[b]);
    if (done) done(b, blocks, described[b]);
  });
  FeatureList out;
  for (size_t b = 0; b < blocks; b++) {
    lines[b]->replay();
    out.insert(out.end(), described[b].begin(), described[b].end());
  }
  replaceList(list, out);
}

namespace {

void describeAffineRegion(const std::vector<ImageContent *> &levels,
                          const std::vector<float> &scales, FeatureList &list, size_t i,
                          PatchDescriptorRoutine routine, int noangle, ImageContent &patchImage,
                          FeatureList &out) {
  ImageContent *patch = &patchImage;
  CornerDescriptor *record = list[i];
  if (record == nullptr) return;
  if (noangle) record->angle = 0;
  // The region is normalised on the level of the Laplacian extremum, with a
  // fixed patch scale in that level's pixels.
  const long m = record->lapLevel;
  ImageContent *level = imageOfLevel(levels, m);
  ImageContent *window = nullptr;
  float ratio = 0;
  if (level != nullptr && (size_t)m < scales.size() && scales[m] > 0) {
    const float s = scales[m];
    window = normalizeAffinePatch(level, record->x / s, record->y / s, kAffinePatchScale,
                                  record->angle, record->mi11, record->mi12, record->mi21,
                                  record->mi22, ratio, patch);
  }
  reportProgress(i, list.size());
  // A region without a sound window (no level image, a shape that is not
  // finite) yields no record.
  if (window != nullptr) assignOrientations(window, patch, ratio, routine, record, out);
  delete window;
}

}  // namespace
