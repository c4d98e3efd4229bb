#include "recognition/outside/model/cueExtraction.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "ImageContent/imageContent.h"
#include "ImageContent/parallelFor.h"
#include "recognition/outside/model/codebook.h"
#include "recognition/outside/model/quietOutput.h"
#include "recognition/outside/model/regionSampler.h"
#include "descriptors/descriptorLoops.h"
#include "descriptors/descriptors.h"
#include "descriptors/driverSteps.h"
#include "descriptors/pipeline.h"
#include "detectors/surf.h"
#include "detectors/denseGrid.h"
#include "detectors/dog.h"
#include "detectors/fixedScaleHarris.h"
#include "detectors/mser.h"
#include "detectors/scalePyramid.h"
#include "features/corner.h"
#include "features/patchMask.h"
#include "descriptors/scaleDetectors.h"

namespace {

// featcraft's defaults: detector threshold, pyramid step, affine iterations.
// Edge-Laplace responses are far weaker: at featcraft's 500 it finds no
// region in ordinary photos.
const float kDetectorThreshold = 500.0f;
const float kEdgeLapThreshold = 10.0f;
const float kPyramidStep = 1.2f;
const int kAffineIterations = 16;
// Smaller images do not give the detectors three pyramid levels.
const int kMinImageSide = 20;
// Hessian-affine's finest region scale on an image's own pixels is about
// 2.65; the image enlarged by kFineOctaveFactor gives the regions below it.
const float kFineOctaveBelow = 2.6f;
const float kSurfFineOctaveBelow = 1.6f;
const float kFineOctaveFactor = 2.0f;
// The DoG detector's finest scale, 1.414 * 1.5, just below it; and its
// unsearched base level's scale: regions finer than that are a few
// interpolated pixels, which match clutter everywhere.
const float kDogFinestScale = 2.1f;
const float kDogBaseScale = 1.4f;
// Larger images are not enlarged: four times their pixels would cost as
// much more time and memory, and objects in them are seldom so small.
const double kFineOctaveMaxPixels = 1.0e6;
// Features of more bytes than this are freed from their records as they are
// copied out (extractCue).
const size_t kFreeAsCopiedBytes = size_t(64) << 20;

// "Patch": the normalised patch itself is the feature.
int copyPatch(ImageContent *patch, CornerDescriptor *record) {
  const int n = (int)(patch->x() * patch->y());
  record->allocVec(n);
  for (int i = 0; i < n; i++) record->vec[i] = patch->fel[0][i];
  return 0;
}

PatchDescriptorRoutine patchRoutine(int feature) {
  switch (feature) {
    case kFeatPatch: return copyPatch;
    case 2: return computeSteerableFilters;
    case kFeatSIFT: return computeSift;
    case kFeatGLOH: return computeGloh;
    case 5: return computeMoments;
    case 6: return computeDiffInvariants;
    case 7: return computeComplexFilters;
    case 8: return computeShapeContext;
    case 9: return computeSpin;
    case 10: return computeGradientPca;
    case kFeatPatch2: return computePatchHalfZeroMean;
    case kFeatPatch3: return computePatchHalfGradient;
    case kFeatSURF64: return computeSurf64;
    case kFeatSURF128: return computeSurf128;
    default: return nullptr;
  }
}

bool checkTypes(const CueValues &cue, std::string &error) {
  if (!extractorAvailable(cue.extractor)) {
    const std::string name = cue.extractor >= 0 && cue.extractor < kNumExtractorNames
                                 ? kExtractorNames[cue.extractor]
                                 : std::to_string(cue.extractor);
    error = "Interest region extractor '" + name + "' not available.";
    return false;
  }
  if (!featureAvailable(cue.feature)) {
    const std::string name = cue.feature >= 0 && cue.feature < kNumFeatureNames
                                 ? kFeatureNames[cue.feature]
                                 : std::to_string(cue.feature);
    error = "Feature type '" + name + "' not available.";
    return false;
  }
  return true;
}

// The plane as a grey float image of the feature code.
std::unique_ptr<ImageContent> toImage(const FloatPlane &plane) {
  std::unique_ptr<ImageContent> image(new ImageContent((uint)plane.height, (uint)plane.width));
  const size_t w = (size_t)plane.width;
  parallelFor((size_t)plane.height, [&](size_t y) {
    std::copy(plane.px.begin() + y * w, plane.px.begin() + (y + 1) * w, image->fel[0] + y * w);
  }, 64);
  return image;
}

// The patch mask of the descriptor loops must exist before any of them runs
// (each thread has its own).
void preparePatchMask() {
  thread_local bool prepared = false;
  if (!prepared) {
    createPatchMask2();
    freePatchMaskAtThreadEnd();
  }
  prepared = true;
}

void deleteAll(FeatureList &list) {
  for (CornerDescriptor *r : list) delete r;
  list.clear();
}

// The same for an image's tens of thousands of records, on all threads.
void deleteAllSideBySide(FeatureList &list) {
  parallelFor(list.size(), [&](size_t i) { delete list[i]; }, 1024);
  list.clear();
}

// A grid point's neighbourhood: the square of half side kGridWindowFactor *
// scale (the extent of the region it is described on), cut to the image.
// Grid points whose neighbourhood varies by less than kMinGridContrast grey
// levels (standard deviation) show no structure: like the other
// extractors, which find nothing on a flat image, the grid drops them
// (their patches would only show the image border).
const float kGridWindowFactor = 3.0f;
const double kMinGridContrast = 2.0;

void dropFlatGridPoints(const ImageContent &image, FeatureList &list) {
  const int w = (int)image.x(), h = (int)image.y();
  // Sums of the values and their squares over every top-left rectangle.
  std::vector<double> sum((size_t)(w + 1) * (h + 1), 0.0), squares(sum.size(), 0.0);
  auto at = [w](int x, int y) { return (size_t)y * (w + 1) + x; };
  for (int y = 0; y < h; y++) {
    double row = 0, rowSquares = 0;
    for (int x = 0; x < w; x++) {
      const double v = image.fel[y][x];
      row += v;
      rowSquares += v * v;
      sum[at(x + 1, y + 1)] = sum[at(x + 1, y)] + row;
      squares[at(x + 1, y + 1)] = squares[at(x + 1, y)] + rowSquares;
    }
  }
  auto box = [&](const std::vector<double> &table, int x0, int y0, int x1, int y1) {
    return table[at(x1, y1)] - table[at(x0, y1)] - table[at(x1, y0)] + table[at(x0, y0)];
  };
  FeatureList kept;
  for (CornerDescriptor *r : list) {
    const int half = (int)std::ceil(kGridWindowFactor * r->cornerScale);
    const int cx = (int)std::lround(r->x), cy = (int)std::lround(r->y);
    const int x0 = std::max(cx - half, 0), y0 = std::max(cy - half, 0);
    const int x1 = std::min(cx + half + 1, w), y1 = std::min(cy + half + 1, h);
    const double n = (double)(x1 - x0) * (y1 - y0);
    double variance = 0;
    if (n > 0) {
      const double mean = box(sum, x0, y0, x1, y1) / n;
      variance = box(squares, x0, y0, x1, y1) / n - mean * mean;
    }
    if (variance >= kMinGridContrast * kMinGridContrast)
      kept.push_back(r);
    else
      delete r;
  }
  list.swap(kept);
}

// The DoG detector's records in the frame the descriptors use. Its angle is
// measured with the y axis pointing up, while the descriptors turn their
// patches by angles measured with y pointing down: left as it is, the two
// disagree by twice any turn of the object. Its position is the level's
// pixel (col + 1) times the level's size 1.5^k, while that pixel's centre
// lies at 1.5^k (col + 1/2) - 1/2 in the image (each 3-to-2 reduction puts
// output i at input 1.5 i + 1/4): half a level's pixel off towards the
// bottom right, which turns against the object when it turns. Either way a
// DoG region matched mainly where the object stood as upright as in its
// photo (2% of the regions at 20 degrees, none at 90).
void dogRecordsInImageFrame(FeatureList &list) {
  for (CornerDescriptor *r : list) {
    if (!r) continue;
    if (std::fabs(r->angle) < (float)M_PI) r->angle = -r->angle;  // 1000: none
    const float levelSize = r->cornerScale / 1.414f;
    r->x -= 0.5f * levelSize + 0.5f;
    r->y -= 0.5f * levelSize + 0.5f;
  }
}

// A region is described over the disc of 3 times its scale. Grid regions
// whose disc passes the image border would be described on the repeated
// border rows: such patches look alike in every photo (and at the border of
// the training photo), so they would vote for objects along the border.
const float kMeasuredRadiusPerScale = 3.0f;

void keepInsideImage(int width, int height, FeatureList &list) {
  FeatureList kept;
  for (CornerDescriptor *r : list) {
    const float m = kMeasuredRadiusPerScale * r->cornerScale;
    if (r->x - m >= 0 && r->y - m >= 0 && r->x + m <= width - 1 && r->y + m <= height - 1)
      kept.push_back(r);
    else
      delete r;
  }
  list.swap(kept);
}

// What takes a list's records as they are described (extractCueMatched):
// start is told the list's length first; take gets the records of a few
// regions (their indices in the list) on the describing thread, deletes
// them and leaves their lists empty. The regions' own records (and the
// values of their orientation pass) are not read again and lose their
// values once copied.
struct RecordSink {
  std::function<void(size_t regions)> start;
  std::function<void(const size_t *regions, size_t n, std::vector<FeatureList> &described)> take;
};

// computeDescriptors' work spread over the threads: the regions in blocks,
// each block on its own patch, the records kept in the list's order. A large
// region is sampled from a window of the image as wide as eight times its
// scale (and smoothed in copies of it): those are described only as many at
// once as fit in a memory budget, so that the peak memory does not grow with
// the thread count.
void describeRegions(ImageContent *image, FeatureList &list, PatchDescriptorRoutine routine,
                     const RecordSink *sink = nullptr) {
  constexpr double kLargeWindowBytes = 16e6, kLargeBudget = 192e6;
  constexpr double kCopiesPerWindow = 4;  // the window, its smoothed copy, the filter's work
  auto windowBytes = [](const CornerDescriptor *r) {
    const int h = affineWindowHalfWidth(r->cornerScale, kFeatcraftSampling.windowPerScale);
    const double side = 2.0 * std::max(h, 0) + 1;
    return side * side * sizeof(float) * kCopiesPerWindow;
  };
  std::vector<FeatureList> described(list.size());
  std::vector<size_t> large;
  double largest = 0;
  for (size_t i = 0; i < list.size(); i++)
    if (list[i] && windowBytes(list[i]) > kLargeWindowBytes) {
      large.push_back(i);
      largest = std::max(largest, windowBytes(list[i]));
    }
  auto describeOne = [&](size_t i, ImageContent &patch, CornerDescriptor &work) {
    work.copy(list[i]);
    if (sink) {  // the work copy holds what the routine reads
      delete[] list[i]->vec;
      list[i]->vec = nullptr;
      list[i]->size = 0;
    }
    computeDescriptor(image, &patch, routine, &work, described[i]);
  };
  if (sink) sink->start(list.size());
  auto prepare = [] {
    preparePatchMask();
    initPatchMask(kCuePatchSize);
  };
  // A thread takes the next block when it is free, so that all end
  // together.
  const size_t kBlock = 32;
  parallelForEach((list.size() + kBlock - 1) / kBlock, [&](size_t b) {
    QuietOutput quiet;
    prepare();
    CornerDescriptor work;
    ImageContent patch(kCuePatchSize, kCuePatchSize);
    size_t taken[kBlock], n = 0;
    for (size_t i = b * kBlock; i < std::min(list.size(), (b + 1) * kBlock); i++)
      if (list[i] && !(windowBytes(list[i]) > kLargeWindowBytes)) {
        describeOne(i, patch, work);
        taken[n++] = i;
      }
    if (sink && n > 0) sink->take(taken, n, described);
  });
  const size_t lanes = std::min(large.size(), (size_t)std::max(1.0, kLargeBudget / std::max(largest, 1.0)));
  parallelFor(lanes, [&](size_t lane) {
    QuietOutput quiet;
    prepare();
    CornerDescriptor work;
    ImageContent patch(kCuePatchSize, kCuePatchSize);
    for (size_t k = lane; k < large.size(); k += lanes) {
      describeOne(large[k], patch, work);
      if (sink) sink->take(&large[k], 1, described);
    }
  });
  list.clear();
  for (FeatureList &one : described) list.insert(list.end(), one.begin(), one.end());
}

// The Laplace extractors search at featcraft's threshold, but for
// Hessian-Laplace with SIFT, which searches at the affine extractors' lower
// one: the Hessian responses of a blurred, small or dim object fall below
// featcraft's threshold, and with its detector learnt from blurred views
// too the extra regions found more objects within the same false positives.
// (Below it, HesLap/Patch with resampling raised false hypotheses in the
// fish scene, and Harris-Hessian-Laplace with SIFT found no more objects.)
bool searchesBelowFeatcraftThreshold(const CueValues &cue) {
  return cue.extractor == kExtHesLap && cue.feature == kFeatSIFT;
}

// The threshold of the Laplace extractors' detectors.
float laplaceThreshold(const CueValues &cue, float responseFactor) {
  return searchesBelowFeatcraftThreshold(cue)
             ? kDetectorThreshold * responseFactor / kFeatcraftResponseFactor
             : kDetectorThreshold;
}

// SURF's lowest determinant (grey values 0..255). With SIFT it searches
// lower: a small, tilted or blurred object's determinants fall below the
// usual threshold, and the extra regions found more objects; the false
// hypotheses they raise rest on a single region matching many clusters,
// which its detectors drop (their fewest features).
const float kSurfSiftThreshold = 70.0f;
float surfThreshold(const CueValues &cue) {
  return cue.feature == kFeatSIFT ? kSurfSiftThreshold : SurfSettings().threshold;
}

// The detector threshold detectAndDescribe takes: SURF's, or the Laplace
// extractors'.
float detectorThreshold(const CueValues &cue, float responseFactor) {
  return cue.extractor == kExtSURF ? surfThreshold(cue) : laplaceThreshold(cue, responseFactor);
}

// MSER's settings: MSER2's looser stability, or MSER's, which with SIFT
// measures a region's stability over 3 grey levels instead of 5. A small or
// blurred object's regions have soft edges that grow by more than the
// largest variation over 5 levels, and so were lost; its detectors learn
// those regions from the shrunk views blurred. Over 3 levels they are kept,
// and the codebook matched more of them.
const int kMserSiftDelta = 3;
MserSettings cueMserSettings(const CueValues &cue) {
  if (cue.extractor == kExtMSER2) return mser2CueSettings();
  MserSettings s = mserCueSettings();
  if (cue.extractor == kExtMSER && cue.feature == kFeatSIFT) s.delta = kMserSiftDelta;
  return s;
}

// EdgeLap with SIFT measures an edge point's Laplacian peak over scales
// against the edge's own strength rather than against featcraft's fixed 10
// grey levels: a candidate of gradient magnitude g (on its pyramid level)
// needs a peak above perGradient * g, at least floor and at most cap
// (EdgePeakRule). Both the peak and the gradient scale with the object's
// contrast, so a dim object keeps the regions it shows at full contrast (at
// contrast 0.75 featcraft's minimum lost most of them), while a weak peak on
// a strong edge, as fur gives, is left out. A smooth outline gives such peaks too
// (the fish's, 10 to 15 grey levels on strong edges): the photo keeps every
// peak above cap, so the codebook still holds them, while scenes judge
// every peak against its edge, which kept the fur-like clutter the
// baboon's detector collected out of the scenes.
const EdgePeakRule kEdgeLapPhotoPeaks = {3.0f, 0.25f, 15.0f};
const EdgePeakRule kEdgeLapScenePeaks = {3.0f, 0.22f, std::numeric_limits<float>::max()};

// featcraft's edge-Laplace regions are as large as their Laplacian peak's
// scale, half the size of the other Laplace detectors' (twice the peak's
// scale). EdgeLap with SIFT describes its regions at twice the peak's scale
// too: on so small a window a blur the photo does not show changes the
// description (the board blurred by 1.4: of its regions found again at peak
// scales 2 to 4.5, 3% to 13% were described alike at R 0.7; at twice the
// scale, those of peak scales 2.25 to 5.5 64% to 93%), while the wider
// window still follows the region's scale as the object shrinks.
const float kEdgeLapSiftRegionPerPeakScale = 2.0f;

// Regions of the extractor, described by the routine. The affine detectors
// describe on their normalised patches directly, as featcraft does; the
// Laplace detectors first orient their regions on gradient patches, then
// every region is described on its own normalised patch.
void detectAndDescribe(ImageContent *image, int extractor, PatchDescriptorRoutine routine,
                       float responseFactor, float minScale, float maxScale,
                       float regionThreshold, const MserSettings &mserSettings, FeatureList &list,
                       const DenseGridSettings &grid = DenseGridSettings(),
                       const RecordSink *sink = nullptr,
                       const EdgePeakRule *edgePeaks = nullptr,
                       float edgeRegionPerPeakScale = 1.0f) {
  // featcraft's threshold is reached at responseFactor
  // kFeatcraftResponseFactor; the affine extractors search below it. The
  // Laplace extractors and SURF search at regionThreshold (laplaceThreshold
  // and surfThreshold above).
  const float affineThreshold = kDetectorThreshold * responseFactor / kFeatcraftResponseFactor;
  const float threshold = regionThreshold;
  switch (extractor) {
    case kExtHesAff:
      multi_scale_hesaff(image, list, affineThreshold, kPyramidStep, routine,
                         kAffineIterations, 0);
      return;
    case kExtHarAff:
      multi_scale_haraff(image, list, affineThreshold, kPyramidStep, routine,
                         kAffineIterations, 0);
      return;
    case kExtHarLap:
      multi_scale_harlap(image, list, threshold, kPyramidStep, computeSiftGrad, 0, 0);
      break;
    case kExtHesLap:
      multi_scale_heslap(image, list, threshold, kPyramidStep, computeSiftGrad, 0, 0);
      break;
    case kExtHarHesLap:
      multi_scale_harhes(image, list, threshold, kPyramidStep, computeSiftGrad, 0, 0);
      break;
    case kExtEdgeLap:
      multi_scale_edgelap(image, list, kEdgeLapThreshold, kPyramidStep, computeSiftGrad, 0,
                          edgePeaks);
      for (CornerDescriptor *r : list)
        if (r) r->cornerScale *= edgeRegionPerPeakScale;
      break;
    // Regions without an angle get their dominant orientation(s) from the
    // descriptor pipeline; the DoG points come with theirs.
    case kExtUniform:
      denseGrid((int)image->x(), (int)image->y(), grid, list);
      keepInsideImage((int)image->x(), (int)image->y(), list);
      dropFlatGridPoints(*image, list);
      break;
    case kExtHarris:
      fixedScaleHarris(image, list);
      break;
    case kExtLDoG:
      dog(image, list);
      dogRecordsInImageFrame(list);
      break;
    case kExtEDoG:
      dogKeepingEdges(image, list);
      dogRecordsInImageFrame(list);
      break;
    case kExtMSER:
    case kExtMSER2:
      mser(image, list, mserSettings);
      break;
    case kExtSURF: {
      SurfSettings surf;
      surf.threshold = threshold;
      detectSurf(image, list, surf);  // oriented by its own Haar responses
      break;
    }
    default:
      return;
  }
  // The oriented regions keep their angle; each is described once at that
  // angle. Regions whose scale the cue does not keep are not described at
  // all (the largest ones would need the largest sampling windows).
  FeatureList oriented;
  oriented.swap(list);
  for (CornerDescriptor *r : oriented)
    if (r && r->cornerScale >= minScale && r->cornerScale <= maxScale) list.push_back(r);
  describeRegions(image, list, routine, sink);
  deleteAll(oriented);
}

// Axis lengths and major-axis angle of the region's ellipse
// centre + s * M * u: the singular values of s * M and the direction of the
// first left singular vector.
void ellipseOf(const CornerDescriptor &r, InterestPoint &p) {
  const double a = r.mi11, b = r.mi12, c = r.mi21, d = r.mi22;
  // M * M^T = [[e, f], [f, g]].
  const double e = a * a + b * b, f = a * c + b * d, g = c * c + d * d;
  const double mean = (e + g) / 2, diff = std::sqrt((e - g) * (e - g) / 4 + f * f);
  const double big = mean + diff, small = std::max(mean - diff, 0.0);
  p.l1 = (float)(r.cornerScale * std::sqrt(big));
  p.l2 = (float)(r.cornerScale * std::sqrt(small));
  p.angle = (float)(0.5 * std::atan2(2 * f, e - g));
}

InterestPoint pointOf(const CornerDescriptor &r) {
  InterestPoint p;
  p.x = (int)std::lround(r.x);
  p.y = (int)std::lround(r.y);
  p.scale = r.cornerScale;
  p.value = 1.0f;
  ellipseOf(r, p);
  return p;
}

FloatPlane normalisedPatch(ImageContent *image, const CornerDescriptor &r) {
  ImageContent patch(kCuePatchSize, kCuePatchSize);
  float ratio = 0;
  delete normalizeAffinePatch(image, r.x, r.y, r.cornerScale, r.angle, r.mi11, r.mi12, r.mi21,
                              r.mi22, ratio, &patch);
  FloatPlane out(kCuePatchSize, kCuePatchSize);
  for (size_t i = 0; i < out.px.size(); i++) out.px[i] = patch.fel[0][i];
  return out;
}

// The image enlarged by `factor`, bilinearly, pixel centres kept in place
// (pixel X of the enlarged image lies at (X + 0.5) / factor - 0.5 of the
// image).
FloatPlane enlarged(const FloatPlane &grey, float factor) {
  FloatPlane out((int)std::lround(factor * grey.width), (int)std::lround(factor * grey.height));
  parallelFor((size_t)out.height, [&](size_t row) {
    const int y = (int)row;
    const float fy = std::min((float)grey.height - 1, std::max(0.0f, (y + 0.5f) / factor - 0.5f));
    const int y0 = (int)fy, y1 = std::min(y0 + 1, grey.height - 1);
    const float ay = fy - (float)y0;
    for (int x = 0; x < out.width; x++) {
      const float fx = std::min((float)grey.width - 1, std::max(0.0f, (x + 0.5f) / factor - 0.5f));
      const int x0 = (int)fx, x1 = std::min(x0 + 1, grey.width - 1);
      const float ax = fx - (float)x0;
      out.at(x, y) = (1 - ay) * ((1 - ax) * grey.at(x0, y0) + ax * grey.at(x1, y0)) +
                     ay * ((1 - ax) * grey.at(x0, y1) + ax * grey.at(x1, y1));
    }
  }, 16);
  return out;
}

// The dense grid samples an object at other places than its photo's grid
// did, and a SIFT patch shifted by a quarter of its width matches little:
// with SIFT, scenes are sampled on a grid half as wide, so that every
// place the photo was sampled at has a scene region within a quarter of
// the step the photo's grid took.
const float kSceneGridSpacing = 1.5f;

DenseGridSettings sceneGrid(const CueValues &cue, bool scene) {
  DenseGridSettings grid;
  if (scene && cue.extractor == kExtUniform && cue.feature == kFeatSIFT)
    grid.spacing = kSceneGridSpacing;
  return grid;
}

// The cues whose scenes are also searched enlarged (addFineOctave):
// Hessian-affine with every feature type, and Harris-affine, the Laplace
// extractors, SURF and both DoG extractors with SIFT, where the finer
// regions found more objects within the same false positives
// (Harris-affine's small objects showed no matched region at all without
// them; Harris-Laplace, Harris-Hessian-Laplace and eDoG only once they
// learnt from blurred views as well; with MSER and the fixed-scale Harris
// they did not: MSER's small blobs and Harris' finest corners voted for
// clutter more than for small objects; the other feature types keep the
// shares calibrated without them).
bool searchesFineOctave(const CueValues &cue) {
  switch (cue.extractor) {
    case kExtHesAff:
      return true;
    case kExtHarAff:
    case kExtHesLap:
    case kExtHarLap:
    case kExtHarHesLap:
    case kExtSURF:
    case kExtLDoG:
    case kExtEDoG:
      return cue.feature == kFeatSIFT;
    default:
      return false;
  }
}

// The scale below which the enlarged image's regions are new: the
// extractor's finest scale on the image's own pixels. SURF's first octave
// peaks between its 15- and 21-pixel filters (scales 2 and 2.8), a fit
// reaching a little over half a step below: about 1.6. The DoG pyramid's
// levels lie at 1.414 times powers of 1.5 from its first searched level
// (2.12); the enlarged image's level at 1.59 of the image comes below it
// (its level at 1.06 is left out: kDogBaseScale).
float fineOctaveBelow(int extractor) {
  if (extractor == kExtSURF) return kSurfFineOctaveBelow;
  if (extractor == kExtLDoG || extractor == kExtEDoG) return kDogFinestScale;
  return kFineOctaveBelow;
}

// The cue's regions of the enlarged image that are finer than its own
// pyramid finds, mapped into the image (their shape and descriptors do not
// change with the image's size), appended to list. The affine extractors
// hand each block of described records to `described` as it is described
// (their scales and places not yet mapped).
void addFineOctave(const FloatPlane &grey, const CueValues &cue, float responseFactor,
                   FeatureList &list, const DescribedBlock &described = DescribedBlock()) {
  const float f = kFineOctaveFactor;
  const float below = fineOctaveBelow(cue.extractor);
  std::unique_ptr<ImageContent> image = toImage(enlarged(grey, f));
  FeatureList fine;
  if (cue.extractor == kExtHesAff || cue.extractor == kExtHarAff) {
    // Adaptation and description keep a region's scale: only the regions
    // below the bound are adapted and described.
    const float threshold = kDetectorThreshold * responseFactor / kFeatcraftResponseFactor;
    if (cue.extractor == kExtHesAff)
      multi_scale_hesaff_fine(image.get(), fine, threshold, kPyramidStep, patchRoutine(cue.feature),
                              kAffineIterations, f * kFineOctaveBelow, described);
    else
      multi_scale_haraff_fine(image.get(), fine, threshold, kPyramidStep, patchRoutine(cue.feature),
                              kAffineIterations, f * kFineOctaveBelow, described);
  } else if (cue.extractor == kExtSURF) {
    // Oriented by its own Haar responses as it is found; only the regions
    // below the bound are described.
    detectAndDescribe(image.get(), cue.extractor, patchRoutine(cue.feature), responseFactor,
                      f * cue.minScale, f * below, surfThreshold(cue), cueMserSettings(cue), fine);
  } else if (cue.extractor == kExtLDoG || cue.extractor == kExtEDoG) {
    // The DoG points come oriented; only those below the bound are
    // described.
    FeatureList found;
    if (cue.extractor == kExtLDoG)
      dog(image.get(), found);
    else
      dogKeepingEdges(image.get(), found);
    dogRecordsInImageFrame(found);
    FeatureList wanted;
    for (CornerDescriptor *r : found) {
      if (r && r->cornerScale >= f * std::max(cue.minScale, kDogBaseScale) &&
          r->cornerScale < f * kDogFinestScale)
        wanted.push_back(r);
      else
        delete r;
    }
    fine = wanted;
    describeRegions(image.get(), fine, patchRoutine(cue.feature));  // new records in fine
    deleteAll(wanted);
  } else {
    // The Laplace extractors: only the regions below the bound are oriented
    // and described, at the cue's threshold, as in detectAndDescribe.
    auto wanted = [&](const CornerDescriptor *r) {
      return r && r->cornerScale >= f * cue.minScale && r->cornerScale <= f * below;
    };
    Pyramid pyramid(image.get(), kPyramidStep);
    const float threshold = laplaceThreshold(cue, responseFactor);
    FeatureList found, oriented;
    if (cue.extractor == kExtHarLap) {
      detectHarrisLaplace(pyramid, HarrisKernels::Differences, found, threshold, 0);
    } else if (cue.extractor == kExtHarHesLap) {
      // As multi_scale_harhes: Hessian regions, then Harris regions, both
      // scale-selected on the Hessian trace.
      LevelImages determinants, traces;
      computeHessians(pyramid, determinants, traces);
      scanDeterminants(pyramid, determinants, traces.all(), found, threshold);
      scanHarrisLevels(pyramid, HarrisKernels::Differences, traces.all(), found,
                       threshold, 0);
    } else {
      detectHessianLaplace(pyramid, found, threshold, 0);
    }
    for (CornerDescriptor *r : found) {
      if (wanted(r))
        oriented.push_back(r);
      else
        delete r;
    }
    describeOnGradients(pyramid, oriented, computeSiftGrad, 0);
    for (CornerDescriptor *r : oriented)
      if (wanted(r)) fine.push_back(r);
    describeRegions(image.get(), fine, patchRoutine(cue.feature));  // new records in fine
    deleteAll(oriented);
  }
  for (CornerDescriptor *r : fine) {
    if (r && r->cornerScale / f < below) {
      r->x = (r->x + 0.5f) / f - 0.5f;
      r->y = (r->y + 0.5f) / f - 0.5f;
      r->cornerScale /= f;
      list.push_back(r);
    } else {
      delete r;
    }
  }
}

bool finiteValues(const CornerDescriptor &r) {
  if (!r.vec || r.size <= 0) return false;
  for (int i = 0; i < r.size; i++)
    if (!std::isfinite(r.vec[i])) return false;
  return true;
}

}  // namespace

