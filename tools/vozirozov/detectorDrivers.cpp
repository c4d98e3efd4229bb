/*
 * Runs one of five detectors on an image and then describes its records. Each driver first asks
 * describesOnPatches whether the descriptor is computed on affine-normalised patches. It passes
 * the opposite choice to its detector, which fills a DescriptorInputs, and then hands those inputs
 * to describe, which picks the patch loop or the derivative-image loop. runDetector chooses the
 * driver by detector code with a fixed step. detectorDescriptorRefusal turns a pairing that
 * leavesRecordsUndescribed reports into a message for the user.
 */
#include "tools/vozirozov/detectorDrivers.h"

#include "tools/vozirozov/commandLine.h"
#include "tools/vozirozov/descriptorLoops.h"
#include "tools/vozirozov/scaleDetectors.h"

namespace {

// The descriptor loop of the run: affine-normalised patches of the pyramid,
// or windows of the derivative images.
void describe(DescriptorInputs &in, VoziList &list, int descriptor, int noangle,
              bool onPatches) {
  // Both loops read in.scales; the patch loop takes the pyramid levels and the other the dx and dy
  // levels, so the detector must have filled whichever set is used here.
  if (onPatches)
    computeAffineDescriptors2(in.pyramid.all(), in.scales, list, descriptor, noangle);
  else
    computeScaleDescriptors2(in.dx.all(), in.dy.all(), in.scales, list, descriptor, noangle);
}

}  // namespace

void multi_scale_har3(ImageContent *image, VoziList &list, float threshold, float step,
                      int descriptor, int affineFlag, int noangle) {
  // The loop is chosen before detection since the detector takes !onPatches as an argument;
  // detection must run first, as describe reads the inputs it fills.
  const bool onPatches = describesOnPatches(kHarrisDetector, descriptor, affineFlag);
  DescriptorInputs in;
  detectHarrisLaplace3(image, list, threshold, step, affineFlag, !onPatches, in);
  describe(in, list, descriptor, noangle, onPatches);
}

void multi_scale_hes3(ImageContent *image, VoziList &list, float threshold, float step,
                      int descriptor, int affineFlag, int noangle) {
  const bool onPatches = describesOnPatches(kHessianDetector, descriptor, affineFlag);
  DescriptorInputs in;
  detectHessianLaplace3(image, list, threshold, step, affineFlag, !onPatches, in);
  describe(in, list, descriptor, noangle, onPatches);
}

void multi_scale_harhes2(ImageContent *image, VoziList &list, float threshold, float step,
                         int descriptor, int affineFlag, int noangle) {
  const bool onPatches = describesOnPatches(kHarrisHessianDetector, descriptor, affineFlag);
  DescriptorInputs in;
  detectHarrisHessian2(image, list, threshold, step, affineFlag, !onPatches, in);
  describe(in, list, descriptor, noangle, onPatches);
}

void multi_scale_edgelap2(ImageContent *image, VoziList &list, float threshold, float step,
                          int descriptor, int noangle) {
  // The edge detector takes no affine flag, so the loop is chosen as for affine flag 0.
  const bool onPatches = describesOnPatches(kEdgeDetector, descriptor, 0);
  DescriptorInputs in;
  detectEdgeLaplace2(image, list, threshold, step, !onPatches, in);
  describe(in, list, descriptor, noangle, onPatches);
}

void multi_scale_sedgelap(ImageContent *image, VoziList &list, float threshold, float step,
                          int descriptor, int affineFlag, int noangle) {
  const bool onPatches = describesOnPatches(kSparseEdgeDetector, descriptor, affineFlag);
  DescriptorInputs in;
  detectCombinedEdge(image, list, threshold, step, affineFlag, !onPatches, in);
  describe(in, list, descriptor, noangle, onPatches);
}

// Empty for kNoDetector or when leavesRecordsUndescribed finds nothing wrong. Otherwise the
// moments code, for example, gives a message starting "descriptor -mom cannot be computed", and
// codes other than moments and PCA are named "this descriptor".
std::string detectorDescriptorRefusal(int detector, int descriptor, int affineFlag) {
  if (detector == kNoDetector || !leavesRecordsUndescribed(detector, descriptor, affineFlag))
    return "";
  const std::string option = descriptor == kMomentsCode        ? "-mom"
                             : descriptor == kGradientPcaCode ? "-pca"
                                                              : "this descriptor";
  return "descriptor " + option +
         " cannot be computed on the derivative images of this detector: -harlap, -heslap, "
         "-harhes, -edgelap and -sedgelap describe them with -gloh, -sc and -sift (and "
         "-stf, -dinv, -cf, -cc, -spin on patches); for -mom and -pca use -haraff or -hesaff, "
         "or an input feature file (-p1, -p2)";
}

void runDetector(ImageContent *image, VoziList &list, int detector, int descriptor,
                 int affineFlag, int noangle, float threshold) {
  const float step = 1.2f;
  switch (detector) {
    case kHessianDetector:
      multi_scale_hes3(image, list, threshold, step, descriptor, affineFlag, noangle);
      break;
    case kHarrisHessianDetector:
      multi_scale_harhes2(image, list, threshold, step, descriptor, affineFlag, noangle);
      break;
    case kEdgeDetector:
      multi_scale_edgelap2(image, list, threshold, step, descriptor, noangle);
      break;
    case kSparseEdgeDetector:
      multi_scale_sedgelap(image, list, threshold, step, descriptor, affineFlag, noangle);
      break;
    case kHarrisDetector:
      multi_scale_har3(image, list, threshold, step, descriptor, affineFlag, noangle);
      break;
    // Any other detector code falls through here and leaves the list as it is, undescribed.
    default:
      break;
  }
}
