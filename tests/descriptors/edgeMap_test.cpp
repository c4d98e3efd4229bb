#include "descriptors/edgeMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gauss_iir/recursive_gauss.h"
#include "tests/support/synthetic.h"

namespace {

const int kRows = 12, kCols = 14;

// Runs the edge map on a horizontal-gradient field whose magnitude is given
// per pixel: gx = magnitude, gy = 0 (the gradient points along +x).
std::unique_ptr<ImageContent> edgesOfXGradient(const std::function<float(int, int)> &magnitude,
                                               float low, float high, int rows = kRows,
                                               int cols = kCols) {
  auto gx = synthetic::fromFunction(rows, cols, [&](int c, int r) { return magnitude(r, c); });
  auto gy = synthetic::constant(rows, cols, 0);
  auto mag = synthetic::fromFunction(rows, cols, [&](int c, int r) { return magnitude(r, c); });
  auto out = synthetic::constant(rows, cols, 0);
  edgeMap(gx.get(), gy.get(), mag.get(), out.get(), low, high);
  return out;
}

int countNonZero(ImageContent *image) {
  int n = 0;
  for (uint k = 0; k < image->size(); ++k) n += image->fel[0][k] != 0;
  return n;
}

TEST(EdgeMap, ConstantImageGivesNoEdge) {
  auto image = synthetic::constant(kRows, kCols, 80);
  auto out = synthetic::constant(kRows, kCols, 0);
  edgeMapDiff(image.get(), out.get(), 5, 15);
  EXPECT_EQ(countNonZero(out.get()), 0);
  edgeMapGauss(image.get(), out.get(), 1.5f, 5, 15);
  EXPECT_EQ(countNonZero(out.get()), 0);
}

TEST(EdgeMap, StrongRidgeKeepsItsMagnitudeInsideTheVisitedRows) {
  // A vertical ridge at column 6: magnitude 50 there, 10 beside it.
  auto out = edgesOfXGradient([](int, int c) { return c == 6 ? 50.0f : 10.0f; }, 15, 30);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      // Rows 1..h-3 are visited; row 0 and the last two rows never hold edges.
      const bool edge = c == 6 && r >= 1 && r <= kRows - 3;
      EXPECT_EQ(out->fel[r][c], edge ? 50.0f : 0.0f) << "row " << r << " col " << c;
    }
  }
}

TEST(EdgeMap, PlateauAlongTheGradientGivesNoEdge) {
  // Two equal columns side by side: neither is strictly above its neighbour
  // along the gradient direction.
  auto out = edgesOfXGradient([](int, int c) { return (c == 6 || c == 7) ? 50.0f : 10.0f; }, 15,
                              30);
  EXPECT_EQ(countNonZero(out.get()), 0);
}

TEST(EdgeMap, ExactThresholdsAreNotPassed) {
  struct Case {
    const char *what;
    float ridge, low, high;
    int expectedEdges;
  };
  const std::vector<Case> cases = {
      {"exactly high is weak, alone it is dropped", 30, 15, 30, 0},
      {"just above high is strong", 30.001f, 15, 30, kRows - 3},
      {"exactly low is ignored", 15, 15, 30, 0},
      {"below low is ignored", 14.9f, 15, 30, 0},
  };
  for (const Case &k : cases) {
    auto out = edgesOfXGradient([&](int, int c) { return c == 6 ? k.ridge : 1.0f; }, k.low,
                                k.high);
    EXPECT_EQ(countNonZero(out.get()), k.expectedEdges) << k.what;
  }
}

TEST(EdgeMap, PixelAtExactlyLowIsNotJoinedToAStrongNeighbour) {
  // Column 6: strong in row 3, exactly low in row 4, weak above low in row 5.
  auto out = edgesOfXGradient(
      [](int r, int c) {
        if (c != 6) return 1.0f;
        if (r == 3) return 40.0f;
        if (r == 4) return 15.0f;
        if (r == 5) return 20.0f;
        return 1.0f;
      },
      15, 30);
  EXPECT_EQ(out->fel[3][6], 40.0f);
  EXPECT_EQ(out->fel[4][6], 0.0f);  // exactly low: neither marked nor labelled
  EXPECT_EQ(out->fel[5][6], 0.0f);  // its only link to the strong pixel was row 4
  EXPECT_EQ(countNonZero(out.get()), 1);
}

TEST(EdgeMap, WeakRunTouchingAStrongPixelBecomesEdgeWholly) {
  // Column 6: a weak run in rows 1..6 whose lowest pixel touches a strong
  // pixel in row 7. The run got one label while scanning down; the label is
  // accepted, so every pixel of the run is an edge.
  auto out = edgesOfXGradient(
      [](int r, int c) {
        if (c != 6) return 1.0f;
        if (r >= 1 && r <= 6) return 20.0f;
        if (r == 7) return 40.0f;
        return 1.0f;
      },
      15, 30);
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(out->fel[r][6], 20.0f) << "row " << r;
  EXPECT_EQ(out->fel[7][6], 40.0f);
  EXPECT_EQ(countNonZero(out.get()), 7);
}

TEST(EdgeMap, WeakRunWithoutStrongNeighbourIsDropped) {
  auto out = edgesOfXGradient([](int r, int c) { return c == 3 && r >= 1 && r <= 8 ? 20.0f : 1.0f; },
                              15, 30);
  EXPECT_EQ(countNonZero(out.get()), 0);
}