bool extractorAvailable(int extractor) {
  switch (extractor) {
    case kExtUniform:
    case kExtHarris:
    case kExtLDoG:
    case kExtEDoG:
    case kExtMSER:
    case kExtMSER2:
    case kExtHarLap:
    case kExtHesLap:
    case kExtHarAff:
    case kExtHesAff:
    case kExtHarHesLap:
    case kExtEdgeLap:
    case kExtSURF:
      return true;
    default:
      return false;
  }
}

bool featureAvailable(int feature) { return patchRoutine(feature) != nullptr; }

int featureDimension(int feature) {
  thread_local std::map<int, int> known;
  const PatchDescriptorRoutine routine = patchRoutine(feature);
  if (!routine) return 0;
  auto found = known.find(feature);
  if (found != known.end()) return found->second;
  // Every routine gives the record its family's length, whatever the patch
  // holds: a ramp stands for any patch.
  QuietOutput quiet;
  preparePatchMask();
  ImageContent patch(kCuePatchSize, kCuePatchSize);
  for (int i = 0; i < kCuePatchSize * kCuePatchSize; i++)
    patch.fel[0][i] = (float)(i % kCuePatchSize * 3 + i / kCuePatchSize * 5);
  CornerDescriptor record(15.0f, 15.0f, 0.0f, 3.0f);
  record.angle = 0;
  routine(&patch, &record);
  const int n = record.vec ? record.size : 0;
  known[feature] = n;
  return n;
}

