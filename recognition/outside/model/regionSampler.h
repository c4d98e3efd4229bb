#ifndef RECOGNITION_OUTSIDE_REGIONSAMPLER_H
#define RECOGNITION_OUTSIDE_REGIONSAMPLER_H

// Describes regions known only by centre and scale (the regions a
// hypothesis predicts) the way the cue's own detector describes the regions
// it finds, so that their features can meet the codebook on equal terms:
// - Laplace extractors (HarLap, HesLap, HarHesLap, EdgeLap): orientations
//   from the gradient window of the pyramid level below the region's scale,
//   one feature per dominant orientation on the region's normalised patch;
// - affine extractors (HarAff, HesAff): the affine shape adapted on the
//   region's pyramid level, one feature per dominant orientation of the
//   affine-normalised patch of that level;
// - any other extractor: the circular region, one feature per dominant
//   orientation of its normalised patch.

#include <cstdint>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "descriptors/pipeline.h"
#include "features/corner.h"

class ImageContent;
struct Pyramid;
class LevelImages;

class RegionSampler {
 public:
  // The image (grey float) must outlive the sampler. Edge-Laplace regions
  // are edgeRegionPerPeakScale times their Laplacian peak's scale.
  RegionSampler(ImageContent *image, int extractor, PatchDescriptorRoutine routine,
                float edgeRegionPerPeakScale = 1.0f);
  ~RegionSampler();
  RegionSampler(const RegionSampler &) = delete;
  RegionSampler &operator=(const RegionSampler &) = delete;

  // Appends the described records of the region at (x, y) with the given
  // region scale (as the cue's features carry it): none when the region
  // cannot be described (no orientation, failed shape adaptation, outside
  // the pyramid). Several threads may describe at once; each needs its own
  // patch mask filled for kLoopPatchSize (the constructing thread's is).
  void describe(float x, float y, float scale, FeatureList &out);

  // Regions with equal keys are described alike (by describe). An affine
  // region's description depends only on its pyramid level and its place
  // on that level, the scale only choosing the level, so regions of one
  // place whose scales share a level share a key; any other region's key
  // is its own place and scale. Every region that yields nothing shares
  // one key.
  typedef std::tuple<int, uint32_t, uint32_t, uint32_t> PlaceKey;
  PlaceKey placeKey(float x, float y, float scale) const;

 private:
  enum class Family { Laplace, Affine, Circular };

  ImageContent *m_image;
  Family m_family;
  float m_levelScalePerRegion;  // the selected level scale over the region scale
  PatchDescriptorRoutine m_routine;
  std::unique_ptr<Pyramid> m_pyramid;
  std::unique_ptr<LevelImages> m_magnitudes, m_orientations;  // made on first use
  // Each level's gradients are made once, by the first thread that needs
  // them; threads needing other levels meanwhile go on.
  std::unique_ptr<std::once_flag[]> m_levelMade;
  // The dominant orientations of a Laplace region depend only on the
  // gradient window it reads (level, column, row): neighbouring and shifted
  // regions often read the same one, which is then worked out once. Split
  // in shards, each with its own lock, so that threads seldom wait.
  // Hashed rather than ordered: a lookup in a tree of many windows waited
  // on a cache miss at every level.
  struct WindowHash {
    size_t operator()(const std::tuple<int, int, int> &key) const {
      uint64_t h = (uint32_t)std::get<0>(key);
      h = h * 0x9e3779b97f4a7c15ull + (uint32_t)std::get<1>(key);
      h = h * 0x9e3779b97f4a7c15ull + (uint32_t)std::get<2>(key);
      return (size_t)(h ^ (h >> 29));
    }
  };
  struct OrientationShard {
    std::mutex lock;
    std::unordered_map<std::tuple<int, int, int>, std::vector<float>, WindowHash> angles;
  };
  static const size_t kOrientationShards = 64;
  OrientationShard m_orientationCache[kOrientationShards];
  std::vector<float> windowOrientations(int level, int column, int row);

  // The pyramid level whose scale is nearest to the scale the detector
  // selects for such a region; -1 without a pyramid.
  int levelOf(float scale) const;
  void describeLaplace(CornerDescriptor &region, ImageContent &patch, FeatureList &out);
  void describeAffine(CornerDescriptor &region, ImageContent &patch, FeatureList &out);
};

#endif
