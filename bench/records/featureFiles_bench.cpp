// Writing and loading feature files of 5000 affine regions with 128-value
// descriptors, in both formats.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "features/featureFiles.h"

namespace {

FeatureList makeRecords(int count, int dim) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> u(0, 1);
  FeatureList list;
  for (int i = 0; i < count; i++) {
    CornerDescriptor *r = new CornerDescriptor(640 * u(gen), 480 * u(gen), 1000 * u(gen),
                                               1 + 20 * u(gen), 6 * u(gen) - 3);
    double l1 = 1 + u(gen), l2 = 1 / l1, t = 3 * u(gen);
    double c = std::cos(t), s = std::sin(t);
    r->mi11 = (float)(c * c * l1 + s * s * l2);
    r->mi12 = r->mi21 = (float)(c * s * (l1 - l2));
    r->mi22 = (float)(s * s * l1 + c * c * l2);
    r->allocVec(dim);
    for (int k = 0; k < dim; k++) r->vec[k] = 256 * u(gen);
    list.push_back(r);
  }
  return list;
}

void BM_WriteAndLoad(benchmark::State &state) {
  const int format1 = (int)state.range(0);
  FeatureList list = makeRecords(5000, 128);
  std::string path = "/tmp/records_bench_" + std::to_string(format1) + ".txt";
  for (auto _ : state) {
    writeCorners2(list, path.c_str(), format1);
    FeatureList back;
    loadCorners2(path.c_str(), back, format1);
    benchmark::DoNotOptimize(back.data());
    deleteCorners(back);
  }
  deleteCorners(list);
  std::remove(path.c_str());
}
BENCHMARK(BM_WriteAndLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