namespace {

// EdgeLap with SIFT takes the relative peak rules (scene: a scene's regions,
// searched with the fine octave where the cue has one); every other cue
// featcraft's.
const EdgePeakRule *edgePeaksOf(const CueValues &cue, bool scene) {
  if (cue.extractor != kExtEdgeLap || cue.feature != kFeatSIFT) return nullptr;
  return scene ? &kEdgeLapScenePeaks : &kEdgeLapPhotoPeaks;
}

// The size of EdgeLap's regions against their Laplacian peak's scale: twice
// it with SIFT, featcraft's own for every other cue.
float edgeRegionPerPeakScaleOf(const CueValues &cue) {
  return cue.extractor == kExtEdgeLap && cue.feature == kFeatSIFT ? kEdgeLapSiftRegionPerPeakScale
                                                                  : 1.0f;
}

// The cue's regions of the image, described, the fine octave's after the
// image's own (sink: the image's own regions' records, as describeRegions
// takes them).
// ownDone, when given, gets the image's own regions as soon as they are
// described, on the thread that found them, while the fine octave may still
// be searched; fineDescribed the fine octave's blocks of records as
// addFineOctave hands them.
void detectCueRegions(ImageContent *image, const FloatPlane &grey, const CueValues &cue,
                      float responseFactor, bool fineOctave, FeatureList &list,
                      const RecordSink *sink = nullptr,
                      const std::function<void(const FeatureList &)> &ownDone = {},
                      const DescribedBlock &fineDescribed = DescribedBlock()) {
  const bool fine = fineOctave && searchesFineOctave(cue) &&
                    (double)grey.width * grey.height <= kFineOctaveMaxPixels;
  // The image's own regions and the fine octave's are found side by side
  // (each spreads its own work over the threads too, and their serial
  // stretches overlap), then taken in that order.
  FeatureList fineList;
  parallelFor(fine ? 2 : 1, [&](size_t part) {
    QuietOutput quietPart;
    preparePatchMask();
    if (part == 0) {
      detectAndDescribe(image, cue.extractor, patchRoutine(cue.feature), responseFactor,
                        cue.minScale, cue.maxScale, detectorThreshold(cue, responseFactor),
                        cueMserSettings(cue), list,
                        sceneGrid(cue, fineOctave), sink,
                        edgePeaksOf(cue, fineOctave), edgeRegionPerPeakScaleOf(cue));
      if (ownDone) ownDone(list);
    } else
      addFineOctave(grey, cue, responseFactor, fineList, fineDescribed);
  });
  list.insert(list.end(), fineList.begin(), fineList.end());
}

// Whether the cue keeps a described record: its scale in the cue's range,
// its values finite.
bool keptRecord(const CornerDescriptor *r, const CueValues &cue) {
  return r && r->cornerScale >= cue.minScale && r->cornerScale <= cue.maxScale &&
         finiteValues(*r);
}

// Whether a described record of the enlarged image is kept: mapped into the
// image by addFineOctave (its scale below the bound) and then by keptRecord.
bool keptFineRecord(const CornerDescriptor *r, const CueValues &cue) {
  if (!r) return false;
  const float scale = r->cornerScale / kFineOctaveFactor;
  return scale < fineOctaveBelow(cue.extractor) && scale >= cue.minScale &&
         scale <= cue.maxScale && finiteValues(*r);
}

// The features values(0) .. values(n - 1) (each a pointer and a length)
// scaled to unit length, as the window scales its features, and matched into
// matches[0, n), in blocks on all threads.
template <class Values>
void matchAlong(const CodebookMatcher &matcher, size_t n, Values values,
                std::vector<ClusterMatch> *matches) {
  const size_t kBlock = 64;
  parallelFor((n + kBlock - 1) / kBlock, [&](size_t b) {
    const size_t from = b * kBlock, to = std::min(n, from + kBlock);
    std::vector<FeatureValues> features(to - from);
    for (size_t i = from; i < to; i++) {
      const std::pair<const float *, size_t> v = values(i);
      features[i - from].assign(v.first, v.first + v.second);
    }
    normalizeFeatureValues(features);
    matcher.match(features.data(), to - from, matches + from);
  });
}

// The kept records' features matched into matches[0, kept.size()), as
// matchAlong matches.
void matchRecords(const CodebookMatcher &matcher, const std::vector<const CornerDescriptor *> &kept,
                  std::vector<ClusterMatch> *matches) {
  matchAlong(matcher, kept.size(), [&](size_t i) {
    return std::pair<const float *, size_t>(kept[i]->vec, (size_t)kept[i]->size);
  }, matches);
}

}  // namespace

