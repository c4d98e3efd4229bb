// Whole-image Gaussian filters on a 900 x 770 grey float image.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "gauss_iir/gauss_iir.h"

namespace {

// The benchmark size, which the photo must reach or exceed in both directions to be used.
const int benchWidth = 900, benchHeight = 770;

// The top left 900 x 770 of the grey float test photograph, or a synthetic
// image with edges, waves and texture when the photograph cannot be read.
std::unique_ptr<ImageContent> loadBenchImage() {
  ImageContent photo(BENCH_DATA_DIR "/ela_original.png");
  if (photo.getType() == ImageContent::kColourBytes) photo.toGRAY();
  // Colour is first reduced to grey bytes and then to floats; any other type stays as read and
  // fails the check below.
  if (photo.getType() == ImageContent::kGreyBytes) photo.char2float();
  // The photo is used only when it is grey floats and at least 900 x 770; otherwise every pixel is
  // synthetic.
  const bool usable = photo.getType() == ImageContent::kGreyFloats &&
                      photo.x() >= (uint)benchWidth && photo.y() >= (uint)benchHeight;
  std::unique_ptr<ImageContent> image(new ImageContent(benchHeight, benchWidth));
  // Synthetic pixels sum a wave of plus or minus 60 around 128, a checkerboard of 40-pixel squares
  // adding 0 or 40, and a remainder from 0 to 16. The values stay within 68 to 244. At x=40, y=0
  // this gives 128 + 60·sin(2)·1 ≈ 54.6, plus 40 for the checkerboard, plus 316760 % 17 = 16,
  // about 238.6. The products stay below 2^31, so the remainder is never negative.
  for (int y = 0; y < benchHeight; y++)
    for (int x = 0; x < benchWidth; x++)
      image->fel[y][x] = usable ? photo.fel[y][x]
                                : (float)(128 + 60 * std::sin(x * 0.05) * std::cos(y * 0.03) +
                                          ((x / 40 + y / 40) % 2) * 40 + ((x * 7919 + y * 104729) % 17));
  return image;
}

// The image is built once and shared by every benchmark here.
ImageContent *benchImage() {
  static std::unique_ptr<ImageContent> image = loadBenchImage();
  return image.get();
}

using ScaledFilter = void (*)(ImageContent *, ImageContent *, float);

// The output matches the input's size, and sigma is the argument over ten: 14 gives 1.4.
void runScaled(benchmark::State &state, ScaledFilter filter) {
  ImageContent *in = benchImage();
  ImageContent out((int)in->y(), (int)in->x());
  const float sigma = (float)state.range(0) / 10.0f;
  for (auto _ : state) {
    filter(in, &out, sigma);
    // Reading one output pixel keeps the filter call from being removed.
    benchmark::DoNotOptimize(out.fel[0][0]);
  }
  // Items count pixels, so the report shows pixels per second.
  state.SetItemsProcessed(state.iterations() * (int64_t)in->size());
}

void BM_smooth(benchmark::State &state) { runScaled(state, smooth); }
void BM_dX(benchmark::State &state) { runScaled(state, dX); }
void BM_dY(benchmark::State &state) { runScaled(state, dY); }
void BM_dXY(benchmark::State &state) { runScaled(state, dXY); }
void BM_dXX(benchmark::State &state) { runScaled(state, dXX); }
void BM_dYY(benchmark::State &state) { runScaled(state, dYY); }
void BM_dXX_YY(benchmark::State &state) { runScaled(state, dXX_YY); }

// Sigma times ten: 1.4 and 5.
BENCHMARK(BM_smooth)->Arg(14)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dX)->Arg(14)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dY)->Arg(14)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dXY)->Arg(14)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dXX)->Arg(14)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dYY)->Arg(14)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dXX_YY)->Arg(14)->Arg(50)->Unit(benchmark::kMillisecond);

using FixedFilter = void (*)(ImageContent *, ImageContent *);

// Fixed-kernel filters take no scale, so this runner passes only the images.
void runFixed(benchmark::State &state, FixedFilter filter) {
  ImageContent *in = benchImage();
  ImageContent out((int)in->y(), (int)in->x());
  for (auto _ : state) {
    filter(in, &out);
    benchmark::DoNotOptimize(out.fel[0][0]);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)in->size());
}

void BM_smoothSqrt(benchmark::State &state) { runFixed(state, smoothSqrt); }
void BM_dX6(benchmark::State &state) { runFixed(state, dX6); }
void BM_dXX9(benchmark::State &state) { runFixed(state, dXX9); }
void BM_dXY9_2(benchmark::State &state) { runFixed(state, dXY9_2); }
BENCHMARK(BM_smoothSqrt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dX6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dXX9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dXY9_2)->Unit(benchmark::kMillisecond);

// A local jet's second-order point responses at alternating scales.
void BM_pointSecondOrder(benchmark::State &state) {
  ImageContent *in = benchImage();
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < 1000; i++) {
      // Positions stay at least 100 pixels inside every border: x runs from 100 to 799 and y from
      // 100 to 669. For i=0 that is (100,100) at scale 2.4; for i=1 it is (137,153) at scale 2.0.
      const int x = 100 + (i * 37) % 700, y = 100 + (i * 53) % 570;
      const float s = (i % 2) ? 2.0f : 2.4f;
      sum += dXXf(x, y, in, s) + dYYf(x, y, in, s) + dXYf(x, y, in, s);
    }
    // The sum keeps the 3000 point calls from being optimized away.
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_pointSecondOrder)->Unit(benchmark::kMillisecond);

}  // namespace
