// Edge-based feature detector, its scale profiles and thinning, and the
// corner picker on edge chains.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "detectors/edgeFeatures.h"
#include "test_images.h"

using namespace testimg;

namespace {

// Level lists for edge_points: four 40 x 40 levels whose difference images
// are the given constants, with the listed edge pixels (row, column,
// strength) on level 1.
struct Levels {
  std::vector<ImageContent *> edges, differences;
  std::vector<float> scales;

  Levels(const std::vector<float> &differenceValues, std::vector<float> levelScales,
         const std::vector<std::vector<float>> &edgePixels)
      : scales(std::move(levelScales)) {
    for (float v : differenceValues) {
      edges.push_back(new ImageContent(40u, 40u, "float", 0.0f));
      differences.push_back(new ImageContent(40u, 40u, "float", v));
    }
    for (const std::vector<float> &p : edgePixels) edges[1]->fel[(int)p[0]][(int)p[1]] = p[2];
  }
  ~Levels() {
    for (ImageContent *e : edges) delete e;
    for (ImageContent *d : differences) delete d;
  }
  std::string run(FeatureList &points) {
    return captureStdout([&] { edge_points(edges, differences, scales, points); });
  }
};

Segment *straightChain(int n) {
  Segment *s = new Segment;
  for (int i = 0; i < n; i++) s->points.push_back(new ChainPoint(i, 7, 0));
  return s;
}

std::vector<float> xs(const FeatureList &points) {
  std::vector<float> out;
  for (const CornerDescriptor *p : points) out.push_back(p->x);
  return out;
}

}  // namespace

TEST(EdgeFeatures, NineLevelsOfA100By100Image) {
  Image image = constant(100, 100, 50);
  FeatureList points;
  const std::string printed = captureStdout([&] { edgeFeatureDetector(image.get(), points); });
  const char *lines[] = {" sc 1 size 100",          " sc 1.4 size 71.4286",
                         " sc 1.96 size 51.0204",    " sc 2.744 size 36.4432",
                         " sc 3.8416 size 26.0308",  " sc 5.37824 size 18.5934",
                         " sc 7.52954 size 13.281",  " sc 10.5413 size 9.48645",
                         " sc 14.7579 size 6.77604", " all points nb 0"};
  std::istringstream in(printed);
  std::string line;
  for (const char *expected : lines) {
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, expected);
  }
  EXPECT_TRUE(points.empty());  // a constant image has no edges
}

TEST(EdgeFeatures, TooSmallImages) {
  struct Case {
    int side;
    size_t levels;
  } cases[] = {{5, 0}, {6, 1}, {8, 2}, {10, 3}};
  for (const Case &c : cases) {
    Image image = disc(c.side, c.side, c.side / 2.0, c.side / 2.0, c.side / 4.0, 200, 0);
    FeatureList points;
    const std::string printed = captureStdout([&] { edgeFeatureDetector(image.get(), points); });
    size_t levels = 0;
    for (size_t at = printed.find(" sc "); at != std::string::npos; at = printed.find(" sc ", at + 1))
      levels++;
    EXPECT_EQ(levels, c.levels) << c.side;
    EXPECT_NE(printed.find(" all points nb 0\n"), std::string::npos) << c.side;
    EXPECT_TRUE(points.empty());
  }
}

TEST(EdgeFeatures, DiscGivesPointsOnItsRim) {
  const double cx = 50.3, cy = 49.6, R = 20;
  Image image = disc(100, 100, cx, cy, R, 200, 40);
  FeatureList points;
  captureStdout([&] { edgeFeatureDetector(image.get(), points); });
  ASSERT_GT(points.size(), 40u);
  int maxima = 0, minima = 0;
  for (const CornerDescriptor *p : points) {
    // Level positions are multiplied by the level's scale: the error grows
    // with it, but stays within one scale of the rim.
    EXPECT_NEAR(std::hypot(p->x - cx, p->y - cy), R, p->cornerScale)
        << p->x << "," << p->y << " scale " << p->cornerScale;
    EXPECT_EQ(p->point_type, 0);
    EXPECT_EQ(p->angle, 1000.0f);
    EXPECT_GT(p->cornerness, 3.0f);
    EXPECT_GE(p->cornerScale, 1.4f * 0.999f);
    maxima += p->extremum_type == 1;
    minima += p->extremum_type == -1;
  }
  EXPECT_EQ(maxima + minima, (int)points.size());
  EXPECT_GT(maxima, 0);
  EXPECT_GT(minima, 0);
  clear(points);
}