bool extractCue(const FloatPlane &grey, const CueValues &cue, bool withPatches,
                CueExtraction &out, std::string &error, float responseFactor,
                bool fineOctave, std::shared_ptr<void> *records, MatchesAlong *along) {
  out = CueExtraction();
  if (along) {
    along->used.reset();
    along->matches.clear();
  }
  if (!checkTypes(cue, error)) return false;
  if (grey.width < kMinImageSide || grey.height < kMinImageSide) return true;

  QuietOutput quiet;
  preparePatchMask();
  std::unique_ptr<ImageContent> image = toImage(grey);
  FeatureList list;
  // With a matcher at hand the image's own features (the first of those
  // kept) are matched while the fine octave is searched.
  size_t matchedEarly = 0;
  auto matchOwn = [&](const FeatureList &own) {
    std::shared_ptr<const CodebookMatcher> matcher = along->matcher ? along->matcher() : nullptr;
    if (!matcher) return;
    std::vector<const CornerDescriptor *> kept;
    for (const CornerDescriptor *r : own)
      if (keptRecord(r, cue)) kept.push_back(r);
    along->matches.assign(kept.size(), {});
    matchRecords(*matcher, kept, along->matches.data());
    along->used = matcher;
    matchedEarly = kept.size();
  };
  // The fine octave's, where its extractor hands them over, a block at a
  // time as they are described.
  // Every block's kept records counted, and matched by the matcher at hand
  // then (none: matched with the rest below).
  struct FineBlock {
    size_t kept = 0;
    std::shared_ptr<const CodebookMatcher> matcher;
    MatchList matches;
  };
  std::once_flag fineSized;
  std::vector<FineBlock> fine;
  auto matchFine = [&](size_t block, size_t blocks, const FeatureList &records) {
    std::call_once(fineSized, [&] { fine.resize(blocks); });
    std::vector<const CornerDescriptor *> kept;
    for (const CornerDescriptor *r : records)
      if (keptFineRecord(r, cue)) kept.push_back(r);
    FineBlock &b = fine[block];
    b.kept = kept.size();
    b.matcher = along->matcher ? along->matcher() : nullptr;
    if (!b.matcher) return;
    b.matches.resize(kept.size());
    matchRecords(*b.matcher, kept, b.matches.data());
  };
  detectCueRegions(image.get(), grey, cue, responseFactor, fineOctave, list, nullptr,
                   along ? std::function<void(const FeatureList &)>(matchOwn)
                         : std::function<void(const FeatureList &)>(),
                   along ? DescribedBlock(matchFine) : DescribedBlock());
  // The regions kept, then their points and features copied out on all
  // threads (the fine octave gives tens of thousands).
  std::vector<char> keep(list.size(), 0);
  parallelFor(list.size(), [&](size_t i) { keep[i] = keptRecord(list[i], cue); }, 256);
  std::vector<CornerDescriptor *> kept;
  for (size_t i = 0; i < list.size(); i++)
    if (keep[i]) kept.push_back(list[i]);
  out.points.resize(kept.size());
  out.features.resize(kept.size());
  // Where the features take much memory (a busy photo's, 4 kB a "Patch"),
  // each record's values go as soon as they are copied, so that they are
  // held once, not twice; otherwise they go with the records below (freeing
  // them on the threads, each in the heap of the thread that made it, costs
  // a small image's extraction a good share of its time).
  size_t values = 0;
  for (const CornerDescriptor *r : kept) values += (size_t)std::max(r->size, 0);
  const bool freeAsCopied = values * sizeof(float) > kFreeAsCopiedBytes;
  parallelFor(kept.size(), [&](size_t i) {
    CornerDescriptor &r = *kept[i];
    out.points[i] = pointOf(r);
    out.features[i].assign(r.vec, r.vec + r.size);
    if (!freeAsCopied) return;
    delete[] r.vec;
    r.vec = nullptr;
    r.size = 0;
  }, 256);
  // The rest matched (all of them when no matcher was at hand before): the
  // fine octave's blocks (which follow the image's own features) where one
  // was not matched by the matcher the own features were.
  if (along && !along->used && along->matcher) along->used = along->matcher();
  if (along && along->used) {
    auto matchRange = [&](size_t from, size_t to) {
      matchAlong(*along->used, to - from, [&](size_t i) {
        const FeatureValues &f = out.features[from + i];
        return std::pair<const float *, size_t>(f.data(), f.size());
      }, along->matches.data() + from);
    };
    size_t count = matchedEarly;
    for (const FineBlock &b : fine) count += b.kept;
    along->matches.resize(kept.size());
    if (matchedEarly == 0 || count != kept.size()) {
      matchRange(matchedEarly, kept.size());
    } else {
      size_t at = matchedEarly;
      for (FineBlock &b : fine) {
        if (b.matcher == along->used)
          std::move(b.matches.begin(), b.matches.end(), along->matches.begin() + at);
        else
          matchRange(at, at + b.kept);
        at += b.kept;
      }
    }
  }
  // Each region's patch is sampled on its own, on all threads.
  if (withPatches) {
    out.patches.resize(kept.size());
    parallelFor(kept.size(), [&](size_t i) {
      QuietOutput quietWorker;
      out.patches[i] = normalisedPatch(image.get(), *kept[i]);
    }, 16);
  }
  if (records) {
    auto *left = new FeatureList;
    left->swap(list);
    records->reset(left, [](void *p) {
      FeatureList *l = static_cast<FeatureList *>(p);
      deleteAll(*l);
      delete l;
    });
    return true;
  }
  deleteAllSideBySide(list);
  return true;
}

