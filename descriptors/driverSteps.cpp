/*
 * Runs the per-level stages of the detector drivers over a scale pyramid. These stages compute
 * Laplacian or Hessian images per level, scan levels 1..N-2 for regions, optionally adapt the
 * regions' affine shape and build gradient images for descriptors. LevelImages holds one image per
 * level: make(k, level) creates slot k and release(k) frees it early, so only images still needed
 * stay alive. The Laplacians or traces must outlive the scan, because findAffineRegion reads them
 * afterwards.
 */
#include "descriptors/driverSteps.h"

#include <atomic>

#include "ImageContent/imageContent.h"
#include "ImageContent/parallelFor.h"
#include "detectors/pyramidAffine.h"
#include "detectors/responses.h"
#include "detectors/scalePyramid.h"
#include "gauss_iir/fixed_kernels.h"
#include "descriptors/descriptorLoops.h"

Pyramid::Pyramid(ImageContent *image, float step, size_t maxLevels) {
  // buildPyramid fills the level vector in place and gives scales one entry per level.
  buildPyramid(image, levels.vec(), scales, step, maxLevels);
}

void computeLaplacians(const Pyramid &pyramid, LevelImages &laplacians) {
  laplacians.reset(pyramid.size());
  for (size_t k = 0; k < pyramid.size(); k++)
    laplacian(pyramid.levels[k], laplacians.make(k, pyramid.levels[k]));
}

void computeHessians(const Pyramid &pyramid, LevelImages &determinants, LevelImages &traces) {
  determinants.reset(pyramid.size());
  traces.reset(pyramid.size());
  // Every level on its own, side by side.
  parallelFor(pyramid.size(), [&](size_t k) {
    // Each iteration writes only slot k of both holders, which lets the levels run side by side.
    ImageContent *level = pyramid.levels[k];
    hessian(level, determinants.make(k, level), traces.make(k, level));
    // The first and last levels' determinants are never scanned: their
    // blocks serve the next levels instead.
    if (k == 0 || k + 1 == pyramid.size()) determinants.release(k);
  });
}

void scanHarrisLevels(const Pyramid &pyramid, HarrisKernels kernels,
                      const std::vector<ImageContent *> &laplacians, FeatureList &list,
                      float threshold, int type) {
  ScanCounts counts;
  // The bound l + 1 < size avoids the unsigned underflow of size - 1 on an empty pyramid. With
  // fewer than 3 levels nothing is scanned.
  for (size_t l = 1; l + 1 < pyramid.size(); l++) {
    ImageContent *level = pyramid.levels[l];
    const uint h = level->y(), w = level->x();
    // The Harris images live for one iteration only, so a level's images are gone before the next
    // level's are built.
    ImageContent response(h, w), xx(h, w), xy(h, w), yy(h, w);
    if (kernels == HarrisKernels::Differences) {
      ImageContent dx(h, w), dy(h, w);
      dX2(level, &dx);
      dY2(level, &dy);
      harris_grad(&dx, &dy, &response, &xx, &xy, &yy);
    } else {
      harris(level, &response, &xx, &xy, &yy);
    }
    // counts accumulates over all levels, so a single count line is printed at the end.
    scanHarrisLevel(&response, &xx, &xy, &yy, laplacians, pyramid.scales, (int)l, list, threshold,
                    type, counts);
  }
  printHarrisLapCounts(list, counts);
}

