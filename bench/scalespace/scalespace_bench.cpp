// featcraft's hot path: the scale-space detectors with their descriptor
// loops on an 800 x 640 photo (the 800 x 600 fixture stretched vertically).
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "bench/benchPhoto.h"
#include "descriptors/descriptors.h"
#include "detectors/scalePyramid.h"
#include "features/corner.h"
#include "descriptors/scaleDetectors.h"

namespace {

// scale() gets the source-to-target size ratio per axis: for the 800 x 600 fixture that is 800/800
// = 1 across and 600/640 = 0.9375 down.
std::unique_ptr<ImageContent> loadPhoto() {
  std::unique_ptr<ImageContent> file = loadBenchPhoto();
  std::unique_ptr<ImageContent> out(new ImageContent(640, 800));
  out->scale(file.get(), (float)file->x() / 800, (float)file->y() / 640);
  return out;
}

ImageContent *photo() {
  // The static is initialised once, on the first call, and then shared by every benchmark and
  // iteration, so only that first call pays for loading and scaling.
  static std::unique_ptr<ImageContent> image = loadPhoto();
  return image.get();
}

void BM_BuildPyramid(benchmark::State &state) {
  for (auto _ : state) {
    std::vector<ImageContent *> levels;
    std::vector<float> scales;
    buildPyramid(photo(), levels, scales, 1.2f);
    benchmark::DoNotOptimize(levels.data());
    // The levels are freed on every pass, so each iteration builds the pyramid from scratch.
    deleteImages(levels);
  }
}
BENCHMARK(BM_BuildPyramid)->Unit(benchmark::kMillisecond);

void BM_HessianAffineSift(benchmark::State &state) {
  size_t features = 0;
  for (auto _ : state) {
    FeatureList list;
    {
      // The inner scope mutes reports during detection only; the count and the deletion run after
      // reporting is restored.
      ReportSilence quiet;
      multi_scale_hesaff(photo(), list, 500, 1.2f, computeSift, 16, 0);
    }
    features = list.size();
    deleteCorners(list);
  }
  // Only the last iteration's feature count is recorded.
  state.counters["features"] = (double)features;
}
BENCHMARK(BM_HessianAffineSift)->Unit(benchmark::kMillisecond);

void BM_HarrisLaplaceGloh(benchmark::State &state) {
  size_t features = 0;
  for (auto _ : state) {
    FeatureList list;
    {
      ReportSilence quiet;
      multi_scale_harlap(photo(), list, 500, 1.2f, computeGlohGrad, 0, 0);
    }
    features = list.size();
    deleteCorners(list);
  }
  state.counters["features"] = (double)features;
}
BENCHMARK(BM_HarrisLaplaceGloh)->Unit(benchmark::kMillisecond);

}  // namespace