namespace {

// Kept records' points, and their values scaled to unit length and matched
// to the codebook (the matches handed to `matched`), each record's values
// freed once copied.
void matchRecords(CornerDescriptor *const *records, size_t n, const CodebookMatcher &matcher,
                  const MatchedBlock &matched, InterestPoint *points,
                  std::vector<ClusterMatch> *matches) {
  std::vector<FeatureValues> features(n);
  for (size_t i = 0; i < n; i++) {
    CornerDescriptor &r = *records[i];
    points[i] = pointOf(r);
    features[i].assign(r.vec, r.vec + r.size);
    delete[] r.vec;
    r.vec = nullptr;
    r.size = 0;
  }
  normalizeFeatureValues(features);
  matcher.match(features.data(), n, matches);
  if (matched) matched(matches, n);
}

}  // namespace

bool extractCueMatched(const FloatPlane &grey, const CueValues &cue, bool mirrored,
                       const CodebookMatcher &matcher, std::vector<InterestPoint> &points,
                       MatchList &matches, std::string &error, float responseFactor,
                       bool fineOctave, const MatchedBlock &matched) {
  points.clear();
  matches.clear();
  if (!checkTypes(cue, error)) return false;
  if (grey.width < kMinImageSide || grey.height < kMinImageSide) return true;

  QuietOutput quiet;
  preparePatchMask();
  const FloatPlane plane = mirrored ? mirrorPlane(grey) : FloatPlane();
  const FloatPlane &searched = mirrored ? plane : grey;
  std::unique_ptr<ImageContent> image = toImage(searched);
  // What each region of the described list gave, its records matched and
  // gone as soon as a block of regions is described.
  struct Taken {
    std::vector<InterestPoint> points;
    MatchList matches;
  };
  std::vector<Taken> taken;
  RecordSink sink;
  sink.start = [&](size_t regions) { taken.assign(regions, Taken()); };
  sink.take = [&](const size_t *regions, size_t n, std::vector<FeatureList> &described) {
    std::vector<CornerDescriptor *> records;
    std::vector<size_t> owner;
    for (size_t k = 0; k < n; k++)
      for (CornerDescriptor *r : described[regions[k]])
        if (keptRecord(r, cue)) {
          records.push_back(r);
          owner.push_back(regions[k]);
        }
    std::vector<InterestPoint> blockPoints(records.size());
    MatchList blockMatches(records.size());
    matchRecords(records.data(), records.size(), matcher, matched, blockPoints.data(),
                 blockMatches.data());
    for (size_t i = 0; i < records.size(); i++) {
      taken[owner[i]].points.push_back(blockPoints[i]);
      taken[owner[i]].matches.push_back(std::move(blockMatches[i]));
    }
    for (size_t k = 0; k < n; k++) deleteAll(described[regions[k]]);
  };
  FeatureList list;
  detectCueRegions(image.get(), searched, cue, responseFactor, fineOctave, list, &sink);
  // The records no sink took (the affine extractors describe as they find;
  // the fine octave), matched a block at a time on all threads.
  std::vector<CornerDescriptor *> kept;
  for (CornerDescriptor *r : list)
    if (keptRecord(r, cue)) kept.push_back(r);
  size_t count = kept.size();
  for (const Taken &t : taken) count += t.points.size();
  points.reserve(count);
  matches.reserve(count);
  for (Taken &t : taken) {
    points.insert(points.end(), t.points.begin(), t.points.end());
    std::move(t.matches.begin(), t.matches.end(), std::back_inserter(matches));
  }
  std::vector<Taken>().swap(taken);
  const size_t first = points.size();
  points.resize(count);
  matches.resize(count);
  const size_t kBlock = 64;
  parallelFor((kept.size() + kBlock - 1) / kBlock, [&](size_t b) {
    const size_t from = b * kBlock, to = std::min(kept.size(), from + kBlock);
    matchRecords(kept.data() + from, to - from, matcher, matched, points.data() + first + from,
                 matches.data() + first + from);
  });
  deleteAllSideBySide(list);
  if (mirrored)
    for (InterestPoint &p : points) {
      p.x = grey.width - 1 - p.x;
      p.angle = (float)(M_PI - p.angle);
    }
  return true;
}