TEST(EdgeMap, LabelsAreNeverMergedSoAJoinedRunIsKeptInPartOnly) {
  // Two weak vertical runs (gradient along x) in columns 3 and 6, rows 1..4,
  // joined by a weak horizontal run (gradient along y) in row 5, columns
  // 3..6; a strong pixel at (6, 7) touches only the right-hand end. The
  // left run and the left half of the join carry label 1, the rest label 2:
  // only label 2 becomes edge.
  const int rows = kRows, cols = kCols;
  auto magnitude = [](int r, int c) {
    if ((c == 3 || c == 6) && r >= 1 && r <= 4) return 20.0f;
    if (r == 5 && c >= 3 && c <= 6) return 25.0f;
    if (r == 6 && c == 7) return 40.0f;
    return 1.0f;
  };
  auto alongY = [](int r, int c) { return (r == 5 && c >= 3 && c <= 6) || (r == 6 && c == 7); };
  auto gx = synthetic::fromFunction(
      rows, cols, [&](int c, int r) { return alongY(r, c) ? 0.0f : magnitude(r, c); });
  auto gy = synthetic::fromFunction(
      rows, cols, [&](int c, int r) { return alongY(r, c) ? magnitude(r, c) : 0.0f; });
  auto mag = synthetic::fromFunction(rows, cols, [&](int c, int r) { return magnitude(r, c); });
  auto out = synthetic::constant(rows, cols, 0);
  edgeMap(gx.get(), gy.get(), mag.get(), out.get(), 15, 30);
  for (int r = 1; r <= 4; ++r) {
    EXPECT_EQ(out->fel[r][3], 0.0f) << "left run, row " << r;
    EXPECT_EQ(out->fel[r][6], 20.0f) << "right run, row " << r;
  }
  EXPECT_EQ(out->fel[5][3], 0.0f);
  EXPECT_EQ(out->fel[5][4], 0.0f);
  EXPECT_EQ(out->fel[5][5], 25.0f);
  EXPECT_EQ(out->fel[5][6], 25.0f);
  EXPECT_EQ(out->fel[6][7], 40.0f);
  EXPECT_EQ(countNonZero(out.get()), 7);
}

TEST(EdgeMap, DifferenceFrontEndFindsASteppedEdge) {
  // Columns 0..8 hold 0, column 9 holds 40, columns 10.. hold 100: the
  // central difference peaks (100) at column 9 alone.
  auto image = synthetic::fromFunction(
      kRows, kCols, [](int c, int) { return c <= 8 ? 0.0f : (c == 9 ? 40.0f : 100.0f); });
  auto out = synthetic::constant(kRows, kCols, 0);
  edgeMapDiff(image.get(), out.get(), 5, 15);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c)
      EXPECT_EQ(out->fel[r][c], (c == 9 && r >= 1 && r <= kRows - 3) ? 100.0f : 0.0f)
          << "row " << r << " col " << c;
}

TEST(EdgeMap, GaussianFrontEndFindsTheStepAndGradFrontEndAgrees) {
  const int rows = 30, cols = 30;
  auto image =
      synthetic::fromFunction(rows, cols, [](int c, int) { return c < 15 ? 0.0f : 200.0f; });
  auto out = synthetic::constant(rows, cols, 0);
  edgeMapGauss(image.get(), out.get(), 1.5f, 5, 15);
  for (int r = 2; r < rows - 4; ++r) {
    int edges = 0;
    for (int c = 0; c < cols; ++c) {
      if (out->fel[r][c] > 0) {
        ++edges;
        EXPECT_TRUE(c == 14 || c == 15) << "edge at column " << c;
      }
    }
    EXPECT_EQ(edges, 1) << "row " << r;
  }
  // The same from given derivatives.
  auto gx = synthetic::constant(rows, cols, 0), gy = synthetic::constant(rows, cols, 0);
  dX(image.get(), gx.get(), 1.5f);
  dY(image.get(), gy.get(), 1.5f);
  auto out2 = synthetic::constant(rows, cols, 0);
  edgeMapGrad(gx.get(), gy.get(), out2.get(), 5, 15);
  for (uint k = 0; k < out->size(); ++k) EXPECT_EQ(out->fel[0][k], out2->fel[0][k]);
}

TEST(EdgeMap, TinyAndMismatchedImagesAreHandled) {
  // Fewer than 4 rows: nothing is visited.
  auto out = edgesOfXGradient([](int, int c) { return c == 2 ? 50.0f : 1.0f; }, 15, 30, 3, 6);
  EXPECT_EQ(countNonZero(out.get()), 0);
  // Images of different sizes: the output is left as it was.
  auto gx = synthetic::constant(8, 8, 50), gy = synthetic::constant(8, 8, 0),
       mag = synthetic::constant(8, 9, 50);
  auto out2 = synthetic::constant(8, 8, 7);
  edgeMap(gx.get(), gy.get(), mag.get(), out2.get(), 5, 15);
  for (uint k = 0; k < out2->size(); ++k) EXPECT_EQ(out2->fel[0][k], 7.0f);
}

TEST(EdgeMap, ZeroLowThresholdNeverDividesByZero) {
  auto gx = synthetic::constant(8, 8, 0), gy = synthetic::constant(8, 8, 0),
       mag = synthetic::constant(8, 8, 0);
  auto out = synthetic::constant(8, 8, 0);
  edgeMap(gx.get(), gy.get(), mag.get(), out.get(), 0, 0);
  EXPECT_EQ(countNonZero(out.get()), 0);
}

}  // namespace
