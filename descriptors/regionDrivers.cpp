
/*
 * Two region-only drivers: each builds a Pyramid from the image and step and finds regions. The
 * Hessian one computes per-level determinants and traces, scans determinant peaks with scale taken
 * from the traces, prints the count, and then adapts the shape on the trace images.
 */
#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "detectors/pyramidAffine.h"
#include "descriptors/driverSteps.h"
#include "descriptors/scaleDetectors.h"

void multi_scale_har2(ImageContent *image, FeatureList &list, float threshold, float step,
                      int iterations) {
  Pyramid pyramid(image, step);
  detectHarrisLaplace(pyramid, HarrisKernels::SixTap, list, threshold, iterations);
}

void multi_scale_hes2(ImageContent *image, FeatureList &list, float threshold, float step,
                      int iterations) {
  Pyramid pyramid(image, step);
  LevelImages determinants, traces;
  computeHessians(pyramid, determinants, traces);
  scanDeterminants(pyramid, determinants, traces.all(), list, threshold);
  reportOut() << "cor nb " << list.size() << std::endl;
  // The traces are passed to findAffineRegion as selection images, so they must still be alive at
  // this point.
  if (iterations > 0)
    findAffineRegion(pyramid.levels.all(), traces.all(), pyramid.scales, list, iterations);
}
