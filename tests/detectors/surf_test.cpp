// SURF: box-filter Hessian against the Gaussian one, blobs found at their
// place and scale, orientation turning with the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "detectors/surf.h"
#include "tests/support/synthetic.h"

namespace {

using synthetic::Image;

struct Blob {
  double x, y, sigma, amplitude;
};

// Smooth test image: a few wide Gaussian blobs of both signs.
const Blob kBlobs[] = {{60, 70, 16, 120}, {140, 60, 20, -90}, {100, 140, 24, 70}};
const int kSide = 200;

Image smoothImage() {
  return synthetic::fromFunction(kSide, kSide, [](int x, int y) {
    double v = 100;
    for (const Blob &b : kBlobs)
      v += b.amplitude * std::exp(-((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y)) /
                                  (2 * b.sigma * b.sigma));
    return v;
  });
}

// sigma^2 times the Hessian of the image smoothed by a Gaussian of sigma,
// from the closed form of a Gaussian blob smoothed by a Gaussian.
BoxHessian gaussianHessian(double x, double y, double sigma) {
  BoxHessian h;
  for (const Blob &b : kBlobs) {
    const double t = b.sigma * b.sigma + sigma * sigma;
    const double dx = x - b.x, dy = y - b.y;
    const double g = b.amplitude * b.sigma * b.sigma / t * std::exp(-(dx * dx + dy * dy) / (2 * t));
    h.dxx += sigma * sigma * g * (dx * dx / (t * t) - 1 / t);
    h.dyy += sigma * sigma * g * (dy * dy / (t * t) - 1 / t);
    h.dxy += sigma * sigma * g * dx * dy / (t * t);
  }
  return h;
}

TEST(Surf, BoxHessianFollowsTheGaussianHessianOnSmoothImages) {
  const Image image = smoothImage();
  const IntegralImage sums(image.get());
  for (int side : {9, 15, 21, 27, 39}) {
    SCOPED_TRACE(side);
    const double sigma = surfScaleOfSide(side);
    double worst = 0, peak = 0;
    for (int y = 30; y <= 170; y += 5)
      for (int x = 30; x <= 170; x += 5) {
        const BoxHessian box = boxHessianAt(sums, x, y, side);
        const BoxHessian gauss = gaussianHessian(x, y, sigma);
        worst = std::max({worst, std::fabs(box.dxx - gauss.dxx), std::fabs(box.dyy - gauss.dyy),
                          std::fabs(box.dxy - gauss.dxy)});
        peak = std::max({peak, std::fabs(gauss.dxx), std::fabs(gauss.dyy), std::fabs(gauss.dxy)});
      }
    EXPECT_GT(peak, 0.5);
    EXPECT_LT(worst, 0.05 * peak) << "peak " << peak;
  }
}

TEST(Surf, BoxHessianIsExactOnQuadraticImages) {
  // 3 x^2 + 2 x y - y^2 (plus a plane): Lxx = 6, Lxy = 2, Lyy = -2.
  const Image image = synthetic::fromFunction(120, 120, [](int x, int y) {
    const double u = x - 60, v = y - 60;
    return 3 * u * u + 2 * u * v - v * v + 5 * u - 7 * v + 1000;
  });
  const IntegralImage sums(image.get());
  for (int side : {9, 21, 39}) {
    const double s2 = std::pow(surfScaleOfSide(side), 2);
    const BoxHessian h = boxHessianAt(sums, 60, 60, side);
    EXPECT_NEAR(h.dxx, 6 * s2, 1e-6 * s2) << side;
    EXPECT_NEAR(h.dyy, -2 * s2, 1e-6 * s2) << side;
    EXPECT_NEAR(h.dxy, 2 * s2, 1e-6 * s2) << side;
  }
}

TEST(Surf, FindsBlobsAtTheirCentreAndScale) {
  // Bright and dark blobs of known size on a flat ground, apart enough not
  // to disturb one another.
  const struct {
    float x, y, sigma, amplitude;
  } blobs[] = {{70, 70, 3.0f, 150}, {200, 80, 5.0f, -120}, {90, 220, 8.0f, 140}, {250, 250, 12.0f, 130}};
  Image image = synthetic::constant(340, 340, 100);
  for (const auto &b : blobs) synthetic::addBlob(image.get(), b.x, b.y, b.sigma, b.sigma, 0, b.amplitude);
  FeatureList found;
  detectSurf(image.get(), found);
  for (const auto &b : blobs) {
    SCOPED_TRACE(b.sigma);
    const CornerDescriptor *best = nullptr;
    for (const CornerDescriptor *r : found)
      if (std::hypot(r->x - b.x, r->y - b.y) < b.sigma &&
          (!best || r->cornerness > best->cornerness))
        best = r;
    ASSERT_NE(best, nullptr);
    EXPECT_LT(std::hypot(best->x - b.x, best->y - b.y), 1.0);
    EXPECT_NEAR(best->cornerScale, b.sigma, 0.15 * b.sigma);
    EXPECT_EQ(best->extremum_type, b.amplitude > 0 ? -1 : 1);
    EXPECT_FLOAT_EQ(best->mi11, 1);
    EXPECT_FLOAT_EQ(best->mi12, 0);
  }
  // Nothing on the flat ground far from the blobs.
  for (const CornerDescriptor *r : found) {
    double nearest = 1e9;
    for (const auto &b : blobs) nearest = std::min(nearest, (double)std::hypot(r->x - b.x, r->y - b.y) / b.sigma);
    EXPECT_LT(nearest, 4.0) << r->x << " " << r->y;
  }
  synthetic::clear(found);
}

TEST(Surf, OrientationTurnsWithTheImage) {
  const Image photo = synthetic::loadGrey("HappyFish.png");
  const int w = (int)photo->x(), h = (int)photo->y();
  // The photo turned by 90 degrees: pixel (x, y) goes to (h - 1 - y, x), a
  // direction (dx, dy) becomes (-dy, dx).
  Image turned = synthetic::fromFunction(w, h, [&](int x, int y) { return photo->fel[h - 1 - x][y]; });
  const IntegralImage a(photo.get()), b(turned.get());
  int checked = 0;
  for (int y = 40; y < h - 40; y += 23)
    for (int x = 40; x < w - 40; x += 29)
      // Scales whose sample offsets never fall on half pixels, where
      // rounding would pick different pixels in the two images.
      for (float scale : {2.37f, 3.61f, 5.13f}) {
        const float before = surfOrientation(a, (float)x, (float)y, scale);
        const float after = surfOrientation(b, (float)(h - 1 - y), (float)x, scale);
        const double turn = std::remainder(after - before - M_PI / 2, 2 * M_PI);
        EXPECT_NEAR(turn, 0, 1e-4) << x << " " << y << " " << scale;
        checked++;
      }
  EXPECT_GT(checked, 50);
}

TEST(Surf, OrientationPointsUpTheSlope) {
  for (double angle : {0.0, 0.7, 2.0, -2.5, -1.0}) {
    const Image ramp = synthetic::fromFunction(100, 100, [&](int x, int y) {
      return 100 + 0.8 * ((x - 50) * std::cos(angle) + (y - 50) * std::sin(angle));
    });
    const IntegralImage sums(ramp.get());
    EXPECT_NEAR(std::remainder(surfOrientation(sums, 50, 50, 3) - angle, 2 * M_PI), 0, 1e-3);
  }
}

TEST(Surf, SmallOrFlatImagesGiveNoRegions) {
  FeatureList found;
  detectSurf(synthetic::constant(20, 20, 50).get(), found);
  detectSurf(synthetic::constant(300, 300, 50).get(), found);
  detectSurf(nullptr, found);
  EXPECT_TRUE(found.empty());
}

}  // namespace
