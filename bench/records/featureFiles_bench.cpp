// Writing and loading feature files of 5000 affine regions with 128-value
// descriptors, in both formats.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "features/featureFiles.h"
#include "tests/support/randomRecords.h"

namespace {

void BM_WriteAndLoad(benchmark::State &state) {
  // The benchmark argument selects the file format (0 and 1 are registered below) and also names
  // the temporary file, so the two formats never share a file.
  const int format1 = (int)state.range(0);
  FeatureList list;
  addRandomRecords(list, 5000, 128, 3, 640, 480);
  std::string path = "/tmp/records_bench_" + std::to_string(format1) + ".txt";
  for (auto _ : state) {
    writeCorners2(list, path.c_str(), format1);
    FeatureList back;
    loadCorners2(path.c_str(), back, format1);
    benchmark::DoNotOptimize(back.data());
    // The loaded records are freed on every pass, while the source list is written anew each time
    // and freed only after the loop, when its file is removed.
    deleteCorners(back);
  }
  deleteCorners(list);
  std::remove(path.c_str());
}
BENCHMARK(BM_WriteAndLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
