// Maximally stable extremal regions: found where blobs of known size are,
// with their ellipse, and unchanged by monotone changes of the intensities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include "detectors/mser.h"
#include "tests/support/synthetic.h"

namespace {

// Grey levels of a float image, rounded.
std::vector<uint8_t> levelsOf(const ImageContent *image) {
  std::vector<uint8_t> out(image->size());
  for (size_t i = 0; i < out.size(); i++)
    out[i] = (uint8_t)std::lrint(std::min(255.0f, std::max(0.0f, image->fel[0][i])));
  return out;
}

struct Ellipse {
  double cx, cy, major, minor, theta;  // semi-axes; theta of the major axis
};

// Pixels whose centre lies inside the ellipse get `inside`.
void paint(std::vector<uint8_t> &px, int width, const Ellipse &e, uint8_t inside) {
  const int height = (int)px.size() / width;
  const double c = std::cos(e.theta), s = std::sin(e.theta);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const double dx = x - e.cx, dy = y - e.cy;
      const double u = (c * dx + s * dy) / e.major, v = (-s * dx + c * dy) / e.minor;
      if (u * u + v * v <= 1) px[(size_t)(y * width + x)] = inside;
    }
}

// Semi-axes and major-axis angle of a region's moment ellipse.
void axesOf(const MserRegion &r, double &major, double &minor, double &theta) {
  const double mean = (r.xx + r.yy) / 2, d = std::sqrt((r.xx - r.yy) * (r.xx - r.yy) / 4 + r.xy * r.xy);
  major = 2 * std::sqrt(mean + d);
  minor = 2 * std::sqrt(mean - d);
  theta = 0.5 * std::atan2(2 * r.xy, r.xx - r.yy);
}

double angleGap(double a, double b) {
  double d = std::fmod(std::fabs(a - b), M_PI);
  return std::min(d, M_PI - d);
}

TEST(Mser, FindsBlobsOfKnownSizeWithTheirEllipse) {
  const int width = 220, height = 160;
  std::vector<uint8_t> px((size_t)(width * height), 128);
  const Ellipse darkDisc{50.0, 55.0, 12.0, 12.0, 0.0};
  const Ellipse brightEllipse{150.5, 90.0, 30.0, 12.0, 0.5};
  const Ellipse smallDark{60.0, 125.0, 6.0, 4.0, -1.0};
  paint(px, width, darkDisc, 40);
  paint(px, width, brightEllipse, 220);
  paint(px, width, smallDark, 70);

  const struct {
    Ellipse e;
    bool bright;
  } cases[] = {{darkDisc, false}, {brightEllipse, true}, {smallDark, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.e.cx);
    const std::vector<MserRegion> regions = findMser(px.data(), width, height, MserSettings(), c.bright);
    const MserRegion *found = nullptr;
    for (const MserRegion &r : regions)
      if (std::hypot(r.x - c.e.cx, r.y - c.e.cy) < 1.0) found = &r;
    ASSERT_NE(found, nullptr);
    double major, minor, theta;
    axesOf(*found, major, minor, theta);
    EXPECT_NEAR(major, c.e.major, 1.0);
    EXPECT_NEAR(minor, c.e.minor, 1.0);
    if (c.e.major > c.e.minor) {
      EXPECT_LT(angleGap(theta, c.e.theta), 0.05);
    }
    EXPECT_EQ(found->bright, c.bright);
    EXPECT_NEAR(found->area, M_PI * c.e.major * c.e.minor, 0.05 * M_PI * c.e.major * c.e.minor);
  }
  // Nothing else is stable in this image: one region per blob.
  EXPECT_EQ(findMser(px.data(), width, height, MserSettings(), false).size(), 2u);
  EXPECT_EQ(findMser(px.data(), width, height, MserSettings(), true).size(), 1u);
}

