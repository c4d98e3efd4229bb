// Detection stage of vozirozov's detectors on the 800x600 photo: pyramid,
// responses, searches and (for the affine ones) shape adaptation, without
// the descriptor loops.
#include <benchmark/benchmark.h>

#include <memory>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "tools/vozirozov/scaleDetectors.h"

namespace {

// The photo is loaded, converted to grey and converted to float on the first call only, inside the
// first timed iteration; later calls reuse it.
ImageContent *photo() {
  static std::unique_ptr<ImageContent> image;
  if (!image) {
    image.reset(new ImageContent(BENCH_DATA_DIR "/building_800x600.png"));
    image->toGRAY();
    image->char2float();
  }
  return image.get();
}

template <class Detect>
void run(benchmark::State &state, Detect detect) {
  // One silencer covers the whole timing loop, including the deletion of each list.
  ReportSilence quiet;
  size_t found = 0;
  for (auto _ : state) {
    VoziList list;
    // A fresh list and fresh inputs on every pass keep detections from accumulating across
    // iterations.
    DescriptorInputs inputs;
    detect(list, inputs);
    found = list.size();
    deleteCorners2(list);
  }
  // The counter holds the region count of the last iteration only.
  state.counters["regions"] = (double)found;
}

void BM_HessianAffine(benchmark::State &state) {
  // Each benchmark hands run() a lambda that calls one detector on the shared photo, writing into
  // the list and inputs that run() owns.
  run(state, [](VoziList &l, DescriptorInputs &in) {
    detectHessianLaplace3(photo(), l, 500, 1.2f, 16, false, in);
  });
}
void BM_HarrisAffine(benchmark::State &state) {
  run(state, [](VoziList &l, DescriptorInputs &in) {
    detectHarrisLaplace3(photo(), l, 500, 1.2f, 16, false, in);
  });
}
void BM_CombinedEdge(benchmark::State &state) {
  run(state, [](VoziList &l, DescriptorInputs &in) {
    detectCombinedEdge(photo(), l, 500, 1.2f, 0, true, in);
  });
}

BENCHMARK(BM_HessianAffine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HarrisAffine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CombinedEdge)->Unit(benchmark::kMillisecond);

}  // namespace