FloatPlane mirrorPlane(const FloatPlane &plane) {
  FloatPlane out(plane.width, plane.height);
  for (int y = 0; y < plane.height; y++)
    for (int x = 0; x < plane.width; x++) out.at(plane.width - 1 - x, y) = plane.at(x, y);
  return out;
}

bool extractCueMirrored(const FloatPlane &grey, const CueValues &cue, CueExtraction &out,
                        std::string &error, float responseFactor, bool fineOctave,
                        std::shared_ptr<void> *records, MatchesAlong *along) {
  if (!extractCue(mirrorPlane(grey), cue, false, out, error, responseFactor, fineOctave, records,
                  along))
    return false;
  for (InterestPoint &p : out.points) {
    p.x = grey.width - 1 - p.x;
    p.angle = (float)(M_PI - p.angle);
  }
  return true;
}

namespace {

using PlaceKey = RegionSampler::PlaceKey;

// Places are looked up by hashing: an image's hypotheses look up and add
// tens of thousands of them, under the image's lock, and walking a tree
// for each held up the other hypotheses.
struct PlaceKeyHash {
  size_t operator()(const PlaceKey &k) const {
    uint64_t h = (uint64_t)(uint32_t)std::get<0>(k) * 0x9E3779B97F4A7C15ull;
    h = (h ^ std::get<1>(k)) * 0xC2B2AE3D27D4EB4Full;
    h = (h ^ std::get<2>(k)) * 0x165667B19E3779F9ull;
    h = (h ^ std::get<3>(k)) * 0x9E3779B97F4A7C15ull;
    return (size_t)(h ^ (h >> 29));
  }
};

// The features of a block of places described together, in one buffer: an
// image's described places run to tens of thousands, and freed one feature
// at a time they held up the end of a run (the thread that let go of the
// image last freed them all) by tens of milliseconds.
struct DescribedBlock {
  std::vector<float> values;
  std::vector<std::pair<uint32_t, uint32_t>> features;  // offset in values, size
};
// One place's features: `count` consecutive features of its block.
struct PlaceValues {
  std::shared_ptr<const DescribedBlock> block;
  uint32_t first = 0, count = 0;
};

// The places of one image and cue described so far, with the sampler (and
// its pyramid) that describes them.
struct CueDescriptions {
  int extractor = -1, feature = -1;
  std::once_flag made;  // the sampler is made once, by the first thread in
  std::unique_ptr<RegionSampler> sampler;
  // The map's nodes (tens of thousands) come from a pool of its own, given
  // back with it at once rather than one by one.
  std::pmr::unsynchronized_pool_resource nodes;
  std::pmr::unordered_map<PlaceKey, PlaceValues, PlaceKeyHash> described{&nodes};  // under the image's lock
  // Places described since, with their bytes, not yet in `described`: the
  // next call that looks places up adds them (under the image's lock), so
  // that the last call of an image does not end by adding tens of
  // thousands of places that nothing looks up, while the other threads
  // wait for its features.
  struct Pending {
    PlaceKey key;
    PlaceValues values;
    size_t bytes;
  };
  std::vector<Pending> pending;  // under the image's lock
  size_t pendingBytes = 0;
};

// Every cue's descriptions of one image, shared by the threads that
// describe regions of it (the hypotheses of an image are resampled side by
// side). The cues of an image take turns (a detector of several cues,
// several detectors): each keeps its own. Hypotheses of one object predict
// many regions at the same places, which are then described once; what is
// kept is bounded, as a Patch feature takes 4 kB and the hypotheses of a
// busy image predict hundreds of thousands of places: the places described
// longest ago go first (described again, a place gives the same values).
struct ImageDescriptions {
  FloatPlane grey;
  std::unique_ptr<ImageContent> image;
  std::mutex lock;  // guards cues, order, the byte counts and every cue's map and pending places
  std::vector<std::unique_ptr<CueDescriptions>> cues;
  std::deque<std::pair<CueDescriptions *, PlaceKey>> order;  // oldest first
  size_t bytes = 0;  // of the places in the cues' maps
  size_t pendingBytes = 0;  // of the cues' pending places
};
const size_t kKeptDescriptionBytes = size_t(64) << 20;

size_t bytesOf(const PlaceValues &values) {
  size_t n = sizeof(PlaceKey) + sizeof(values) + 96;  // key, record, map node, share of the block
  for (uint32_t k = 0; k < values.count; k++)
    n += sizeof(std::pair<uint32_t, uint32_t>) +
         values.block->features[values.first + k].second * sizeof(float);
  return n;
}

// Adds the cue's pending places to its map, then lets the places described
// longest ago go while the image keeps more than its budget. Under the
// image's lock.
void addPendingPlaces(ImageDescriptions &image, CueDescriptions &cue) {
  if (!cue.pending.empty()) {
    cue.described.reserve(cue.described.size() + cue.pending.size());
    for (CueDescriptions::Pending &p : cue.pending)
      if (cue.described.emplace(p.key, std::move(p.values)).second) {
        image.bytes += p.bytes;
        image.order.push_back({&cue, p.key});
      }
    std::vector<CueDescriptions::Pending>().swap(cue.pending);
    image.pendingBytes -= cue.pendingBytes;
    cue.pendingBytes = 0;
  }
  while (image.bytes > kKeptDescriptionBytes && !image.order.empty()) {
    CueDescriptions &owner = *image.order.front().first;
    const auto found = owner.described.find(image.order.front().second);
    image.bytes -= bytesOf(found->second);
    owner.described.erase(found);
    image.order.pop_front();
  }
}

bool sameImage(const ImageDescriptions &d, const FloatPlane &grey) {
  return d.grey.width == grey.width && d.grey.height == grey.height && d.grey.px == grey.px;
}

// The descriptions of the image the calling thread asked for last. Each
// thread holds on to one image only (so that an image series does not hold
// on to its earlier images); threads working on the same image find each
// other's through the list of the images some thread still holds.
std::shared_ptr<ImageDescriptions> &heldDescriptions() {
  thread_local std::shared_ptr<ImageDescriptions> kept;
  return kept;
}

std::shared_ptr<ImageDescriptions> descriptionsOf(const FloatPlane &grey) {
  std::shared_ptr<ImageDescriptions> &kept = heldDescriptions();
  if (kept && sameImage(*kept, grey)) return kept;
  kept.reset();  // the earlier image's descriptions may go before the next are made
  static std::mutex listLock;
  static std::vector<std::weak_ptr<ImageDescriptions>> *held =
      new std::vector<std::weak_ptr<ImageDescriptions>>;  // never freed: threads end after statics
  std::lock_guard<std::mutex> lock(listLock);
  held->erase(std::remove_if(held->begin(), held->end(),
                             [](const std::weak_ptr<ImageDescriptions> &w) { return w.expired(); }),
              held->end());
  for (const std::weak_ptr<ImageDescriptions> &w : *held) {
    std::shared_ptr<ImageDescriptions> d = w.lock();
    if (d && sameImage(*d, grey)) return kept = d;
  }
  kept = std::make_shared<ImageDescriptions>();
  kept->grey = grey;
  kept->image = toImage(grey);
  held->push_back(kept);
  return kept;
}

CueDescriptions &cueDescriptionsOf(ImageDescriptions &image, const CueValues &cue) {
  CueDescriptions *d = nullptr;
  {
    std::lock_guard<std::mutex> lock(image.lock);
    for (const std::unique_ptr<CueDescriptions> &c : image.cues)
      if (c->extractor == cue.extractor && c->feature == cue.feature) d = c.get();
    if (!d) {
      image.cues.emplace_back(new CueDescriptions);
      d = image.cues.back().get();
      d->extractor = cue.extractor;
      d->feature = cue.feature;
    }
  }
  // Made outside the lock: another cue's threads need not wait for this
  // pyramid; threads of the same cue wait for it here.
  std::call_once(d->made, [&] {
    d->sampler.reset(new RegionSampler(image.image.get(), cue.extractor, patchRoutine(cue.feature),
                                       edgeRegionPerPeakScaleOf(cue)));
  });
  return *d;
}

// The calling thread's patch mask filled for the loop patches. Filling it
// takes a thousand exponentials, far more than seeing that the mask already
// holds what the filling would write.
void prepareLoopPatchMask() {
  preparePatchMask();
  const int n = kLoopPatchSize;
  thread_local std::vector<float> filled;  // what initPatchMask(n) wrote last
  bool same = patch_mask && filled.size() == (size_t)(n * n) && (int)patch_mask->x() >= n &&
              (int)patch_mask->y() >= n;
  for (int j = 0; j < n && same; j++)
    same = std::memcmp(patch_mask->fel[j], &filled[(size_t)(j * n)], n * sizeof(float)) == 0;
  if (same) return;
  initPatchMask(n);
  filled.resize((size_t)(n * n));
  for (int j = 0; j < n; j++)
    std::memcpy(&filled[(size_t)(j * n)], patch_mask->fel[j], n * sizeof(float));
}

}  // namespace

