/*
 * Runs the detection side of the scale-space detectors: each driver builds the pyramid and its
 * scales into DescriptorInputs, makes per-level response images, runs the peak searches into the
 * record list and optionally adapts the affine shape. LevelImages keeps one image per level,
 * created by make and freed by release or clear, so responses are freed once the searches reading
 * them are over. Derivative images are made on demand and kept only when the descriptor loop on
 * derivative images will read them. The two predicates pick, from detector and descriptor codes,
 * which descriptor loop follows.
 */
#include "tools/vozirozov/scaleDetectors.h"

#include <cmath>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "descriptors/edgeMap.h"
#include "detectors/responses.h"
#include "detectors/scalePyramid.h"
#include "gauss_iir/fixed_kernels.h"
#include "tools/vozirozov/affineRegions.h"
#include "tools/vozirozov/scaleSpacePeaks.h"

namespace {

// Edge map hysteresis thresholds of the edge detectors.
const float kEdgeLow = 15.0f, kEdgeHigh = 30.0f;

// Descriptor codes described on affine patches whatever the affine flag; code 3 only together with
// the Harris detector.
bool inAffineSet(int detector, int descriptor) {
  switch (descriptor) {
    case 2: case 4: case 5: case 7: case 8:
      return true;
    case 3:
      return detector == kHarrisDetector;
    default:
      return false;
  }
}


// dX6 / dY6 (sixTap) or dX2 / dY2 of level i into the derivative lists.
void makeDerivatives(DescriptorInputs &in, size_t i, bool sixTap) {
  // make creates an image sized like the level and stores it at index i.
  ImageContent *level = in.pyramid[i];
  ImageContent *gx = in.dx.make(i, level), *gy = in.dy.make(i, level);
  if (sixTap) {
    dX6(level, gx);
    dY6(level, gy);
  } else {
    dX2(level, gx);
    dY2(level, gy);
  }
}

// The derivative images of every level, for the loop on derivative images.
void makeAllDerivatives(DescriptorInputs &in, bool sixTap) {
  for (size_t i = 0; i < in.pyramid.size(); i++) makeDerivatives(in, i, sixTap);
}

// The pyramid of the image and, for the loop on derivative images, the
// derivative images of every level.
void buildLevels(ImageContent *image, float step, bool derivativeImages, bool sixTap,
                 DescriptorInputs &in) {
  // dx and dy are sized to the pyramid even when left empty, so ensureSixTap can find a level's
  // entry null and fill it.
  buildPyramid(image, in.pyramid.vec(), in.scales, step);
  in.dx.reset(in.pyramid.size());
  in.dy.reset(in.pyramid.size());
  if (derivativeImages) makeAllDerivatives(in, sixTap);
}

// dX6 / dY6 of level i, made now unless the loop already asked for them.
void ensureSixTap(DescriptorInputs &in, size_t i) {
  // Derivatives the loop already made are reused; the drivers that reach this built them with
  // sixTap true, so they are dX6 / dY6 either way.
  if (in.dx[i] == nullptr || in.dy[i] == nullptr) makeDerivatives(in, i, true);
}

// Harris response and moment images of the levels, made from their dX6 /
// dY6.
struct HarrisLevels {
  LevelImages harris, xx, xy, yy;
  explicit HarrisLevels(size_t n) : harris(n), xx(n), xy(n), yy(n) {}