TEST(EdgeFeatures, ProfileExtremaChooseTheLevel) {
  struct Case {
    std::vector<float> differences;
    std::vector<int> levels;  // the extremum type times the level, in output order
  } cases[] = {
      {{0, 5, 0, 0}, {1}},       // a maximum at level 1
      {{0, 0, -5, 0}, {-2}},     // a minimum at level 2
      {{0, 5, -5, 0}, {1, -2}},  // both: two records
      {{0, 3, 0, 0}, {}},        // 3 is not above 3
      {{0, 1, 2, 4}, {}},        // a rising profile has no extremum
  };
  for (const Case &c : cases) {
    Levels levels(c.differences, {1, 1.4f, 2.5f, 5}, {{10, 10, 9}, {10, 20, 3}});
    FeatureList points;
    levels.run(points);
    ASSERT_EQ(points.size(), c.levels.size());
    for (size_t i = 0; i < points.size(); i++) {
      const int level = std::abs(c.levels[i]);
      EXPECT_EQ(points[i]->extremum_type, c.levels[i] > 0 ? 1 : -1);
      EXPECT_FLOAT_EQ(points[i]->cornerScale, levels.scales[level]);
      // The position is the level-1 pixel times level 1's scale.
      EXPECT_FLOAT_EQ(points[i]->x, 10 * 1.4f);
      EXPECT_FLOAT_EQ(points[i]->y, 10 * 1.4f);
      EXPECT_FLOAT_EQ(points[i]->cornerness, 9);
    }
    clear(points);
  }
}

TEST(EdgeFeatures, ThinningKeepsTheStrongerOfTwoClosePoints) {
  // Extrema at level 2 of scale 8: r = 4. Pixels of level 1 (scale 1) two
  // columns apart are closer than r in both coordinates.
  struct Case {
    float first, second;
    int secondColumn;
    std::vector<float> kept;  // cornerness of the survivors, in order
  } cases[] = {
      {5, 7, 12, {7}},     // the later one is stronger
      {7, 5, 12, {7}},     // the earlier one is stronger
      {6, 6, 12, {6}},     // a tie keeps the later one
      {5, 7, 20, {5, 7}},  // far apart: both stay
  };
  for (const Case &c : cases) {
    Levels levels({0, 0, 5, 0}, {1, 1, 8, 16},
                  {{10, 10, c.first}, {10, (float)c.secondColumn, c.second}});
    FeatureList points;
    const std::string printed = levels.run(points);
    ASSERT_EQ(points.size(), c.kept.size()) << c.first << " " << c.second;
    for (size_t i = 0; i < points.size(); i++) EXPECT_EQ(points[i]->cornerness, c.kept[i]);
    if (c.first == 6) {
      EXPECT_EQ(points[0]->x, 12);
    }
    EXPECT_NE(printed.find(" all points nb 2\n"), std::string::npos);
    EXPECT_NE(printed.find(" all points nb " + std::to_string(c.kept.size()) + "\n"),
              std::string::npos);
    clear(points);
  }
  // Below scale 2 the radius is 0: nothing is thinned.
  Levels small({0, 5, 0, 0}, {1, 1.96f, 8, 16}, {{10, 10, 5}, {10, 11, 7}});
  FeatureList points;
  small.run(points);
  EXPECT_EQ(points.size(), 2u);
  clear(points);
}

TEST(EdgeFeatures, SmallHelpers) {
  Image img = constant(4, 4, 0);
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) img->fel[r][c] = (float)(10 * r + c);
  EXPECT_FLOAT_EQ(getLap(img.get(), 1.5f, 2.25f), 24);
  EXPECT_EQ(getLap(img.get(), 3, 1), 0);      // x = columns - 1
  EXPECT_EQ(getLap(img.get(), 1, 3), 0);      // y = rows - 1
  EXPECT_EQ(getLap(img.get(), -0.5f, 1), 0);  // before the image
  EXPECT_FLOAT_EQ(getLap(img.get(), 2.99f, 0), 2.99f);

  Image other = constant(4, 4, 1), out = constant(4, 4, 0);
  dog(img.get(), other.get(), out.get());
  EXPECT_EQ(out->fel[2][3], 22);

  struct Case {
    float type;
    int extremum;
  } cases[] = {{1.0f, 1}, {-1.0f, -1}, {0.5f, -1}, {2.0f, -1}, {0.0f, -1}};
  FeatureList points;
  for (const Case &c : cases) newCorner(points, 3, 4, 5, 6, c.type);
  for (size_t i = 0; i < points.size(); i++) {
    EXPECT_EQ(points[i]->extremum_type, cases[i].extremum) << cases[i].type;
    EXPECT_EQ(points[i]->point_type, 0);
    EXPECT_EQ(points[i]->angle, 1000.0f);
    EXPECT_EQ(points[i]->cornerness, 5);
    EXPECT_EQ(points[i]->cornerScale, 6);
  }
  clear(points);
}

