// Canny edges with hysteresis, and edge chains.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "detectors/canny.h"
#include "test_images.h"

using namespace testimg;

namespace {

const float kLow = 2, kHigh = 15;

// Derivative images with gradient v along x at the listed (row, column)
// pixels and none elsewhere: suppression along x keeps exactly those pixels
// whose v exceeds 1.
struct Pixel {
  int row, col;
  float v;
};

Image edgesOf(const std::vector<Pixel> &pixels, int side = 12) {
  Image gx = constant(side, side, 0), gy = constant(side, side, 0), out = constant(side, side, 0);
  for (const Pixel &p : pixels) gx->fel[p.row][p.col] = p.v;
  cannyEdgesGrad(gy.get(), gx.get(), out.get(), kLow, kHigh);
  return out;
}

std::vector<Segment *> segmentsOf(ImageContent *edges) {
  std::vector<Segment *> segments;
  detectEdgeSegments(edges, segments);
  return segments;
}

void release(std::vector<Segment *> &segments) {
  for (Segment *s : segments) delete s;
  segments.clear();
}

Segment *chain(const std::vector<std::pair<int, int>> &xy) {
  Segment *s = new Segment;
  for (const auto &p : xy) s->points.push_back(new ChainPoint(p.first, p.second, 0));
  return s;
}

}  // namespace

TEST(Canny, HysteresisBoundaries) {
  // The tested pixel is (4, 5); a strong pixel (20 > high) sits above it
  // (joined in the first pass) or below it (joined through its label).
  enum Neighbour { None, Above, Below };
  struct Case {
    float v;
    Neighbour strong;
    bool edge;
  } cases[] = {
      {1.5f, Above, false},  // below low
      {kLow, None, false},   // exactly low: never an edge
      {kLow, Above, false},
      {kLow, Below, false},
      {2.5f, None, false},   // weak and alone
      {2.5f, Above, true},
      {2.5f, Below, true},
      {kHigh, None, false},  // exactly high: not strong
      {kHigh, Above, true},
      {kHigh, Below, true},
      {15.5f, None, true},   // strong
  };
  for (const Case &c : cases) {
    std::vector<Pixel> pixels = {{4, 5, c.v}};
    if (c.strong == Above) pixels.push_back({3, 5, 20});
    if (c.strong == Below) pixels.push_back({5, 5, 20});
    Image out = edgesOf(pixels);
    EXPECT_FLOAT_EQ(out->fel[4][5], c.edge ? c.v : 0) << c.v << " neighbour " << c.strong;
    if (c.strong == Above) {
      EXPECT_FLOAT_EQ(out->fel[3][5], 20);
    } else if (c.strong == Below) {
      EXPECT_FLOAT_EQ(out->fel[5][5], 20);
    }
  }
}

TEST(Canny, WeakRunsAndLabels) {
  // A weak run with no strong pixel stays out.
  Image alone = edgesOf({{2, 5, 5}, {3, 5, 5}, {4, 5, 5}, {5, 5, 5}, {6, 5, 5}});
  for (int r = 2; r <= 6; r++) EXPECT_EQ(alone->fel[r][5], 0) << r;
  // The same run touching a strong pixel at its lower end: every pixel
  // carrying its label becomes an edge.
  Image joined = edgesOf({{2, 5, 5}, {3, 5, 5}, {4, 5, 5}, {5, 5, 5}, {6, 5, 5}, {7, 5, 20}});
  for (int r = 2; r <= 6; r++) EXPECT_EQ(joined->fel[r][5], 5) << r;
  // A V whose arms got two labels in the first pass: only the arm whose own
  // pixel touches the strong pixel is kept (labels are never merged).
  Image vee = edgesOf({{2, 3, 5}, {2, 7, 5}, {3, 4, 5}, {3, 6, 5}, {4, 5, 5}, {3, 8, 20}});
  EXPECT_EQ(vee->fel[2][7], 5);
  EXPECT_EQ(vee->fel[3][6], 5);
  EXPECT_EQ(vee->fel[2][3], 0);
  EXPECT_EQ(vee->fel[3][4], 0);
  EXPECT_EQ(vee->fel[4][5], 0);
}

