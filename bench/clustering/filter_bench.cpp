// Speed of the feature filter on a photo-sized feature list: 3000 random
// 128-value descriptors (half maxima, half minima) spread over an image.

#include <benchmark/benchmark.h>

#include <random>
#include <sstream>
#include <vector>

#include "ImageContent/report.h"
#include "clustering/clrnncagglo.h"
#include "features/corner.h"

namespace {

FeatureList randomFeatures(int n) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  std::uniform_real_distribution<float> position(0.0f, 640.0f);
  std::uniform_real_distribution<float> scale(2.0f, 20.0f);
  std::uniform_real_distribution<float> angle(-3.14f, 3.14f);
  FeatureList features;
  for (int i = 0; i < n; i++) {
    CornerDescriptor *f = new CornerDescriptor();
    f->extremum_type = (i % 2) ? 1 : -1;
    f->x = position(rng);
    f->y = position(rng);
    f->cornerScale = scale(rng);
    f->angle = angle(rng);
    f->allocVec(128);
    for (int k = 0; k < 128; k++) f->vec[k] = value(rng);
    features.push_back(f);
  }
  return features;
}

// Threshold in squared descriptor distance; random descriptors lie about 21
// apart, so 18 joins a good part of them and 1 joins none.
void BM_FilterFeaturesByClustering(benchmark::State &state) {
  FeatureList features = randomFeatures((int)state.range(0));
  const float threshold = (float)state.range(1);
  size_t groups = 0;
  for (auto _ : state) {
    ReportSilence quiet;  // the filter's progress lines
    FeatureList list = features;
    filterFeaturesByClustering(list, threshold);
    groups = list.size();
    // The group records go; the features they hold stay for the next round.
    for (CornerDescriptor *g : list) delete g;
  }
  state.counters["groups"] = (double)groups;
  deleteCorners(features);
}
BENCHMARK(BM_FilterFeaturesByClustering)
    ->Args({3000, 1})
    ->Args({3000, 18})
    ->Unit(benchmark::kMillisecond);

void BM_ClusterPoints(benchmark::State &state) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  std::vector<ClPoint> points;
  for (int i = 0; i < state.range(0); i++) {
    ClPoint p(128, 0.0f);
    for (int k = 0; k < 128; k++) p.set(k, value(rng));
    points.push_back(p);
  }
  for (auto _ : state) {
    ReportSilence quiet;  // the filter's progress lines
    ClRNNCAgglo agglo(points);
    agglo.initialize((int)points.size());
    agglo.doClusterSteps(-18.0);
    benchmark::DoNotOptimize(agglo.vMerges.size());
  }
}
BENCHMARK(BM_ClusterPoints)->Arg(1500)->Unit(benchmark::kMillisecond);

}  // namespace
