// Pyramid and single-scale detectors on an 800 x 600 photo, about the size
// of the usual affine benchmark images.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ImageContent/imageContent.h"
#include "bench/benchPhoto.h"
#include "detectors/multiScale.h"
#include "detectors/responses.h"
#include "features/corner.h"

namespace {

// The photo is loaded on the first call and then shared by every benchmark in this file for the
// rest of the process.
ImageContent *photo() {
  static std::unique_ptr<ImageContent> image = loadBenchPhoto();
  return image.get();
}

// The list owns its records, so they are deleted each iteration to keep memory flat across runs.
void release(FeatureList &list) {
  for (CornerDescriptor *r : list) delete r;
  list.clear();
}

// The detector is chosen at compile time, and state.range(0) is passed as the iteration count (0
// or 16 per the registrations below).
template <bool Hessian>
void BM_Pyramid(benchmark::State &state) {
  const int iterations = (int)state.range(0);
  size_t regions = 0;
  for (auto _ : state) {
    FeatureList list;
    if (Hessian) multi_scale_hes(photo(), list, 100, 1.2f, iterations);
    else multi_scale_har(photo(), list, 100, 1.1f, iterations);
    // Only the last iteration's count is reported.
    regions = list.size();
    release(list);
  }
  state.counters["regions"] = (double)regions;
}

void BM_HessianSingleScale(benchmark::State &state) {
  // The output is sized rows first, then columns, like the input.
  ImageContent out(photo()->y(), photo()->x());
  for (auto _ : state) hessian(photo(), &out, 2.0f);
}

void BM_HarrisSingleScale(benchmark::State &state) {
  ImageContent out(photo()->y(), photo()->x());
  for (auto _ : state) harris(photo(), &out, 2.0f, 2.8f, 0.06f);
}

}  // namespace

// Hessian-Laplace (0) and Hessian-affine (16).
BENCHMARK_TEMPLATE(BM_Pyramid, true)->Arg(0)->Arg(16)->Unit(benchmark::kMillisecond);
// Harris-Laplace (0) and Harris-affine (16).
BENCHMARK_TEMPLATE(BM_Pyramid, false)->Arg(0)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HessianSingleScale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HarrisSingleScale)->Unit(benchmark::kMillisecond);
