/*
 * Each driver builds a Pyramid from the image and step and runs one detector scan into a list. It
 * then describes the regions on gradient images (describeOnGradients) for the Laplace drivers, or
 * on affine-normalised patches (computeAffineDescriptors) for the affine ones. The edge-Laplace
 * driver builds its own per-level edge maps and scans them against the Laplacians. The fine
 * drivers collect regions in a separate list, keep those below scaleBelow, and append the
 * described ones to the caller's list. Per-level image sets are cleared once the scans stop
 * reading them, before description.
 */
#include "descriptors/scaleDetectors.h"

#include "ImageContent/imageContent.h"
#include "descriptors/edgeMap.h"
#include "detectors/pyramidAffine.h"
#include "detectors/scalePyramid.h"
#include "descriptors/descriptorLoops.h"
#include "descriptors/driverSteps.h"

namespace {

// Thresholds of the edge maps of the edge-Laplace detector.
const float kEdgeLow = 15, kEdgeHigh = 30;

}  // namespace

void multi_scale_harlap(ImageContent *image, FeatureList &list, float threshold, float step,
                        GradientDescriptorRoutine routine, int iterations, int noangle) {
  Pyramid pyramid(image, step);
  // detectHarrisLaplace does the scan, scale selection and any adaptation. Only the pyramid levels
  // are left for the description that follows.
  detectHarrisLaplace(pyramid, HarrisKernels::Differences, list, threshold, iterations);
  describeOnGradients(pyramid, list, routine, noangle);
}

void multi_scale_heslap(ImageContent *image, FeatureList &list, float threshold, float step,
                        GradientDescriptorRoutine routine, int iterations, int noangle) {
  Pyramid pyramid(image, step);
  detectHessianLaplace(pyramid, list, threshold, iterations);
  describeOnGradients(pyramid, list, routine, noangle);
}

void multi_scale_edgelap(ImageContent *image, FeatureList &list, float threshold, float step,
                         GradientDescriptorRoutine routine, int noangle,
                         const EdgePeakRule *edgePeaks) {
  Pyramid pyramid(image, step);
  LevelImages laplacians;
  computeLaplacians(pyramid, laplacians);
  ScanCounts counts;
  // Edge maps of the scanned levels, one at a time.
  for (size_t l = 1; l + 1 < pyramid.size(); l++) {
    // Only levels 1 to size-2 are scanned, so the finest and coarsest levels give no edge regions;
    // for 5 levels these are 1, 2 and 3.
    ImageContent *level = pyramid.levels[l];
    const uint h = level->y(), w = level->x();
    // The images are sized rows by columns (h, w) and live only for this iteration.
    ImageContent dx(h, w), dy(h, w), magnitude(h, w), edges(h, w);
    // No orientation image is requested; the edge map needs only the derivatives and the
    // magnitude.
    GradOriImages2(level, &dx, &dy, &magnitude, nullptr);
    // The edge map adds to its output, so the output starts cleared.
    edges.set(0.0f);
    edgeMap(&dx, &dy, &magnitude, &edges, kEdgeLow, kEdgeHigh);
    // counts gathers totals over every scanned level and is printed once after the loop.
    scanEdgeLevel(&edges, nullptr, nullptr, nullptr, laplacians.all(), pyramid.scales, (int)l, list,
                  threshold, 0, counts, edgePeaks);
  }
  printEdgeLapCounts(counts);
  // The Laplacians are no longer read once the scan is done, so they are freed before description.
  laplacians.clear();
  describeOnGradients(pyramid, list, routine, noangle);
}

void multi_scale_haraff(ImageContent *image, FeatureList &list, float threshold, float step,
                        PatchDescriptorRoutine routine, int iterations, int noangle) {
  Pyramid pyramid(image, step);
  detectHarrisLaplace(pyramid, HarrisKernels::SixTap, list, threshold, iterations);
  computeAffineDescriptors(pyramid.levels.all(), pyramid.scales, list, routine, noangle);
}