TEST(Canny, SuppressionTiesAndFlatAreas) {
  // Two equal neighbours along the gradient: the pixel ahead (column + 1)
  // may tie, the one behind may not.
  Image tieAhead = edgesOf({{4, 5, 20}, {4, 6, 20}});
  EXPECT_EQ(tieAhead->fel[4][5], 20);
  EXPECT_EQ(tieAhead->fel[4][6], 0);
  // The derivative images are zeroed where the magnitude is below 1.
  Image gx = constant(12, 12, 0.5f), gy = constant(12, 12, 0.5f), out = constant(12, 12, 0);
  cannyEdgesGrad(gy.get(), gx.get(), out.get(), kLow, kHigh);
  EXPECT_EQ(gx->fel[6][6], 0);
  EXPECT_EQ(gy->fel[6][6], 0);
  for (uint i = 0; i < out->size(); i++) EXPECT_EQ(out->fel[0][i], 0);
}

TEST(Canny, ConstantImageAndTinyImages) {
  // cannyEdges inverts the inner area: no edge anywhere gives 255 inside,
  // and the outermost rows and columns keep their 0.
  Image flat = constant(8, 10, 40), out = constant(8, 10, 0);
  cannyEdges(flat.get(), out.get(), 1.5f, 1, 10);
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 10; c++) {
      const bool border = r == 0 || c == 0 || r == 7 || c == 9;
      EXPECT_EQ(out->fel[r][c], border ? 0 : 255) << r << "," << c;
    }
  // Three rows: the suppression loop is empty; the inner area is still 255.
  Image thin = constant(3, 10, 40), thinOut = constant(3, 10, 0);
  cannyEdges(thin.get(), thinOut.get(), 1.5f, 1, 10);
  EXPECT_EQ(thinOut->fel[1][4], 255);
  // The gradient forms give every positive output pixel its magnitude, here
  // the least one, 1.
  cannyEdgesGrad(thin.get(), thinOut.get(), 1, 1, 10);
  EXPECT_EQ(thinOut->fel[1][4], 1);
  EXPECT_EQ(thinOut->fel[0][4], 0);
  // Images of different sizes are left alone.
  Image other = constant(3, 3, 0);
  cannyEdgesGrad(thin.get(), other.get(), 1, 1, 10);
  EXPECT_EQ(other->fel[1][1], 0);
}

TEST(Canny, DiscEdgesLieOnTheRim) {
  const double cx = 32.3, cy = 31.6, R = 14;
  Image image = disc(64, 64, cx, cy, R, 200, 40);
  struct Case {
    int variant;  // 0 cannyEdges (edges 0), 1 image form, 2 derivative form
  } cases[] = {{0}, {1}, {2}};
  for (const Case &c : cases) {
    Image out = constant(64, 64, 0);
    if (c.variant == 0) {
      cannyEdges(image.get(), out.get(), 1.0f, 1, 10);
    } else if (c.variant == 1) {
      cannyEdgesGrad(image.get(), out.get(), 1.0f, 2, 15);
    } else {
      // Central differences as the given derivative images.
      Image gx = constant(64, 64, 0), gy = constant(64, 64, 0);
      for (int r = 1; r < 63; r++)
        for (int col = 1; col < 63; col++) {
          gx->fel[r][col] = 0.5f * (image->fel[r][col + 1] - image->fel[r][col - 1]);
          gy->fel[r][col] = 0.5f * (image->fel[r + 1][col] - image->fel[r - 1][col]);
        }
      cannyEdgesGrad(gy.get(), gx.get(), out.get(), 2, 15);
    }
    int edges = 0;
    for (int r = 1; r < 63; r++)
      for (int col = 1; col < 63; col++) {
        const bool edge = c.variant == 0 ? out->fel[r][col] == 0 : out->fel[r][col] > 0;
        if (!edge) continue;
        edges++;
        EXPECT_NEAR(std::hypot(col - cx, r - cy), R, 1.5) << "variant " << c.variant;
      }
    // About one edge pixel per unit of rim length.
    EXPECT_GT(edges, 0.8 * 2 * M_PI * R) << "variant " << c.variant;
    EXPECT_LT(edges, 1.6 * 2 * M_PI * R) << "variant " << c.variant;
  }
}

