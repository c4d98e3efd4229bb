#include "recognition/outside/model/regionSampler.h"

#include <cmath>
#include <cstring>

#include "ImageContent/imageContent.h"
#include "detectors/pyramidAffine.h"
#include "detectors/scalePyramid.h"
#include "features/patchMask.h"
#include "recognition/outside/model/recoSettings.h"
#include "descriptors/descriptorLoops.h"
#include "descriptors/driverSteps.h"

namespace {

// The cue extraction's pyramid step and affine iterations.
const float kPyramidStep = 1.2f;
const int kAffineIterations = 16;

}  // namespace

RegionSampler::RegionSampler(ImageContent *image, int extractor, PatchDescriptorRoutine routine,
                             float edgeRegionPerPeakScale)
    : m_image(image), m_levelScalePerRegion(0.5f), m_routine(routine) {
  switch (extractor) {
    case kExtHarLap:
    case kExtHesLap:
    case kExtHarHesLap:
      m_family = Family::Laplace;
      break;
    case kExtEdgeLap:
      // Edge-Laplace regions carry the selected scale itself, not twice it
      // (but where the cue sizes them otherwise).
      m_family = Family::Laplace;
      m_levelScalePerRegion = 1.0f / edgeRegionPerPeakScale;
      break;
    case kExtHarAff:
    case kExtHesAff:
      m_family = Family::Affine;
      break;
    default:
      m_family = Family::Circular;
  }
  if (m_family != Family::Circular) {
    m_pyramid.reset(new Pyramid(image, kPyramidStep));
    const size_t n = m_pyramid->size();
    m_magnitudes.reset(new LevelImages(n));
    m_orientations.reset(new LevelImages(n));
    m_levelMade.reset(new std::once_flag[n]);
  }
  initPatchMask(kLoopPatchSize);
}

RegionSampler::~RegionSampler() = default;

int RegionSampler::levelOf(float scale) const {
  if (!m_pyramid || m_pyramid->size() == 0 || !std::isfinite(scale)) return -1;
  const float wanted = scale * m_levelScalePerRegion;
  const std::vector<float> &scales = m_pyramid->scales;
  int best = 0;
  for (size_t i = 1; i < scales.size(); i++)
    if (std::fabs(scales[i] - wanted) < std::fabs(scales[(size_t)best] - wanted)) best = (int)i;
  return best;
}

namespace {

uint32_t bitsOf(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

}  // namespace

RegionSampler::PlaceKey RegionSampler::placeKey(float x, float y, float scale) const {
  const PlaceKey nothing(-2, 0, 0, 0);
  if (!std::isfinite(x) || !std::isfinite(y) || !(scale > 0)) return nothing;
  if (m_family != Family::Affine) return PlaceKey(-1, bitsOf(x), bitsOf(y), bitsOf(scale));
  // describeAffine reads the level and the place x / f, y / f on it.
  const int level = levelOf(scale);
  if (level < 0) return nothing;
  const float f = m_pyramid->scales[(size_t)level];
  return PlaceKey(level, bitsOf(x / f), bitsOf(y / f), 0);
}

void RegionSampler::describe(float x, float y, float scale, FeatureList &out) {
  if (!std::isfinite(x) || !std::isfinite(y) || !(scale > 0)) return;
  CornerDescriptor region(x, y);
  region.cornerScale = scale;
  // The sampling writes every pixel of the patch: one per thread keeps the
  // calls of different threads apart, made once.
  thread_local ImageContent patch(kLoopPatchSize, kLoopPatchSize);
  switch (m_family) {
    case Family::Laplace:
      describeLaplace(region, patch, out);
      return;
    case Family::Affine:
      describeAffine(region, patch, out);
      return;
    case Family::Circular:
      computeDescriptor(m_image, &patch, m_routine, &region, out);
      return;
  }
}

void RegionSampler::describeLaplace(CornerDescriptor &region, ImageContent &patch,
                                    FeatureList &out) {
  // The detector's descriptor loop orients a region on the 31 x 31 gradient
  // window of the level just below the one of its scale.
  const int level = levelOf(region.cornerScale);
  const int m = std::max(level, 1) - 1;
  if (level < 0 || (size_t)m >= m_pyramid->size()) return;
  std::call_once(m_levelMade[(size_t)m], [&] {
    ImageContent *image = m_pyramid->levels[(size_t)m];
    ImageContent dx(image->y(), image->x()), dy(image->y(), image->x());
    GradOriImages2(image, &dx, &dy, m_magnitudes->make((size_t)m, image),
                   m_orientations->make((size_t)m, image));
  });
  const float f = m_pyramid->scales[(size_t)m];
  const std::vector<float> angles =
      windowOrientations(m, (int)(region.x / f + 0.5f), (int)(region.y / f + 0.5f));
  // Then each orientation is described on the region's normalised patch of
  // the image, as the cue extraction does.
  for (float a : angles) {
    CornerDescriptor oriented;
    oriented.copy(&region);
    oriented.angle = a;
    computeDescriptor(m_image, &patch, m_routine, &oriented, out);
  }
}

std::vector<float> RegionSampler::windowOrientations(int level, int column, int row) {
  const std::tuple<int, int, int> key(level, column, row);
  OrientationShard &shard =
      m_orientationCache[((size_t)level * 7919u + (size_t)column * 131u + (size_t)row) %
                         kOrientationShards];
  {
    std::lock_guard<std::mutex> lock(shard.lock);
    const auto found = shard.angles.find(key);
    if (found != shard.angles.end()) return found->second;
  }
  ImageContent magnitude(kLoopPatchSize, kLoopPatchSize), orientation(kLoopPatchSize, kLoopPatchSize);
  magnitude.set(0.0f);
  orientation.set(0.0f);
  magnitude.crop((*m_magnitudes)[(size_t)level], column, row);
  orientation.crop((*m_orientations)[(size_t)level], column, row);
  std::vector<float> angles;
  computeHistAngles(&magnitude, &orientation, angles);
  // Another thread may have worked out the same window meanwhile, to the
  // same angles.
  std::lock_guard<std::mutex> lock(shard.lock);
  shard.angles.emplace(key, angles);
  return angles;
}

void RegionSampler::describeAffine(CornerDescriptor &region, ImageContent &patch,
                                   FeatureList &out) {
  // Most affine regions are adapted on the level where they are described,
  // the one of their scale.
  const int level = levelOf(region.cornerScale);
  if (level < 0) return;
  ImageContent *image = m_pyramid->levels[(size_t)level];
  const float f = m_pyramid->scales[(size_t)level];
  AdaptedShape shape;
  if (adaptAffineShape(image, region.x / f, region.y / f, 1, 0, 0, 1, kAffineIterations,
                       kFeatcraftAffineHooks, shape) == 0)
    return;
  region.mi11 = shape.m11;
  region.mi12 = shape.m12;
  region.mi21 = shape.m21;
  region.mi22 = shape.m22;
  float ratio = 0;
  ImageContent *window =
      normalizeAffinePatch(image, region.x / f, region.y / f, kAffinePatchScale, region.angle,
                           region.mi11, region.mi12, region.mi21, region.mi22, ratio,
                           &patch);
  if (window) assignOrientations(window, &patch, ratio, m_routine, &region, out);
  delete window;
}