void scanDeterminants(const Pyramid &pyramid, LevelImages &determinants,
                      const std::vector<ImageContent *> &traces, FeatureList &list,
                      float threshold) {
  const size_t n = pyramid.size();
  if (n > 0) determinants.release(0);  // the first and last levels are never scanned
  // Every level is scanned in bands of rows, all bands of all levels side
  // by side (the finest level alone took as long as the others together);
  // the regions are then taken in the order of the levels and their rows. A
  // level's image goes once its last band is scanned.
  const size_t scanned = n > 2 ? n - 2 : 0;
  // Example with a level of height 150: the bands are [0,64), [64,128) and [128,192), and the loop
  // stops once from + 64 reaches 150. A null or zero-height determinant still gets the one band
  // [0,64).
  const int kBandRows = 64;
  struct Band {
    size_t level;
    int from, to;
  };
  std::vector<Band> bands;
  for (size_t i = 0; i < scanned; i++) {
    const ImageContent *d = determinants[i + 1];
    const int h = d ? (int)d->y() : 0;
    for (int from = 0;; from += kBandRows) {
      bands.push_back({i + 1, from, from + kBandRows});
      if (from + kBandRows >= h) break;
    }
  }
  // The atomic decrement reaching 0 happens in exactly one thread, the one finishing the level's
  // last band, so each level is released once.
  std::vector<std::atomic<int>> bandsLeft(n);
  for (std::atomic<int> &left : bandsLeft) left.store(0);
  for (const Band &b : bands) bandsLeft[b.level]++;
  // Each band keeps its own list and counts, so no two threads share one. They are merged in band
  // order (level order, then row order), so the result does not depend on scheduling.
  std::vector<FeatureList> found(bands.size());
  std::vector<ScanCounts> bandCounts(bands.size());
  parallelFor(bands.size(), [&](size_t k) {
    const Band &b = bands[k];
    // Only the determinant is passed, with the three second-moment slots null and type 2.
    scanHarrisLevelRows(determinants[b.level], nullptr, nullptr, nullptr, traces, pyramid.scales,
                        (int)b.level, found[k], threshold, 2, bandCounts[k], b.from, b.to);
    if (--bandsLeft[b.level] == 0) determinants.release(b.level);
  });
  ScanCounts counts;
  for (size_t k = 0; k < bands.size(); k++) {
    list.insert(list.end(), found[k].begin(), found[k].end());
    counts.accepted += bandCounts[k].accepted;
    counts.rejected += bandCounts[k].rejected;
  }
  // clear drops the holder once every scanned level has been released.
  determinants.clear();
  printHarrisLapCounts(list, counts);
}

void describeOnGradients(const Pyramid &pyramid, FeatureList &list,
                         GradientDescriptorRoutine routine, int noangle) {
  // The loop reads level lapLevel - 1 of each record only.
  const size_t n = pyramid.size();
  // Level lapLevel - 1 is marked for each record (lapLevel 3 marks level 2). A lapLevel of 0 or
  // one beyond the pyramid marks nothing.
  std::vector<char> wanted(n, 0);
  for (const CornerDescriptor *record : list) {
    const long m = (long)record->lapLevel - 1;
    if (m >= 0 && (size_t)m < n) wanted[(size_t)m] = 1;
  }
  LevelImages magnitudes(n), orientations(n);
  for (size_t k = 0; k < n; k++) {
    if (!wanted[k]) continue;
    ImageContent *level = pyramid.levels[k];
    // dx and dy are scratch for GradOriImages2 and vanish each iteration; only magnitude and
    // orientation are kept.
    ImageContent dx(level->y(), level->x()), dy(level->y(), level->x());
    GradOriImages2(level, &dx, &dy, magnitudes.make(k, level), orientations.make(k, level));
  }
  computeScaleDescriptors(magnitudes.all(), orientations.all(), pyramid.scales, list, routine,
                          noangle);
}

void detectHarrisLaplace(const Pyramid &pyramid, HarrisKernels kernels, FeatureList &list,
                         float threshold, int iterations) {
  LevelImages laplacians;
  computeLaplacians(pyramid, laplacians);
  // iterations 0 selects scan type 0, any other value type 1.
  scanHarrisLevels(pyramid, kernels, laplacians.all(), list, threshold, iterations == 0 ? 0 : 1);
  // The shape adaptation reads the Laplacians, which is why they are held until this function
  // returns.
  if (iterations > 1)
    findAffineRegion(pyramid.levels.all(), laplacians.all(), pyramid.scales, list, iterations);
}

void detectHessianLaplace(const Pyramid &pyramid, FeatureList &list, float threshold,
                          int iterations) {
  LevelImages determinants, traces;
  computeHessians(pyramid, determinants, traces);
  // The determinants are freed during the scan, while the traces must remain for findAffineRegion.
  scanDeterminants(pyramid, determinants, traces.all(), list, threshold);
  if (iterations > 1)
    findAffineRegion(pyramid.levels.all(), traces.all(), pyramid.scales, list, iterations);
}