TEST(Canny, MagnitudeFactorBelowOneKeepsSamplesInside) {
  // With the factor 0.3 a gradient step is up to 3 pixels long; the
  // suppression samples stay within the image (checked under the sanitizers).
  Image image = disc(20, 20, 18.5, 10, 9, 250, 0);
  Image out = constant(20, 20, 0);
  cannyEdgesGrad(image.get(), out.get(), 0.3f, 1, 5);
  Image scaled = constant(20, 20, 0);
  cannyEdges(image.get(), scaled.get(), 0.4f, 1, 5);
  int edges = 0;
  for (uint i = 0; i < out->size(); i++) edges += out->fel[0][i] > 0;
  EXPECT_GT(edges, 0);
}

TEST(Canny, Bilin) {
  Image img = constant(4, 4, 0);
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) img->fel[r][c] = (float)(10 * r + c);
  EXPECT_FLOAT_EQ(bilin(img.get(), 1.25f, 2.5f), 26.25f);
  EXPECT_FLOAT_EQ(bilin(img.get(), 2, 1), 12);
}

TEST(EdgeChains, StraightLinesOfThirtyOneAndThirtyPixels) {
  struct Case {
    int length;
    size_t segments;
  } cases[] = {{31, 1}, {30, 0}, {45, 1}};
  for (const Case &c : cases) {
    Image edges = constant(20, 60, 0);
    for (int x = 5; x < 5 + c.length; x++) edges->fel[10][x] = 255;
    std::vector<Segment *> segments = segmentsOf(edges.get());
    ASSERT_EQ(segments.size(), c.segments) << c.length;
    EXPECT_EQ(edges->fel[10][5], 255);  // the input is not changed
    if (c.segments == 1) {
      const std::vector<ChainPoint *> &p = segments[0]->points;
      ASSERT_EQ(p.size(), (size_t)c.length);
      for (int i = 0; i < c.length; i++) {
        EXPECT_EQ(p[i]->x, 5 + i);
        EXPECT_EQ(p[i]->y, 10);
        EXPECT_EQ(p[i]->angle, 0);
        EXPECT_EQ(p[i]->variation, 0);
      }
    }
    release(segments);
  }
}

TEST(EdgeChains, TracingGrowsBothWaysFromTheFirstPixelMet) {
  // A roof: the scan meets the apex first, the forward trace takes the right
  // arm, the backward trace the left one, put in front.
  Image edges = constant(40, 60, 0);
  for (int i = 0; i <= 20; i++) {
    edges->fel[5 + i][30 + i] = 255;
    edges->fel[5 + i][30 - i] = 255;
  }
  std::vector<Segment *> segments = segmentsOf(edges.get());
  ASSERT_EQ(segments.size(), 1u);
  const std::vector<ChainPoint *> &p = segments[0]->points;
  ASSERT_EQ(p.size(), 41u);
  EXPECT_EQ(p.front()->x, 10);
  EXPECT_EQ(p.front()->y, 25);
  // Kept chains are smoothed: the apex row becomes rint((7+6+5+6+7)/5) = 6.
  EXPECT_EQ(p[20]->x, 30);
  EXPECT_EQ(p[20]->y, 6);
  EXPECT_EQ(p.back()->x, 50);
  EXPECT_EQ(p.back()->y, 25);
  // The chord angles: down-right pi/4 forward, down-left 3 pi/4 backward.
  EXPECT_FLOAT_EQ(p[30]->angle, (float)std::atan2(1.0, 1.0));
  EXPECT_FLOAT_EQ(p[10]->angle, (float)std::atan2(1.0, -1.0));
  // The corner shows as variation around the apex.
  EXPECT_GT(p[20]->variation, 1.0f);
  EXPECT_EQ(p[5]->variation, 0);
  release(segments);
}

