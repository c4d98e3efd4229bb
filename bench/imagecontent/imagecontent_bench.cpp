// Reading, converting and resampling a 902 x 770 photo.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "ImageContent/imageContent.h"

namespace {
// The path is built during static initialization, before any benchmark runs.
const std::string photo = std::string(BENCH_DATA_DIR) + "/ela_original.png";

// The photo as a grey float image, read once.
ImageContent *greyPhoto() {
  // The photo is read and converted on first use; every caller calls this before its timed loop,
  // so loading is never timed.
  static std::unique_ptr<ImageContent> grey;
  if (!grey) {
    grey.reset(new ImageContent(photo.c_str()));
    grey->toGRAY();
    grey->char2float();
  }
  return grey.get();
}
}  // namespace

static void BM_ReadPng(benchmark::State &state) {
  for (auto _ : state) {
    ImageContent img(photo.c_str());
    // Passing the data pointer keeps the read from being discarded.
    benchmark::DoNotOptimize(img.belr);
  }
}
BENCHMARK(BM_ReadPng)->Unit(benchmark::kMillisecond);

static void BM_ToGreyFloat(benchmark::State &state) {
  ImageContent source(photo.c_str());
  for (auto _ : state) {
    // The image is allocated inside the loop, so allocation is timed together with the conversion.
    ImageContent img(source.y(), source.x(), "3uchar");
    img.belr[0][0] = source.belr[0][0];  // contents do not matter for speed
    img.toGRAY();
    img.char2float();
    benchmark::DoNotOptimize(img.fel);
  }
}
BENCHMARK(BM_ToGreyFloat)->Unit(benchmark::kMillisecond);

static void BM_ScaleHalf(benchmark::State &state) {
  ImageContent *src = greyPhoto();
  // Integer halving: 902 x 770 gives 451 x 385.
  ImageContent half(src->y() / 2, src->x() / 2);
  for (auto _ : state) {
    half.scale(src, 2.0f, 2.0f);
    benchmark::DoNotOptimize(half.fel[0][0]);
  }
}
BENCHMARK(BM_ScaleHalf)->Unit(benchmark::kMillisecond);

static void BM_ScalePyramidStep(benchmark::State &state) {
  ImageContent *src = greyPhoto();
  // Truncated division: 902/1.2 gives 751 columns and 770/1.2 gives 641 rows.
  ImageContent level((uint)(src->y() / 1.2f), (uint)(src->x() / 1.2f));
  for (auto _ : state) {
    level.scale(src, 1.2f, 1.2f);
    benchmark::DoNotOptimize(level.fel[0][0]);
  }
}
BENCHMARK(BM_ScalePyramidStep)->Unit(benchmark::kMillisecond);

// 1000 rotated and scaled 41 x 41 patches, as the descriptors sample them.
static void BM_InterpolatePatches(benchmark::State &state) {
  ImageContent *src = greyPhoto();
  ImageContent patch(41u, 41u);
  for (auto _ : state) {
    for (int k = 0; k < 1000; k++) {
      // Centres run from 50 to 849 in x and from 50 to 719 in y. For k=1 that is (87,103) with
      // angle 1.
      float x = 50.0f + (k * 37) % 800, y = 50.0f + (k * 53) % 670;
      patch.interpolate(src, x, y, 0.8f, 1.2f, (float)(k % 360));
      benchmark::DoNotOptimize(patch.fel[20][20]);
    }
  }
}
BENCHMARK(BM_InterpolatePatches)->Unit(benchmark::kMillisecond);

static void BM_WritePng(benchmark::State &state) {
  ImageContent *src = greyPhoto();
  // The process id keeps concurrent runs from sharing a file, and the file is removed after
  // timing.
  std::string out = "/tmp/imagecontent_bench_" + std::to_string(::getpid()) + ".png";
  for (auto _ : state) benchmark::DoNotOptimize(src->writePNG(out.c_str()));
  std::remove(out.c_str());
}
BENCHMARK(BM_WritePng)->Unit(benchmark::kMillisecond);
