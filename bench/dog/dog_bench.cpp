// Difference-of-Gaussian, fast fixed-kernel and edge-based detectors on an
// 800 x 600 photo.
#include <benchmark/benchmark.h>

#include <memory>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "detectors/canny.h"
#include "detectors/dog.h"
#include "detectors/edgeFeatures.h"
#include "detectors/fastDetectors.h"

namespace {

// The photo is loaded freshly for each benchmark, before its timed loop. It is converted to grey
// only when it holds colour bytes, then to floats.
std::unique_ptr<ImageContent> photo() {
  std::unique_ptr<ImageContent> image(new ImageContent(BENCH_DATA_DIR "/building_800x600.png"));
  if (image->getType() == ImageContent::kColourBytes) image->toGRAY();
  image->char2float();
  return image;
}

void release(FeatureList &list) {
  for (CornerDescriptor *r : list) delete r;
  list.clear();
}

void BM_Dog(benchmark::State &state) {
  auto image = photo();
  // The silence covers the whole benchmark but only progress lines: errors and failures still
  // pass.
  ReportSilence quiet;
  for (auto _ : state) {
    FeatureList list;
    dog(image.get(), list);
    // The counter is overwritten each iteration, so the last count is the one reported.
    state.counters["points"] = (double)list.size();
    release(list);
  }
}
BENCHMARK(BM_Dog)->Unit(benchmark::kMillisecond);

void BM_MultiHarrisHessianFast(benchmark::State &state) {
  auto image = photo();
  ReportSilence quiet;
  for (auto _ : state) {
    FeatureList list;
    multi_harris_hessian_fast(image.get(), list, 100, 100);
    state.counters["points"] = (double)list.size();
    release(list);
  }
}
BENCHMARK(BM_MultiHarrisHessianFast)->Unit(benchmark::kMillisecond);

void BM_FindAffineRegionFast(benchmark::State &state) {
  auto image = photo();
  ReportSilence quiet;
  FeatureList detected;
  // Detection runs once, outside the timed loop; only the adaptation below is timed.
  multi_harris_hessian_fast(image.get(), detected, 100, 100);
  // The timed work is capped at 500 regions whatever the detector found.
  detected.resize(std::min<size_t>(detected.size(), 500));
  for (auto _ : state) {
    int adapted = 0;
    for (CornerDescriptor *r : detected) {
      // A fresh record built from position, cornerness and scale gives every iteration the same
      // unadapted start and leaves the detected regions unchanged.
      CornerDescriptor copy(r->x, r->y, r->cornerness, r->cornerScale);
      // A region counts as adapted when the call returns a positive value.
      adapted += findAffineRegion_fast(image.get(), &copy) > 0;
    }
    state.counters["adapted"] = adapted;
  }
  state.counters["regions"] = (double)detected.size();
  release(detected);
}
BENCHMARK(BM_FindAffineRegionFast)->Unit(benchmark::kMillisecond);

void BM_CannyEdgesGrad(benchmark::State &state) {
  auto image = photo();
  ImageContent out(image->y(), image->x());
  for (auto _ : state) {
    // Clearing the output each iteration gives every call the same all-zero start.
    out.set(0.0f);
    cannyEdgesGrad(image.get(), &out, 1.0f, 2.0f, 15.0f);
  }
}
BENCHMARK(BM_CannyEdgesGrad)->Unit(benchmark::kMillisecond);

void BM_EdgeFeatureDetector(benchmark::State &state) {
  auto image = photo();
  ReportSilence quiet;
  for (auto _ : state) {
    FeatureList list;
    edgeFeatureDetector(image.get(), list);
    state.counters["points"] = (double)list.size();
    release(list);
  }
}
BENCHMARK(BM_EdgeFeatureDetector)->Unit(benchmark::kMillisecond);

}  // namespace
