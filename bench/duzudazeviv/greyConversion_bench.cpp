// The colour image of a 4-megapixel QImage and its grey image, as revovav
// makes them for every test image with the better grey conversion.
#include <benchmark/benchmark.h>

#include <QImage>

#include "libs/duzudazeviv/opRGBImage.h"

namespace {

// 2400 x 1700 pixels of varied colours, made once.
const QImage &colourImage() {
  static const QImage image = [] {
    QImage q(2400, 1700, QImage::Format_RGB32);
    for (int y = 0; y < q.height(); ++y) {
      QRgb *line = reinterpret_cast<QRgb *>(q.scanLine(y));
      for (int x = 0; x < q.width(); ++x)
        line[x] = qRgb((x * 37 + y * 11) & 255, (x * 5 + y * 53) & 255, (x * y) & 255);
    }
    return q;
  }();
  return image;
}

}  // namespace

static void BM_ColourImageFromQImage(benchmark::State &state) {
  for (auto _ : state) {
    OpRGBImage rgb(colourImage());
    benchmark::DoNotOptimize(rgb.block());
  }
}
BENCHMARK(BM_ColourImageFromQImage)->Unit(benchmark::kMillisecond);

static void BM_GreyImage(benchmark::State &state) {
  const OpRGBImage rgb(colourImage());
  for (auto _ : state) {
    GrayImage g = rgb.getGrayImage();
    benchmark::DoNotOptimize(g.block());
  }
}
BENCHMARK(BM_GreyImage)->Unit(benchmark::kMillisecond);

// The same values read and written pixel by pixel through the images'
// checked access: what the grey image saves a caller.
static void BM_GreyThroughPixelAccess(benchmark::State &state) {
  const OpRGBImage rgb(colourImage());
  for (auto _ : state) {
    GrayImage g(rgb.width(), rgb.height(), 0.0f);
    for (int y = 0; y < rgb.height(); ++y)
      for (int x = 0; x < rgb.width(); ++x) {
        const RGBPixel p = rgb(x, y);
        g(x, y) = static_cast<float>(0.3 * p.r + 0.59 * p.g + 0.11 * p.b);
      }
    benchmark::DoNotOptimize(g.block());
  }
}
BENCHMARK(BM_GreyThroughPixelAccess)->Unit(benchmark::kMillisecond);

// Both steps together, as the program takes them.
static void BM_GreyOfQImage(benchmark::State &state) {
  for (auto _ : state) {
    GrayImage g = OpRGBImage(colourImage()).getGrayImage();
    benchmark::DoNotOptimize(g.block());
  }
}
BENCHMARK(BM_GreyOfQImage)->Unit(benchmark::kMillisecond);
