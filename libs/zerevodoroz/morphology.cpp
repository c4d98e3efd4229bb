/*
 * Grey-level erosion, dilation, opening and closing in two families: weighted filters with an odd
 * mask, and box filters on two-valued images. Each public filter passes its arguments to one
 * private kernel (weightedFilter or boxFilter), which copies its inputs, starts the result as the
 * input and overwrites only pixels whose whole neighbourhood lies inside the image. Opening erodes
 * into a local temporary and then dilates it; closing does the reverse. The mask builders make
 * inputs for the weighted family.
 */
#include "morphology.h"

#include <cstdio>
#include <cstdlib>

// The library's own instance of the grey image template.
template class ImageData<GrayPixel>;
template class Image<GrayPixel>;

namespace {

// Ends the process like a failed assertion, whatever NDEBUG says: a mask of
// even size has no centre, and no result would be meaningful.
void require(bool ok, const char *text, int line) {
  if (ok)
    return;
  std::fprintf(stderr, "morphology.cpp:%d: Assertion `%s' failed.\n", line, text);
  std::abort();
}
#define MORPH_ASSERT(cond) require((cond), #cond, __LINE__)

enum class Extreme { Minimum, Maximum };

// Takes the minimum or maximum of weight times pixel over the neighbours with positive weight. The
// loops skip hx columns and hy rows at each edge: a 5 x 5 image with a 3 x 3 mask gives hx = hy =
// 1, so only x and y in 1..3 are written. With no positive weight in the mask, v keeps its start
// value of plus or minus 1e13.
void weightedFilter(const GrayImage &image, const GrayImage &mask, GrayImage &result,
                    Extreme which) {
  MORPH_ASSERT((mask.width() % 2) == 1);
  MORPH_ASSERT((mask.height() % 2) == 1);
  // Own handles first: result may be the same object as image or mask.
  const GrayImage in = image;
  const GrayImage m = mask;
  result = in;
  const int hx = (m.width() - 1) / 2;
  const int hy = (m.height() - 1) / 2;
  const float start = which == Extreme::Minimum ? 1e13f : -1e13f;
  for (int y = hy; y < in.height() - hy; ++y)
    for (int x = hx; x < in.width() - hx; ++x) {
      float v = start;
      for (int k = -hy; k <= hy; ++k)
        for (int i = -hx; i <= hx; ++i) {
          const float w = m(i + hx, k + hy);
          if (w <= 0)
            continue;
          const float t = w * in(x + i, y + k);
          if (which == Extreme::Minimum ? t < v : t > v)
            v = t;
        }
      result(x, y) = v;
    }
}

float columnSum(const GrayImage &in, int x, int y0, int y1) {
  float s = 0;
  for (int y = y0; y <= y1; ++y)
    s += in(x, y);
  return s;
}

enum class BoxOp { Erode, Dilate };

// Keeps a sliding box sum: the first window of each row sums columns 0..2r, then each step right
// subtracts the column leaving on the left and adds the one entering on the right. A row costs
// about two column sums per pixel instead of side of them.
void boxFilter(const GrayImage &image, int r, GrayImage &result, float fg, float bg,
               BoxOp op) {
  const GrayImage in = image;
  result = in;
  const int side = 2 * r + 1;
  // Nothing to compute unless the whole box fits in both directions.
  if (r < 0 || in.width() < side || in.height() < side)
    return;
  // Erode keeps fg only when the sum reaches side squared times fg; dilate keeps fg when the sum
  // is at least fg. With fg = 1, bg = 0 and r = 1, erode needs all 9 pixels foreground and dilate
  // needs any one.
  const float full = static_cast<float>(side * side) * fg;
  auto decide = [&](float s) {
    if (op == BoxOp::Erode)
      return s < full ? bg : fg;
    return s >= fg ? fg : bg;
  };
  for (int y = r; y < in.height() - r; ++y) {
    float s = 0;
    for (int x = 0; x < side; ++x)
      s += columnSum(in, x, y - r, y + r);
    result(r, y) = decide(s);
    for (int x = r + 1; x < in.width() - r; ++x) {
      s = s - columnSum(in, x - r - 1, y - r, y + r) + columnSum(in, x + r, y - r, y + r);
      result(x, y) = decide(s);
    }
  }
}

} // namespace

void erode(const GrayImage &image, const GrayImage &mask, GrayImage &result) {
  weightedFilter(image, mask, result, Extreme::Minimum);
}

void dilate(const GrayImage &image, const GrayImage &mask, GrayImage &result) {
  weightedFilter(image, mask, result, Extreme::Maximum);
}

void opening(const GrayImage &image, const GrayImage &mask, GrayImage &result) {
  GrayImage tmp;
  erode(image, mask, tmp);
  dilate(tmp, mask, result);
}

void closing(const GrayImage &image, const GrayImage &mask, GrayImage &result) {
  GrayImage tmp;
  dilate(image, mask, tmp);
  erode(tmp, mask, result);
}

void erodeBlockMask(const GrayImage &image, int r, GrayImage &result, float fg, float bg) {
  boxFilter(image, r, result, fg, bg, BoxOp::Erode);
}

void dilateBlockMask(const GrayImage &image, int r, GrayImage &result, float fg, float bg) {
  boxFilter(image, r, result, fg, bg, BoxOp::Dilate);
}

void openingBlockMask(const GrayImage &image, int r, GrayImage &result, float fg, float bg) {
  GrayImage tmp;
  erodeBlockMask(image, r, tmp, fg, bg);
  dilateBlockMask(tmp, r, result, fg, bg);
}

void closingBlockMask(const GrayImage &image, int r, GrayImage &result, float fg, float bg) {
  GrayImage tmp;
  dilateBlockMask(image, r, tmp, fg, bg);
  erodeBlockMask(tmp, r, result, fg, bg);
}

// For r = 2 the mask is 5 x 5; offset (2, 1) gives 4 + 1 = 5 > 4 and stays 0, while (2, 0) is set.
void createCircleMask(int r, float value, GrayImage &mask) {
  mask = GrayImage(2 * r + 1, 2 * r + 1, 0.0f);
  for (int i = -r; i <= r; ++i)
    for (int j = -r; j <= r; ++j)
      if (j * j + i * i <= r * r)
        mask(r + j, r + i) = value;
}

void createCrossMask(int r, float value, GrayImage &mask) {
  mask = GrayImage(2 * r + 1, 2 * r + 1, 0.0f);
  for (int i = 0; i < 2 * r + 1; ++i) {
    mask(i, r) = value;
    mask(r, i) = value;
  }
}