TEST(EdgeChains, TracesStopAtTheFirstRowAndColumn) {
  // A line along row 0 is met by the scan, but no point of it is ever added.
  Image edges = constant(20, 60, 0);
  for (int x = 0; x < 50; x++) edges->fel[0][x] = 255;
  std::vector<Segment *> segments = segmentsOf(edges.get());
  EXPECT_TRUE(segments.empty());
  // A line reaching column 0 from inside ends before it.
  Image reaching = constant(20, 60, 0);
  for (int x = 0; x < 40; x++) reaching->fel[10][x] = 255;
  segments = segmentsOf(reaching.get());
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0]->points.size(), 40u);  // the start (0, 10) itself is kept
  for (size_t i = 1; i < segments[0]->points.size(); i++) EXPECT_GT(segments[0]->points[i]->x, 0);
  release(segments);
}

TEST(EdgeChains, CheckVariationDividesByAllPoints) {
  Segment *s = chain({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}});
  const float angles[] = {0, 0, 3, 0, 3, 3, -3, 0};
  for (size_t i = 0; i < s->points.size(); i++) s->points[i]->angle = angles[i];
  const float mean = checkVariation(s);
  // Point 2: |0 - 3| = 3; point 3: |0 - 3| = 3; point 4: |3 - (-3)| = 6 > pi,
  // folded to 6.2831853072 - 6; point 5: |0 - 0| = 0.
  const float folded = (float)(6.2831853072 - 6);
  EXPECT_FLOAT_EQ(s->points[2]->variation, 3);
  EXPECT_FLOAT_EQ(s->points[3]->variation, 3);
  EXPECT_FLOAT_EQ(s->points[4]->variation, folded);
  EXPECT_FLOAT_EQ(s->points[5]->variation, 0);
  EXPECT_EQ(s->points[1]->variation, 0);
  EXPECT_FLOAT_EQ(mean, (3 + 3 + folded + 0) / 8);
  delete s;
}

TEST(EdgeChains, SmoothSegmentUsesAlreadySmoothedPoints) {
  Segment *s = chain({{0, 0}, {0, 0}, {10, 5}, {0, 0}, {0, 0}, {0, 0}, {0, 0}});
  s->points[2]->variation = 1;
  smoothSegment(s);
  // Point 2: rint(0.2 * 10) = 2; point 3 sees the new 2: rint(0.4) = 0;
  // point 4: 0. Rows: rint(1.0) = 1, then rint(0.2) = 0.
  EXPECT_EQ(s->points[2]->x, 2);
  EXPECT_EQ(s->points[2]->y, 1);
  EXPECT_EQ(s->points[3]->x, 0);
  EXPECT_FLOAT_EQ(s->points[2]->variation, 0.2f);
  EXPECT_FLOAT_EQ(s->points[3]->variation, 0.2f * 0.2f);
  EXPECT_EQ(s->points[0]->x, 0);  // the two ends at either side are kept
  delete s;
}

TEST(EdgeChains, DrawSegmentsNeverMarksTheFirstRowOrColumn) {
  std::vector<Segment *> segments = {chain({{0, 3}, {2, 0}, {4, 4}, {5, 5}, {9, 5}})};
  Image image = constant(6, 9, 0);
  const std::string name = std::string(TEST_BINARY_DIR) + "/dog_segments.pgm";
  drawSegments(image.get(), segments, name.c_str());
  EXPECT_EQ(image->fel[3][0], 0);
  EXPECT_EQ(image->fel[0][2], 0);
  EXPECT_EQ(image->fel[4][4], 255);
  EXPECT_EQ(image->fel[5][5], 255);
  ImageContent written(name.c_str());
  EXPECT_EQ(written.x(), 9u);
  EXPECT_EQ(written.y(), 6u);
  std::remove(name.c_str());
  release(segments);
}
