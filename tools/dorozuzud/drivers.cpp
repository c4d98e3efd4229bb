/*
 * Holds the table of descriptor families and applies one family to a region list.
 * runDescriptorDriver computes each region in list order on one reused work record, then
 * removeUndescribed keeps only regions with ok set. Each switch runs over the list the previous
 * one left, so a region dropped by one family is gone for all later families.
 */
#include "tools/dorozuzud/drivers.h"

#include <cstring>

#include "descriptors/descriptorTables.h"
#include "descriptors/pipeline.h"
#include "features/featureFiles.h"
#include "features/patchMask.h"

// Each row pairs a switch with its extension, progress text, computation, optional scale table and
// descriptor length; only -stf has a scale table.
const DescriptorDriver kDescriptorDrivers[] = {
    {"-stf", "stf", "\rstf descriptor ", "   ", describeSteerableFilters, stf_base, 14},
    {"-sift", "sift", "\rsift descriptor ", "    ", describeSift, nullptr, 128},
    {"-gloh", "gloh", "\rgloh descriptor ", "    ", describeGloh, nullptr, 128},
    {"-mom", "mom", "\rmom descriptor ", "    ", describeMoments, nullptr, 20},
    {"-dinv", "dinv", "\rdinv descriptor ", "", describeDiffInvariants, nullptr, 12},
    {"-cf", "cf", "\rcf descriptor ", "", describeComplexFilters, nullptr, 15},
    {"-sc", "sc", "\rshape descriptor ", "    ", describeShapeContext, nullptr, 36},
    {"-spin", "spin", "\rspin descriptor ", "    ", describeSpin, nullptr, 50},
    {"-pca", "pca", "\rpca descriptor ", "    ", describeGradientPca, nullptr, 36},
    {"-cc", "cc", "\rcc descriptor ", "    ", describeCrossCorrelation, nullptr, 81},
};
const int kDescriptorDriverCount = sizeof(kDescriptorDrivers) / sizeof(kDescriptorDrivers[0]);

namespace {

void warnUnsoundRegion(const CornerDescriptor *r) {
  std::cerr << "warning: region at (" << r->x << ", " << r->y << ") with scale " << r->cornerScale
            << " and shape " << r->mi11 << " " << r->mi12 << " " << r->mi21 << " " << r->mi22
            << " dropped: no sound window" << std::endl;
}

// Runs one computation on a copy of the region and writes the outcome
// back: ok = 0 unless the computation finished with finite values, so an
// earlier family's descriptor never survives a later switch.
void describeRegion(ImageContent *image, CornerDescriptor *region, CornerDescriptor &work,
                    RegionComputation compute, const float *scaleTable) {
  // A region without a usable window is marked ok = 0 instead of being computed, so
  // removeUndescribed later deletes it.
  if (!isDescribableRegion(region)) {
    warnUnsoundRegion(region);
    region->ok = 0;
    return;
  }
  work.copy(region);
  // Cleared before the call so that a computation returning early on a null image leaves ok = 0
  // rather than the copied ok = 1.
  work.ok = 0;
  compute(image, &work);
  if (work.ok && scaleTable) work.changeBase(scaleTable);
  // Checked after changeBase, so values that the scaling makes non-finite also reject the region.
  if (work.ok && !allFinite(work.vec, work.size)) work.ok = 0;
  if (work.ok)
    region->copy(&work);
  else
    region->ok = 0;
}

// Removes and deletes the regions without a descriptor, keeping the order.
void removeUndescribed(FeatureList &list) {
  FeatureList kept;
  // Reserving the full size keeps push_back from reallocating; swap then gives the kept pointers
  // to the caller's list, and the old buffer is freed with kept.
  kept.reserve(list.size());
  for (CornerDescriptor *r : list) {
    if (r && r->ok)
      kept.push_back(r);
    else
      delete r;
  }
  list.swap(kept);
}

}  // namespace

const DescriptorDriver *findDescriptorDriver(const char *option) {
  if (!option) return nullptr;
  for (int i = 0; i < kDescriptorDriverCount; ++i)
    if (std::strcmp(option, kDescriptorDrivers[i].option) == 0) return &kDescriptorDrivers[i];
  return nullptr;
}

void runDescriptorDriver(ImageContent *image, FeatureList &list, const DescriptorDriver &driver,
                         std::ostream &progress) {
  // Called with the patch side once per driver run, before any region is computed.
  initPatchMask(kRegionPatchSide);
  CornerDescriptor work;
  for (size_t i = 0; i < list.size(); ++i) {
    progress << driver.progressName << i << " of " << list.size() << driver.progressTail
             << std::flush;
    describeRegion(image, list[i], work, driver.compute, driver.scaleTable);
  }
  removeUndescribed(list);
  progress << std::endl;
}

void computeLocalJetDescriptors(ImageContent *image, FeatureList &list, std::ostream &progress) {
  CornerDescriptor work;
  for (size_t i = 0; i < list.size(); ++i) {
    progress << "\rcompute " << i << "    " << std::flush;
    describeRegion(image, list[i], work, computeLocalJet, nullptr);
  }
  removeUndescribed(list);
}