TEST(Mser, RecordsCarryTheRegionEllipse) {
  synthetic::Image image = synthetic::constant(120, 160, 200);
  std::vector<uint8_t> px((size_t)(120 * 160), 200);
  paint(px, 160, {80, 60, 20, 10, 0.3}, 30);
  for (size_t i = 0; i < px.size(); i++) image->fel[0][i] = px[i];
  FeatureList list;
  mser(image.get(), list, MserSettings());
  ASSERT_EQ(list.size(), 1u);
  const CornerDescriptor &r = *list[0];
  EXPECT_NEAR(r.x, 80, 0.5);
  EXPECT_NEAR(r.y, 60, 0.5);
  EXPECT_NEAR(r.cornerScale, std::sqrt(20.0 * 10.0), 0.5);  // radius of equal area
  EXPECT_NEAR(r.mi11 * r.mi22 - r.mi12 * r.mi21, 1.0, 1e-4);
  EXPECT_EQ(r.extremum_type, -1);
  EXPECT_EQ(r.angle, 1000);
  synthetic::clear(list);
}

// Regions compared exactly: centre, moments and area.
bool sameRegions(std::vector<MserRegion> a, std::vector<MserRegion> b) {
  auto key = [](const MserRegion &r) { return std::make_tuple(r.y, r.x, r.area); };
  auto less = [&](const MserRegion &p, const MserRegion &q) { return key(p) < key(q); };
  std::sort(a.begin(), a.end(), less);
  std::sort(b.begin(), b.end(), less);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].area != b[i].area || a[i].xx != b[i].xx ||
        a[i].xy != b[i].xy || a[i].yy != b[i].yy)
      return false;
  return true;
}

TEST(Mser, MonotoneIntensityChangesKeepTheRegions) {
  synthetic::Image photo = synthetic::loadGrey("HappyFish.png");
  ASSERT_TRUE(photo);
  const int width = (int)photo->x(), height = (int)photo->y();
  // The photo squeezed into 0..127, so that the changes below stay in range.
  std::vector<uint8_t> base = levelsOf(photo.get());
  for (uint8_t &v : base) v = (uint8_t)(v / 2);
  MserSettings settings;
  settings.delta = 3;
  for (bool bright : {false, true}) {
    const std::vector<MserRegion> reference = findMser(base.data(), width, height, settings, bright);
    ASSERT_GT(reference.size(), 10u);

    // A shift of all levels.
    std::vector<uint8_t> shifted(base);
    for (uint8_t &v : shifted) v = (uint8_t)(v + 100);
    EXPECT_TRUE(sameRegions(reference, findMser(shifted.data(), width, height, settings, bright)));

    // A stretch by 2 with the stability margin stretched alike.
    std::vector<uint8_t> stretched(base);
    for (uint8_t &v : stretched) v = (uint8_t)(2 * v);
    MserSettings wide = settings;
    wide.delta = 2 * settings.delta;
    EXPECT_TRUE(sameRegions(reference, findMser(stretched.data(), width, height, wide, bright)));

    // The negative swaps dark and bright regions.
    std::vector<uint8_t> negative(base);
    for (uint8_t &v : negative) v = (uint8_t)(255 - v);
    EXPECT_TRUE(sameRegions(reference, findMser(negative.data(), width, height, settings, !bright)));
  }

  // A nonlinear monotone map (a gamma) on an image of flat blobs whose level
  // gaps stay above the margin: the same regions.
  std::vector<uint8_t> blobs((size_t)(200 * 150), 100);
  paint(blobs, 200, {50, 50, 15, 9, 0.2}, 30);
  paint(blobs, 200, {50, 50, 6, 5, 0.0}, 10);
  paint(blobs, 200, {140, 90, 25, 20, 1.0}, 180);
  paint(blobs, 200, {145, 95, 8, 8, 0.0}, 250);
  std::vector<uint8_t> gamma(blobs);
  for (uint8_t &v : gamma) v = (uint8_t)std::lrint(255 * std::pow(v / 255.0, 0.6));
  for (bool bright : {false, true}) {
    const std::vector<MserRegion> reference = findMser(blobs.data(), 200, 150, MserSettings(), bright);
    EXPECT_EQ(reference.size(), 2u);
    EXPECT_TRUE(sameRegions(reference, findMser(gamma.data(), 200, 150, MserSettings(), bright)));
  }
}