namespace {

const size_t kPlacesPerPoint = 5;

// The places of the points (describePoints) and their features: point i's
// places are placeOf[i * kPlacesPerPoint ...], in order.
struct DescribedPlaces {
  std::vector<PlaceValues> values;
  std::vector<size_t> placeOf;
};

void describePlaces(const FloatPlane &grey, const CueValues &cue,
                    const std::vector<InterestPoint> &points, DescribedPlaces &out) {
  QuietOutput quiet;
  preparePatchMask();
  const std::shared_ptr<ImageDescriptions> image = descriptionsOf(grey);
  CueDescriptions &known = cueDescriptionsOf(*image, cue);
  // A region is predicted only as well as the pose it comes from, while
  // the detector places its regions more finely: it is also described half
  // its scale to each side. Places that the sampler describes alike (an
  // affine region's place on its pyramid level: occurrences predict many
  // regions at one pixel with nearby scales, and hypotheses of one object
  // the same regions) are described once.
  struct Place {
    float x, y, scale;
    PlaceKey key;
    PlaceValues values;
    size_t bytes;  // what keeping it takes
  };
  const size_t kPlaces = kPlacesPerPoint;
  std::vector<Place> places;
  std::vector<size_t> &placeOf = out.placeOf;
  placeOf.assign(points.size() * kPlaces, 0);
  {
    std::unordered_map<PlaceKey, size_t, PlaceKeyHash> placeIndex;
    placeIndex.reserve(points.size() * kPlaces);
    for (size_t i = 0; i < points.size(); i++) {
      const float x = (float)points[i].x, y = (float)points[i].y, scale = points[i].scale;
      const float h = 0.5f * scale;
      const float shifts[kPlaces][2] = {{0, 0}, {h, 0}, {-h, 0}, {0, h}, {0, -h}};
      for (size_t s = 0; s < kPlaces; s++) {
        const float px = x + shifts[s][0], py = y + shifts[s][1];
        const PlaceKey key = known.sampler->placeKey(px, py, scale);
        const auto at = placeIndex.emplace(key, places.size());
        if (at.second) places.push_back({px, py, scale, key, PlaceValues(), 0});
        placeOf[i * kPlaces + s] = at.first->second;
      }
    }
  }
  // The places this image has not described yet (another thread may be
  // describing some of them meanwhile, to the same values).
  std::vector<size_t> fresh;
  {
    std::lock_guard<std::mutex> lock(image->lock);
    addPendingPlaces(*image, known);
    for (size_t p = 0; p < places.size(); p++) {
      const auto found = known.described.find(places[p].key);
      if (found != known.described.end())
        places[p].values = found->second;
      else
        fresh.push_back(p);
    }
  }
  // Blocks of a few places, handed out one at a time: a thread's share of a
  // plain parallel loop (a quarter of its part) is hundreds of places, which
  // the last hypothesis of an image described alone for tens of
  // milliseconds while the other threads had nothing left.
  const size_t kBlock = 8;
  parallelForEach((fresh.size() + kBlock - 1) / kBlock, [&](size_t b) {
    QuietOutput quietWorker;
    prepareLoopPatchMask();
    const size_t from = b * kBlock, to = std::min(fresh.size(), (b + 1) * kBlock);
    std::vector<float> values;  // the block's values, then copied at their size
    values.reserve(kBlock * 256);
    std::shared_ptr<DescribedBlock> block = std::make_shared<DescribedBlock>();
    for (size_t f = from; f < to; f++) {
      Place &place = places[fresh[f]];
      FeatureList list;
      known.sampler->describe(place.x, place.y, place.scale, list);
      place.values.first = (uint32_t)block->features.size();
      for (CornerDescriptor *r : list)
        if (finiteValues(*r)) {
          block->features.emplace_back((uint32_t)values.size(), (uint32_t)r->size);
          values.insert(values.end(), r->vec, r->vec + r->size);
        }
      deleteAll(list);
      place.values.count = (uint32_t)block->features.size() - place.values.first;
    }
    block->values.assign(values.begin(), values.end());
    for (size_t f = from; f < to; f++) {
      Place &place = places[fresh[f]];
      place.values.block = block;
      place.bytes = bytesOf(place.values);
    }
  });
  {
    std::lock_guard<std::mutex> lock(image->lock);
    for (size_t p : fresh) {
      known.pending.push_back({places[p].key, places[p].values, places[p].bytes});
      known.pendingBytes += places[p].bytes;
      image->pendingBytes += places[p].bytes;
    }
    // This call holds its own places; when the image would keep more than
    // its budget, every cue's pending places are added now, and the oldest
    // may go.
    if (image->bytes + image->pendingBytes > kKeptDescriptionBytes)
      for (const std::unique_ptr<CueDescriptions> &c : image->cues) addPendingPlaces(*image, *c);
  }
  out.values.resize(places.size());
  for (size_t p = 0; p < places.size(); p++) out.values[p] = std::move(places[p].values);
}

// The points' places described (none for an image too small to describe);
// false for a cue whose types cannot be described.
bool describePointPlaces(const FloatPlane &grey, const CueValues &cue,
                         const std::vector<InterestPoint> &points, DescribedPlaces &described,
                         std::string &error) {
  if (!checkTypes(cue, error)) return false;
  if (grey.width >= kMinImageSide && grey.height >= kMinImageSide)
    describePlaces(grey, cue, points, described);
  return true;
}

}  // namespace

