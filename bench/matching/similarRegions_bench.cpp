// Similar-region removal on lists like the ones affine adaptation leaves on
// a 4000 x 3000 noise image: regions spread over the image, scales from 1.4
// to 40, random shapes, and one in five a near copy of an earlier region (so
// that groups form). Argument: the number of regions.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "ImageContent/report.h"
#include "matching/similarRegions.h"

namespace {

FeatureList makeRegions(int count) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> u(0, 1);
  FeatureList list;
  for (int i = 0; i < count; i++) {
    CornerDescriptor *r = new CornerDescriptor();
    if (i > 0 && u(gen) < 0.2f) {
      const CornerDescriptor *near = list[gen() % list.size()];
      *static_cast<Corner *>(r) = *static_cast<const Corner *>(near);
      r->x += (u(gen) - 0.5f) * 0.5f * r->cornerScale;
      r->y += (u(gen) - 0.5f) * 0.5f * r->cornerScale;
      r->cornerScale *= 0.9f + 0.2f * u(gen);
    } else {
      r->x = 4000 * u(gen);
      r->y = 3000 * u(gen);
      r->cornerScale = 1.4f * std::pow(28.0f, u(gen));
      const double l1 = 1 + 2 * u(gen), l2 = 1 / l1, t = 3.14159 * u(gen);
      const double c = std::cos(t), s = std::sin(t);
      r->mi11 = (float)(c * c * l1 + s * s * l2);
      r->mi12 = r->mi21 = (float)(c * s * (l1 - l2));
      r->mi22 = (float)(s * s * l1 + c * c * l2);
    }
    list.push_back(r);
  }
  return list;
}

void BM_RemoveSimilarPoints(benchmark::State &state) {
  ReportSilence quiet;
  for (auto _ : state) {
    state.PauseTiming();
    FeatureList list = makeRegions((int)state.range(0));
    state.ResumeTiming();
    removeSimilarPoints(list);
    benchmark::DoNotOptimize(list.data());
    state.PauseTiming();
    deleteCorners(list);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RemoveSimilarPoints)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
