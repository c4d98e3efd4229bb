/*
 * Builds edge maps by non-maximum suppression along the gradient followed by hysteresis between
 * low and high. Each edge pixel keeps its gradient magnitude and every other pixel becomes 0.
 * edgeMap works from given derivative and magnitude images. The three wrappers get their
 * derivatives from Gaussian filtering, from the caller or from plain differences, build the
 * magnitude with magnitudeImage and call edgeMap. HysteresisMarks writes its marks into the output
 * image, which are then replaced by magnitudes.
 */
#include "descriptors/edgeMap.h"

#include <cmath>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "detectors/hysteresis.h"
#include "gauss_iir/gauss_iir.h"

namespace {

const float kEdgeMark = 255.0f;

// Both images must be non-null, have float rows and share width and height.
bool sameGreyFloatSize(ImageContent *a, ImageContent *b) {
  return a && b && a->fel && b->fel && a->x() == b->x() && a->y() == b->y();
}

// Gradient magnitude per pixel, summed in extended precision.
void magnitudeImage(ImageContent *gx, ImageContent *gy, ImageContent *mag) {
  // All pixels are indexed through the first row pointer, so the rows are read as one block of
  // size() floats.
  const float *px = gx->fel[0], *py = gy->fel[0];
  float *pm = mag->fel[0];
  for (uint k = 0; k < mag->size(); ++k) {
    // Computed in long double and rounded to float once; dx 3, dy 4 gives 5.
    long double dx = px[k], dy = py[k];
    pm[k] = (float)std::sqrt(dx * dx + dy * dy);
  }
}

// Runs edgeMap on freshly made magnitude data and releases it.
void edgeMapWithMagnitude(ImageContent *gx, ImageContent *gy, ImageContent *out, float low,
                          float high) {
  ImageContent mag(gx->y(), gx->x());
  magnitudeImage(gx, gy, &mag);
  edgeMap(gx, gy, &mag, out, low, high);
}

}  // namespace

void edgeMap(ImageContent *gx, ImageContent *gy, ImageContent *mag, ImageContent *out, float low,
             float high) {
  if (!sameGreyFloatSize(gx, gy) || !sameGreyFloatSize(gx, mag) || !sameGreyFloatSize(gx, out)) {
    reportErr() << "edgeMap: the derivative, magnitude and output images must be float images "
                 "of one size"
              << std::endl;
    return;
  }
  const int h = (int)gx->y(), w = (int)gx->x();
  float **M = mag->fel, **X = gx->fel, **Y = gy->fel, **O = out->fel;

  // Non-maximum suppression along the gradient, then hysteresis. The
  // magnitude reads are getValue's, with its type test made once.
  const bool greyMagnitude = ImageContent::isGreyFloat(mag);
  // When mag is not a grey float image every neighbour reads 0, so any positive finite magnitude
  // survives suppression.
  auto magnitudeAt = [&](float x, float y) { return greyMagnitude ? mag->valueAt(x, y) : 0.0f; };
  HysteresisMarks hysteresis(out, kEdgeMark, low, high);
  // Candidates span rows 1..h-3 and columns 1..w-3; for w = 10 that is columns 1..7.
  for (int i = 1; i <= h - 3; ++i) {
    for (int j = 1; j <= w - 3; ++j) {
      const float m = M[i][j];
      if (m < low) continue;
      // No direction without a positive finite magnitude.
      if (!(m > 0) || !std::isfinite(m)) continue;
      // (ux, uy) is the unit step along the gradient, giving the neighbours one pixel ahead and
      // one behind.
      const float ux = X[i][j] / m, uy = Y[i][j] / m;
      if (!std::isfinite(ux) || !std::isfinite(uy)) continue;
      const float m1 = magnitudeAt((float)j + ux, (float)i + uy);
      const float m2 = magnitudeAt((float)j - ux, (float)i - uy);
      // Both comparisons are strict, so on a plateau of equal magnitudes no pixel is kept.
      if (!(m > m1 && m > m2)) continue;
      hysteresis.add(i, j, m);
    }
  }
  // Only after every candidate is added does spread decide which marks remain in out.
  hysteresis.spread();

  // Edges keep the magnitude, everything else is 0.
  float *po = O[0];
  const float *pm = M[0];
  // A pixel left positive in out takes its magnitude; every other pixel becomes 0.
  for (uint k = 0; k < out->size(); ++k) po[k] = po[k] > 0 ? pm[k] : 0.0f;
}

void edgeMapGauss(ImageContent *image, ImageContent *out, float scale, float low, float high) {
  if (!sameGreyFloatSize(image, out)) {
    reportErr() << "edgeMapGauss: the image and the output must be float images of one size"
              << std::endl;
    return;
  }
  ImageContent gx(image->y(), image->x()), gy(image->y(), image->x());
  dX(image, &gx, scale);
  dY(image, &gy, scale);
  // mag is created with gx's size and lives until edgeMap returns.
  edgeMapWithMagnitude(&gx, &gy, out, low, high);
}

void edgeMapGrad(ImageContent *gx, ImageContent *gy, ImageContent *out, float low, float high) {
  if (!sameGreyFloatSize(gx, gy) || !sameGreyFloatSize(gx, out)) {
    reportErr() << "edgeMapGrad: the derivative images and the output must be float images of "
                 "one size"
              << std::endl;
    return;
  }
  // Only gx, gy and out are checked here; the magnitude image is made to match gx.
  edgeMapWithMagnitude(gx, gy, out, low, high);
}

void edgeMapDiff(ImageContent *image, ImageContent *out, float low, float high) {
  if (!sameGreyFloatSize(image, out)) {
    reportErr() << "edgeMapDiff: the image and the output must be float images of one size"
              << std::endl;
    return;
  }
  ImageContent gx(image->y(), image->x()), gy(image->y(), image->x());
  // Plain differences, with no smoothing scale.
  dX2(image, &gx);
  dY2(image, &gy);
  edgeMapWithMagnitude(&gx, &gy, out, low, high);
}