bool describePoints(const FloatPlane &grey, const CueValues &cue,
                    const std::vector<InterestPoint> &points, std::vector<int> &kept,
                    std::vector<FeatureValues> &features, std::string &error) {
  kept.clear();
  features.clear();
  DescribedPlaces described;
  if (!describePointPlaces(grey, cue, points, described, error)) return false;
  if (described.placeOf.empty()) return true;
  const std::vector<PlaceValues> &places = described.values;
  const std::vector<size_t> &placeOf = described.placeOf;
  const size_t kPlaces = kPlacesPerPoint;
  // Every point's features, its places in order, in the points' order
  // (copied side by side).
  std::vector<size_t> first(points.size() + 1, 0);
  for (size_t i = 0; i < points.size(); i++) {
    size_t n = 0;
    for (size_t s = 0; s < kPlaces; s++) n += places[placeOf[i * kPlaces + s]].count;
    first[i + 1] = first[i] + n;
  }
  kept.resize(first.back());
  features.resize(first.back());
  parallelFor(points.size(), [&](size_t i) {
    size_t at = first[i];
    for (size_t s = 0; s < kPlaces; s++) {
      const PlaceValues &v = places[placeOf[i * kPlaces + s]];
      for (uint32_t k = 0; k < v.count; k++) {
        const std::pair<uint32_t, uint32_t> &feature = v.block->features[v.first + k];
        const float *from = v.block->values.data() + feature.first;
        kept[at] = (int)i;
        features[at++].assign(from, from + feature.second);
      }
    }
  }, 64);
  return true;
}

void forgetDescribedImage() { heldDescriptions().reset(); }

std::shared_ptr<void> prepareDescribing(const FloatPlane &grey, const CueValues &cue) {
  std::string error;
  if (!checkTypes(cue, error) || grey.width < kMinImageSide || grey.height < kMinImageSide)
    return nullptr;
  const std::shared_ptr<ImageDescriptions> image = descriptionsOf(grey);
  cueDescriptionsOf(*image, cue);
  return image;
}

bool describePointsEach(const FloatPlane &grey, const CueValues &cue,
                        const std::vector<InterestPoint> &points,
                        const std::function<void(size_t, const float *, size_t)> &take,
                        std::string &error) {
  DescribedPlaces described;
  if (!describePointPlaces(grey, cue, points, described, error)) return false;
  if (described.placeOf.empty()) return true;
  const std::vector<PlaceValues> &places = described.values;
  const std::vector<size_t> &placeOf = described.placeOf;
  parallelFor(points.size(), [&](size_t i) {
    for (size_t s = 0; s < kPlacesPerPoint; s++) {
      const PlaceValues &v = places[placeOf[i * kPlacesPerPoint + s]];
      for (uint32_t k = 0; k < v.count; k++) {
        const std::pair<uint32_t, uint32_t> &feature = v.block->features[v.first + k];
        take(i, v.block->values.data() + feature.first, feature.second);
      }
    }
  }, 64);
  return true;
}