void multi_scale_hesaff(ImageContent *image, FeatureList &list, float threshold, float step,
                        PatchDescriptorRoutine routine, int iterations, int noangle) {
  Pyramid pyramid(image, step);
  detectHessianLaplace(pyramid, list, threshold, iterations);
  computeAffineDescriptors(pyramid.levels.all(), pyramid.scales, list, routine, noangle);
}

namespace {

// The regions found below scaleBelow (the others deleted), shape-adapted on
// the selection images where iterations > 1, described and appended to list.
void adaptFineRegions(Pyramid &pyramid, const std::vector<ImageContent *> &selection,
                      FeatureList &found, float scaleBelow, PatchDescriptorRoutine routine,
                      int iterations, FeatureList &list, const DescribedBlock &described) {
  FeatureList fine;
  // Null entries are dropped. Records at or above scaleBelow are deleted, because found is a local
  // list. With scaleBelow 8, a scale of 7.9 is kept and a scale of 8 is deleted.
  for (CornerDescriptor *r : found) {
    if (r && r->cornerScale < scaleBelow)
      fine.push_back(r);
    else
      delete r;
  }
  // Adaptation here needs more than one iteration, whereas multi_scale_hes2 adapts from one
  // iteration up.
  if (iterations > 1)
    findAffineRegion(pyramid.levels.all(), selection, pyramid.scales, fine, iterations);
  // Fine regions are always described with orientation (noangle 0). The described callback
  // receives each block as it is produced.
  computeAffineDescriptors(pyramid.levels.all(), pyramid.scales, fine, routine, 0, described);
  // The described records go after whatever list already holds.
  list.insert(list.end(), fine.begin(), fine.end());
}

}  // namespace

void multi_scale_hesaff_fine(ImageContent *image, FeatureList &list, float threshold, float step,
                             PatchDescriptorRoutine routine, int iterations, float scaleBelow,
                             const DescribedBlock &described) {
  // The coarser levels give only regions of scaleBelow or more.
  Pyramid pyramid(image, step, levelsForRegionsBelow(step, scaleBelow));
  LevelImages determinants, traces;
  computeHessians(pyramid, determinants, traces);
  FeatureList found;
  scanDeterminants(pyramid, determinants, traces.all(), found, threshold);
  // For Hessian-affine, the selection images for adaptation are the Hessian traces.
  adaptFineRegions(pyramid, traces.all(), found, scaleBelow, routine, iterations, list, described);
}

void multi_scale_haraff_fine(ImageContent *image, FeatureList &list, float threshold, float step,
                             PatchDescriptorRoutine routine, int iterations, float scaleBelow,
                             const DescribedBlock &described) {
  Pyramid pyramid(image, step, levelsForRegionsBelow(step, scaleBelow));
  LevelImages laplacians;
  computeLaplacians(pyramid, laplacians);
  FeatureList found;
  // The last argument is 0 for iterations 0 and 1 otherwise. Adaptation itself is left to
  // adaptFineRegions.
  scanHarrisLevels(pyramid, HarrisKernels::SixTap, laplacians.all(), found, threshold,
                   iterations == 0 ? 0 : 1);
  adaptFineRegions(pyramid, laplacians.all(), found, scaleBelow, routine, iterations, list,
                   described);
}

void multi_scale_harhes(ImageContent *image, FeatureList &list, float threshold, float step,
                        GradientDescriptorRoutine routine, int, int noangle) {
  Pyramid pyramid(image, step);
  LevelImages determinants, traces;
  computeHessians(pyramid, determinants, traces);
  // Hessian regions first, then Harris regions; both select their scale on
  // the Hessian trace.
  scanDeterminants(pyramid, determinants, traces.all(), list, threshold);
  scanHarrisLevels(pyramid, HarrisKernels::Differences, traces.all(), list, threshold, 0);
  // The traces serve both scans, so they are cleared only after the Harris scan.
  traces.clear();
  describeOnGradients(pyramid, list, routine, noangle);
}
