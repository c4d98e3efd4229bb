// The dense grid, Harris points at fixed scales and the edge-keeping DoG.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "detectors/denseGrid.h"
#include "detectors/dog.h"
#include "detectors/fixedScaleHarris.h"
#include "tests/support/synthetic.h"

namespace {

// For each case and scale, the points must form a lattice with step spacing × scale and lie at
// least one scale inside every border. For example, width 200, scale 4 and spacing 3 give a step
// of 12 and floor((199 - 8) / 12) + 1 = 16 columns.
TEST(DenseGrid, HasTheAskedSpacingAtEveryScale) {
  const struct {
    int width, height;
    std::vector<float> scales;
    float spacing;
  } cases[] = {{200, 100, {4, 8}, 3}, {321, 257, {2.5f, 10}, 1.5f}, {64, 48, {5}, 2}};
  for (const auto &c : cases) {
    DenseGridSettings s;
    s.scales = c.scales;
    s.spacing = c.spacing;
    FeatureList list;
    denseGrid(c.width, c.height, s, list);
    // Grouping relies on cornerScale being exactly equal to a requested scale. The size check
    // fails if a scale is missing or an extra one appears.
    std::map<float, std::vector<const CornerDescriptor *>> byScale;
    for (const CornerDescriptor *r : list) byScale[r->cornerScale].push_back(r);
    ASSERT_EQ(byScale.size(), c.scales.size());
    for (float scale : c.scales) {
      SCOPED_TRACE(scale);
      const float step = c.spacing * scale;
      const std::vector<const CornerDescriptor *> &g = byScale[scale];
      // Columns and rows of the grid.
      std::vector<float> xs, ys;
      for (const CornerDescriptor *r : g) {
        // Columns are taken from the row of the first point and rows from its column. A complete
        // lattice then has exactly xs × ys points, which the count check below relies on.
        if (r->y == g[0]->y) xs.push_back(r->x);
        if (r->x == g[0]->x) ys.push_back(r->y);
        EXPECT_GE(r->x, scale);
        EXPECT_GE(r->y, scale);
        EXPECT_LE(r->x, c.width - 1 - scale);
        EXPECT_LE(r->y, c.height - 1 - scale);
        EXPECT_EQ(r->angle, 1000);
      }
      EXPECT_EQ(g.size(), xs.size() * ys.size());
      for (size_t i = 1; i < xs.size(); i++) EXPECT_NEAR(xs[i] - xs[i - 1], step, 1e-3);
      for (size_t i = 1; i < ys.size(); i++) EXPECT_NEAR(ys[i] - ys[i - 1], step, 1e-3);
      // As many as fit, and centred.
      EXPECT_EQ(xs.size(), (size_t)std::floor((c.width - 1 - 2 * scale) / step) + 1);
      // The margin before the first column must equal the margin after the last, measured from
      // width - 1.
      EXPECT_NEAR(xs.front(), c.width - 1 - xs.back(), 1e-3);
      EXPECT_NEAR(ys.front(), c.height - 1 - ys.back(), 1e-3);
    }
    synthetic::clear(list);
  }
}

TEST(FixedScaleHarris, FindsTheCornersOfASquareAtEachScale) {
  synthetic::Image image = synthetic::constant(120, 120, 30);
  synthetic::fillRect(image.get(), 40, 40, 80, 80, 220);
  FeatureList list;
  // The default settings are used both for detection and for the scales checked below.
  fixedScaleHarris(image.get(), list);
  const FixedScaleHarrisSettings s;
  for (float scale : s.scales) {
    SCOPED_TRACE(scale);
    // One point per corner and nothing else; the response peaks move inside
    // the square as the scale grows.
    int corners = 0, points = 0;
    for (const CornerDescriptor *r : list) {
      if (r->cornerScale != scale) continue;
      points++;
      EXPECT_EQ(r->angle, 1000);
      // The square's corners are taken to lie between pixels, at 39.5 and 79.5. A point counts if
      // it lies within 1.5 × scale of one of them.
      for (float cx : {39.5f, 79.5f})
        for (float cy : {39.5f, 79.5f})
          if (std::hypot(r->x - cx, r->y - cy) <= 1.5f * scale) corners++;
    }
    EXPECT_EQ(corners, 4);
    EXPECT_EQ(points, 4);
  }
  synthetic::clear(list);
}

TEST(DogKeepingEdges, KeepsEveryDogPointAndMoreAlongEdges) {
  synthetic::Image photo = synthetic::loadGrey("HappyFish.png");
  ASSERT_TRUE(photo);
  FeatureList plain, edges;
  // Both detectors print to stdout. The capture keeps that output out of the test log, and the
  // captured text is discarded.
  testing::internal::CaptureStdout();
  dog(photo.get(), plain);
  dogKeepingEdges(photo.get(), edges);
  testing::internal::GetCapturedStdout();
  ASSERT_GT(plain.size(), 10u);
  EXPECT_GT(edges.size(), plain.size());
  size_t kept = 0;
  for (const CornerDescriptor *p : plain)
    for (const CornerDescriptor *e : edges)
      if (e->x == p->x && e->y == p->y && e->cornerScale == p->cornerScale) {
        kept++;
        break;
      }
  EXPECT_EQ(kept, plain.size());
  synthetic::clear(plain);
  synthetic::clear(edges);
}

}  // namespace