// Whether some 4-connected component of the pixels at or below `level`
// (at or above it for bright regions) has the region's area, centroid and
// second moments, found by flood fill.
bool isComponentOfItsLevelSet(const std::vector<uint8_t> &px, int width, int height,
                              const MserRegion &r) {
  auto inSet = [&](int i) { return r.bright ? px[(size_t)i] >= r.level : px[(size_t)i] <= r.level; };
  std::vector<char> done(px.size(), 0);
  for (int start = 0; start < width * height; start++) {
    if (done[(size_t)start] || !inSet(start)) continue;
    int64_t n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    std::vector<int> stack{start};
    done[(size_t)start] = 1;
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      const int x = i % width, y = i / width;
      n++, sx += x, sy += y, sxx += x * x, sxy += x * y, syy += y * y;
      const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto &q : next) {
        const int j = q[1] * width + q[0];
        if (q[0] < 0 || q[0] >= width || q[1] < 0 || q[1] >= height || done[(size_t)j] || !inSet(j))
          continue;
        done[(size_t)j] = 1;
        stack.push_back(j);
      }
    }
    const double cx = (double)sx / n, cy = (double)sy / n;
    if (n == r.area && std::fabs(cx - r.x) < 1e-9 && std::fabs(cy - r.y) < 1e-9 &&
        std::fabs((double)sxx / n - cx * cx + 1.0 / 12 - r.xx) < 1e-9 &&
        std::fabs((double)sxy / n - cx * cy - r.xy) < 1e-9 &&
        std::fabs((double)syy / n - cy * cy + 1.0 / 12 - r.yy) < 1e-9)
      return true;
  }
  return false;
}

TEST(Mser, RegionsAreComponentsOfTheirLevelSets) {
  // Loose limits, so that most nodes of the component tree are reported;
  // random images of few levels, so that many components meet at a pixel;
  // some widths one below a power of two, the tightest rows of the framed
  // image.
  MserSettings loose;
  loose.delta = 1;
  loose.maxVariation = 1e9f;
  loose.minDiversity = 0;
  loose.minArea = 1;
  loose.maxAreaFraction = 1;
  std::mt19937 random(3);
  size_t checked = 0;
  // In a thread of its own, whose buffers are claimed for its first image
  // (of width 7), so that a write past them would be caught.
  std::thread fresh([&] {
    for (int image = 0; image < 40; image++) {
      const int width = image % 4 ? 5 + (int)(random() % 40) : (8 << image % 3) - 1;
      const int height = 5 + (int)(random() % 30);
      const int levels = 2 + (int)(random() % 12);
      std::vector<uint8_t> px((size_t)(width * height));
      for (uint8_t &v : px) v = (uint8_t)(random() % levels * (255 / levels));
      for (bool bright : {false, true})
        for (const MserRegion &r : findMser(px.data(), width, height, loose, bright)) {
          EXPECT_TRUE(isComponentOfItsLevelSet(px, width, height, r))
              << "image " << image << " level " << r.level << " area " << r.area;
          checked++;
        }
    }
  });
  fresh.join();
  EXPECT_GT(checked, 200u);
}

TEST(Mser, EmptyAndFlatImagesGiveNoRegion) {
  EXPECT_TRUE(findMser(nullptr, 0, 0, MserSettings(), false).empty());
  // Sizes whose pixel indices would overflow are refused, not read.
  const uint8_t pixel = 0;
  EXPECT_TRUE(findMser(&pixel, 70000, 70000, MserSettings(), false).empty());
  std::vector<uint8_t> flat(100 * 80, 77);
  EXPECT_TRUE(findMser(flat.data(), 100, 80, MserSettings(), false).empty());
  EXPECT_TRUE(findMser(flat.data(), 100, 80, MserSettings(), true).empty());
}

}  // namespace