  // harris_grad fills the response and the three moment images of level i from its derivatives.
  void make(DescriptorInputs &in, size_t i) {
    ensureSixTap(in, i);
    ImageContent *like = in.pyramid[i];
    harris_grad(in.dx[i], in.dy[i], harris.make(i, like), xx.make(i, like), xy.make(i, like),
                yy.make(i, like));
  }
  // The searched levels 1 .. n-2.
  void makeSearched(DescriptorInputs &in) {
    // A pyramid of fewer than 3 levels makes nothing.
    for (size_t i = 1; i + 1 < in.pyramid.size(); i++) make(in, i);
  }
  void release(size_t i) {
    harris.release(i);
    xx.release(i);
    xy.release(i);
    yy.release(i);
  }
  void clear() {
    harris.clear();
    xx.clear();
    xy.clear();
    yy.clear();
  }
};

// Drops the derivative images the descriptor loop does not read.
void releaseDerivatives(DescriptorInputs &in, bool keep) {
  // keep is the derivativeImages flag; without it the derivatives made for Harris or edge images
  // are freed here.
  if (keep) return;
  in.dx.clear();
  in.dy.clear();
}

// Every level, ends included, because the trace list serves as the Laplacians and the scale search
// reads levels around the searched one.
void hessianLevels(const DescriptorInputs &in, LevelImages &determinants, LevelImages &traces) {
  const size_t n = in.pyramid.size();
  determinants.reset(n);
  traces.reset(n);
  for (size_t i = 0; i < n; i++)
    hessian2(in.pyramid[i], determinants.make(i, in.pyramid[i]), traces.make(i, in.pyramid[i]));
}

void printInterestPoints(const VoziList &list) {
  reportOut() << " interest points " << list.size() << std::endl;
}

// An affine flag of 0 or 1 leaves the records as the searches made them.
void adaptShapes(const DescriptorInputs &in, const LevelImages &laplacians, VoziList &list,
                 int affineFlag) {
  if (affineFlag > 1) findAffineRegion(in.pyramid.all(), laplacians.all(), in.scales, list,
                                       affineFlag);
}

// Edge images (edge map of the dX6 / dY6 gradient) and masks (255) of the
// searched levels 1 .. n-2.
void edgeLevels(DescriptorInputs &in, LevelImages &edges, LevelImages &masks) {
  const size_t n = in.pyramid.size();
  edges.reset(n);
  masks.reset(n);
  // Masks start at 255; each masked search clears a square around every point it takes, which is
  // what keeps points apart and stops later searches from taking the same pixels.
  for (size_t i = 1; i + 1 < n; i++) {
    ensureSixTap(in, i);
    ImageContent *like = in.pyramid[i];
    ImageContent magnitude(like->y(), like->x());
    const uint size = like->size();
    const float *gx = in.dx[i]->fel[0], *gy = in.dy[i]->fel[0];
    float *m = magnitude.fel[0];
    // Gradient magnitude over the whole level, read through the row buffer fel[0] of the six-tap
    // derivatives.
    for (uint p = 0; p < size; p++) m[p] = std::sqrt(gx[p] * gx[p] + gy[p] * gy[p]);
    ImageContent *edge = edges.make(i, like);
    edge->set(0.0f);
    edgeMap(in.dx[i], in.dy[i], &magnitude, edge, kEdgeLow, kEdgeHigh);
    masks.make(i, like)->set(255.0f);
  }
}

}  // namespace

// Example: descriptor 3 with the Hessian detector gives false at flag 0 and true at flag 1; with
// kEdgeDetector and flag 1 it stays false.
bool describesOnPatches(int detector, int descriptor, int affineFlag) {
  const bool edgeDetector = detector == kEdgeDetector || detector == kSparseEdgeDetector;
  return inAffineSet(detector, descriptor) || (!edgeDetector && affineFlag != 0);
}

bool leavesRecordsUndescribed(int detector, int descriptor, int affineFlag) {
  if (describesOnPatches(detector, descriptor, affineFlag)) return false;
  // Outside the patch loop only gloh, shape context and sift are computed, so any other code would
  // leave the values empty.
  return descriptor != kGlohCode && descriptor != kShapeContextCode && descriptor != kSiftCode;
}

void detectHarrisLaplace3(ImageContent *image, VoziList &list, float threshold, float step,
                          int affineFlag, bool derivativeImages, DescriptorInputs &in) {
  buildLevels(image, step, derivativeImages, true, in);
  const size_t n = in.pyramid.size();
  LevelImages laplacians(n);
  // Laplacians of all levels are made first because each level's scale search reads neighbouring
  // levels.
  for (size_t i = 0; i < n; i++) laplacian(in.pyramid[i], laplacians.make(i, in.pyramid[i]));
  // One level's Harris images at a time: the search of level i reads only
  // them and the Laplacians.
  HarrisLevels h(n);
  // Each harris_lap3 call scans all searched levels, but only level i has its Harris images at
  // that time, so peaks are taken one level per call.
  for (size_t i = 1; i + 1 < n; i++) {
    h.make(in, i);
    harris_lap3(h.harris.all(), h.xx.all(), h.xy.all(), h.yy.all(), laplacians.all(), in.scales,
                list, threshold, 1);
    h.release(i);
  }
  releaseDerivatives(in, derivativeImages);
  adaptShapes(in, laplacians, list, affineFlag);
  printInterestPoints(list);
}