TEST(EdgeFeatures, DisplayCirc) {
  Image image = constant(20, 20, 0);
  CornerDescriptor r(10, 10, 1, 3);
  displayCirc(image.get(), &r, 9);
  for (int i = -2; i <= 2; i++) {
    EXPECT_EQ(image->fel[10 + i][10], 9);
    EXPECT_EQ(image->fel[10][10 + i], 9);
  }
  EXPECT_EQ(image->fel[13][10], 9);
  EXPECT_EQ(image->fel[10][7], 9);
  EXPECT_EQ(image->fel[12][12], 9);  // i = 2: d = rint(sqrt(5)) = 2
  EXPECT_EQ(image->fel[0][0], 0);
  // Near the border every pixel needs all its mirrors inside.
  Image edge = constant(20, 20, 0);
  CornerDescriptor near(2, 10, 1, 3);
  displayCirc(edge.get(), &near, 9);
  EXPECT_EQ(edge->fel[10][4], 9);  // the cross
  EXPECT_EQ(edge->fel[12][4], 0);  // i = 2, d = 2: X - d = 0 is not inside
  EXPECT_EQ(edge->fel[7][2], 0);   // i = -3: X + i is outside
  EXPECT_EQ(edge->fel[13][2], 9);  // i = 3, d = 0: all mirrors inside
  EXPECT_EQ(edge->fel[10][5], 9);
  // A far-off record draws nothing; an absurd scale draws only the cross.
  Image blank = constant(20, 20, 0);
  CornerDescriptor far(1e20f, 5, 1, 3), huge(10, 10, 1, 1e30f);
  displayCirc(blank.get(), &far, 7);
  displayCirc(blank.get(), &huge, 7);
  int marked = 0;
  for (uint i = 0; i < blank->size(); i++) marked += blank->fel[0][i] == 7;
  EXPECT_EQ(marked, 9);
}

TEST(EdgeCorners, FiftyPointSmoothChain) {
  std::vector<Segment *> segments = {straightChain(50)};
  FeatureList points;
  detectPointsOnEdges(segments, points);
  EXPECT_EQ(xs(points), (std::vector<float>{25, 49, 0, 37, 24}));
  for (const CornerDescriptor *p : points) {
    EXPECT_EQ(p->y, 7);
    EXPECT_EQ(p->cornerness, 100);
    EXPECT_EQ(p->cornerScale, 10);
  }
  clear(points);
  delete segments[0];
}

TEST(EdgeCorners, HighVariationPointsOnePerStretch) {
  struct Case {
    std::vector<std::pair<int, float>> variations;  // index, variation
    std::vector<float> expected;
  } cases[] = {
      // 10 and 15 are close: the larger variation (15) stays; 40 is far.
      {{{10, 2}, {15, 3}, {40, 2}}, {15, 40, 30, 59, 0, 27, 35, 44, 29}},
      // Equal variation: the later one is dropped.
      {{{10, 2}, {15, 2}}, {10, 30, 59, 0, 44, 29}},
      // Exactly 14 apart is still close; 15 apart is not. 1.0 is no
      // candidate. A gap of exactly 20 gets no midpoint.
      {{{10, 5}, {24, 2}, {40, 1}}, {10, 30, 59, 0, 44, 29}},
      {{{10, 5}, {25, 2}}, {10, 25, 30, 59, 0, 44, 29}},
      {{{5, 5}}, {5, 30, 59, 0, 17, 44, 29}},
  };
  for (const Case &c : cases) {
    Segment *s = straightChain(60);
    for (const auto &v : c.variations) s->points[(size_t)v.first]->variation = v.second;
    std::vector<Segment *> segments = {s};
    FeatureList points;
    detectPointsOnEdges(segments, points);
    EXPECT_EQ(xs(points), c.expected);
    clear(points);
    delete s;
  }
  // Chains of 10 points or fewer are skipped.
  std::vector<Segment *> shortOnes = {straightChain(10), straightChain(11)};
  FeatureList points;
  detectPointsOnEdges(shortOnes, points);
  EXPECT_EQ(xs(points), (std::vector<float>{5, 10, 0, 5}));
  clear(points);
  for (Segment *s : shortOnes) delete s;
}
