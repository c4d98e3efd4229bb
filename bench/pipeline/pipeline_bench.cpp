// Speed of the descriptor pipeline on loaded regions and of the edge map on
// a whole photo.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "descriptors/crossCorrelation.h"
#include "descriptors/edgeMap.h"
#include "descriptors/pipeline.h"

namespace {

// Converts to grey before converting to float, so the pipeline gets one float channel.
std::unique_ptr<ImageContent> photo() {
  auto image = std::make_unique<ImageContent>(BENCH_DATA_DIR "/building_800x600.png");
  image->toGRAY();
  image->char2float();
  return image;
}

// Regions on a grid, without orientation, of scales 2 to 8.
FeatureList gridRegions(const ImageContent &image) {
  FeatureList list;
  int k = 0;
  for (int y = 40; y < (int)image.y() - 40; y += 25)
    for (int x = 40; x < (int)image.x() - 40; x += 25) {
      auto *r = new CornerDescriptor();
      r->x = (float)x;
      r->y = (float)y;
      r->cornerScale = 2.0f + (k++ % 7);
      list.push_back(r);
    }
  return list;
}

void BM_ComputeDescriptorsCrossCorrelation(benchmark::State &state) {
  auto image = photo();
  size_t regions = 0, described = 0;
  for (auto _ : state) {
    // Building the regions is kept out of the timing; list goes to the pipeline, and inputs is
    // kept to report how many regions were given.
    state.PauseTiming();
    FeatureList inputs = gridRegions(*image), list = inputs;
    state.ResumeTiming();
    {
      ReportSilence quiet;  // the loop's progress lines
      computeDescriptors(image.get(), list, computeCrossCorrelation);
    }
    state.PauseTiming();
    // regions counts the given regions and records counts what the pipeline left in list; the two
    // can differ.
    regions = inputs.size();
    described = list.size();
    deleteCorners(list);
    deleteCorners(inputs);
    state.ResumeTiming();
  }
  state.counters["regions"] = (double)regions;
  state.counters["records"] = (double)described;
}
BENCHMARK(BM_ComputeDescriptorsCrossCorrelation)->Unit(benchmark::kMillisecond);

void BM_EdgeMapDiff(benchmark::State &state) {
  auto image = photo();
  ImageContent out(image->y(), image->x());
  for (auto _ : state) {
    // Resets the output to zero each iteration, so every run starts from the same image.
    out.set(0.0f);
    edgeMapDiff(image.get(), &out, 15, 30);
  }
}
BENCHMARK(BM_EdgeMapDiff)->Unit(benchmark::kMillisecond);

}  // namespace