void detectHessianLaplace3(ImageContent *image, VoziList &list, float threshold, float step,
                           int affineFlag, bool derivativeImages, DescriptorInputs &in) {
  // sixTap false: derivative images, when asked for, are dX2 / dY2; the Hessian search itself
  // reads none.
  buildLevels(image, step, derivativeImages, false, in);
  LevelImages determinants, traces;
  hessianLevels(in, determinants, traces);
  const ImageList &d = determinants.all();
  // The determinant list is passed for the response and the three moment lists; type 2 reads no
  // moments.
  harris_lap3(d, d, d, d, traces.all(), in.scales, list, threshold, 2);
  determinants.clear();
  // The traces outlive the search because adaptShapes reads them as the Laplacians.
  adaptShapes(in, traces, list, affineFlag);
  printInterestPoints(list);
}

void detectHarrisHessian2(ImageContent *image, VoziList &list, float threshold, float step,
                          int affineFlag, bool derivativeImages, DescriptorInputs &in) {
  buildLevels(image, step, derivativeImages, true, in);
  const size_t n = in.pyramid.size();
  LevelImages determinants, traces;
  hessianLevels(in, determinants, traces);
  HarrisLevels h(n);
  h.makeSearched(in);
  releaseDerivatives(in, derivativeImages);
  // Hessian peaks are searched first with the Harris moments for their shape, then Harris peaks,
  // so the list holds the Hessian records first.
  harris_lap3(determinants.all(), h.xx.all(), h.xy.all(), h.yy.all(), traces.all(), in.scales,
              list, threshold, 1);
  determinants.clear();
  harris_lap3(h.harris.all(), h.xx.all(), h.xy.all(), h.yy.all(), traces.all(), in.scales, list,
              threshold, 1);
  h.clear();
  adaptShapes(in, traces, list, affineFlag);
}

void detectEdgeLaplace2(ImageContent *image, VoziList &list, float threshold, float step,
                        bool derivativeImages, DescriptorInputs &in) {
  buildLevels(image, step, derivativeImages, true, in);
  const size_t n = in.pyramid.size();
  LevelImages laplacians(n);
  for (size_t i = 0; i < n; i++) laplacian(in.pyramid[i], laplacians.make(i, in.pyramid[i]));
  LevelImages edges, masks;
  edgeLevels(in, edges, masks);
  releaseDerivatives(in, derivativeImages);
  const ImageList &e = edges.all();
  // Radius 2 clears a 5 x 5 square round each accepted pixel, so two points on a level end up at
  // least 3 pixels apart; type 0 sets no shape, so the edge lists passed as moments are not read.
  edge_lap2(e, masks.all(), e, e, e, laplacians.all(), in.scales, list, threshold, 2, 0);
}

void detectCombinedEdge(ImageContent *image, VoziList &list, float threshold, float step,
                        int affineFlag, bool derivativeImages, DescriptorInputs &in) {
  buildLevels(image, step, derivativeImages, true, in);
  const size_t n = in.pyramid.size();
  LevelImages determinants, traces;
  hessianLevels(in, determinants, traces);
  LevelImages edges, masks;
  edgeLevels(in, edges, masks);
  HarrisLevels h(n);
  h.makeSearched(in);
  releaseDerivatives(in, derivativeImages);
  const ImageList &m = masks.all(), &xx = h.xx.all(), &xy = h.xy.all(), &yy = h.yy.all();
  // The three searches share the masks: radius 1 clears a 3 x 3 square, then the edge search uses
  // threshold 10 and radius 4. 0.1 is the eigen-ratio bound of the peak searches.
  sedge_lap(determinants.all(), m, xx, xy, yy, traces.all(), in.scales, list, threshold, 1, 0.1f,
            affineFlag);
  determinants.clear();
  sedge_lap(h.harris.all(), m, xx, xy, yy, traces.all(), in.scales, list, threshold, 1, 0.1f,
            affineFlag);
  // Only the Harris response is freed; the moments stay because the edge search after it reads
  // them.
  h.harris.clear();
  edge_lap2(edges.all(), m, xx, xy, yy, traces.all(), in.scales, list, 10.0f, 4, affineFlag);
}
