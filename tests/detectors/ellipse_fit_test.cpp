// Edge-tangent ellipse fitting: the small geometric operations, the
// closed-form ellipse and the search along an edge chain. The two views that
// write image files and wait for the operator are not run here.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "detectors/ellipseFit.h"
#include "test_images.h"

using namespace testimg;

namespace {

// The conic of the region scale * shape: (scale^2 shape^2)^-1, and checks of
// the three conditions getEllipseABC solves for.
struct Fit {
  double s11, s12, s22, axis1, axis2;
  Fit(const Matrix &shape, float scale) {
    const double a = shape(1, 1) * scale, b = shape(1, 2) * scale, d = shape(2, 2) * scale;
    const double r11 = a * a + b * b, r12 = a * b + b * d, r22 = b * b + d * d;
    const double det = r11 * r22 - r12 * r12;
    s11 = r22 / det;
    s12 = -r12 / det;
    s22 = r11 / det;
    const double half = 0.5 * (a + d), root = std::sqrt(half * half - (a * d - b * b));
    axis1 = half + root;
    axis2 = half - root;
  }
  double through(double px, double py) const {
    return px * px * s11 + 2 * px * py * s12 + py * py * s22;
  }
  double normalAlongSlope(double px, double py, double m) const {
    return (s11 * px + s12 * py) + m * (s12 * px + s22 * py);
  }
};

Segment *chain(int x0, int y0, int dx, int dy, int n) {
  Segment *s = new Segment;
  for (int i = 0; i < n; i++) s->points.push_back(new ChainPoint(x0 + i * dx, y0 + i * dy, 0));
  return s;
}

}  // namespace

TEST(EllipseFit, GetXYFollowsTheNeighbourOrder) {
  float cells[5][5] = {};
  float *window[5] = {cells[0], cells[1], cells[2], cells[3], cells[4]};
  int dx = 9, dy = 9;
  cells[2][2] = 7;
  getXY(window, 2, 2, dx, dy);  // no set neighbour: (0, 0), the pixel cleared
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  EXPECT_EQ(cells[2][2], 0);
  cells[3][1] = 1;    // (-1, +1)
  cells[1][3] = 0.5f; // (+1, -1) would be first, but 0.5 truncates to 0
  cells[2][3] = 2;    // (+1, 0)
  getXY(window, 2, 2, dx, dy);
  EXPECT_EQ(dx, 1);
  EXPECT_EQ(dy, 0);
  EXPECT_EQ(cells[2][3], 0);
  getXY(window, 2, 2, dx, dy);
  EXPECT_EQ(dx, -1);
  EXPECT_EQ(dy, 1);
  EXPECT_EQ(cells[3][1], 0);
}

TEST(EllipseFit, CheckTangentOnAStraightEdge) {
  Image edges = constant(20, 20, 0);
  for (int x = 0; x < 20; x++) edges->fel[10][x] = 255;
  struct Case {
    int x, y;
    float angle, expected;
  } cases[] = {
      {10, 10, 0, 0},
      {10, 10, (float)M_PI, 0},
      {10, 10, (float)M_PI / 2, (float)M_PI / 2},
      {10, 10, (float)M_PI / 4, (float)M_PI / 4},
      {10, 10, -3 * (float)M_PI / 4, (float)M_PI / 4},
      {3, 10, 0, 100000},   // 3 pixels from the left border
      {4, 10, 0, 0},
      {16, 10, 0, 0},       // x + 4 = columns still fits
      {17, 10, 0, 100000},  // x + 4 > columns
      {10, 3, 0, 100000},
  };
  for (const Case &c : cases)
    EXPECT_NEAR(checkTangent(edges.get(), 0, 0, c.x, c.y, c.angle), c.expected, 1e-5)
        << c.x << "," << c.y << " " << c.angle;
  // A diagonal edge runs at pi/4 (rows grow downwards).
  Image diagonal = constant(20, 20, 0);
  for (int i = 0; i < 20; i++) diagonal->fel[i][i] = 255;
  EXPECT_NEAR(checkTangent(diagonal.get(), 0, 0, 10, 10, (float)M_PI / 4), 0, 1e-5);
  EXPECT_NEAR(checkTangent(diagonal.get(), 0, 0, 10, 10, -(float)M_PI / 4), M_PI / 2, 1e-5);
}

TEST(EllipseFit, DrawLineAndCheckAngle) {
  Image image = constant(8, 8, 0);
  drawLine(image.get(), 3, 1, 3, 6, 9);  // x1 = x2: nothing
  for (uint i = 0; i < image->size(); i++) EXPECT_EQ(image->fel[0][i], 0);
  drawLine(image.get(), 5, 2, 2, 5, 9);  // columns 5, 4, 3; x2 itself is not drawn
  EXPECT_EQ(image->fel[2][5], 9);
  EXPECT_EQ(image->fel[3][4], 9);
  EXPECT_EQ(image->fel[4][3], 9);
  EXPECT_EQ(image->fel[5][2], 0);
  drawLine(image.get(), -3, 0, 20, 0, 4);  // outside pixels are skipped
  EXPECT_EQ(image->fel[0][0], 4);
  EXPECT_EQ(image->fel[0][7], 4);

  struct Case {
    int x2, y2;
    float angle, tol;
    bool far;
  } cases[] = {
      {10, 0, 0, 0.1f, false},
      {0, 10, 0, 0.1f, true},
      {-10, 1, (float)M_PI - 0.05f, 0.2f, false},   // folded with 6.2831853072
      {-10, -1, (float)M_PI - 0.05f, 0.2f, false},  // nearly a full turn apart
      {-10, -1, (float)M_PI - 0.05f, 0.1f, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(checkAngle(0, 0, c.x2, c.y2, c.angle, c.tol), c.far) << c.x2 << "," << c.y2;
}

TEST(EllipseFit, GetEllipseABCSolvesItsThreeConditions) {
  struct Case {
    float px, py, m, sigma;
    double otherAxis;
  } cases[] = {
      {0, 1, 0, 2, 1},                    // through (0, 1), flat there: axes 2 and 1
      {3, 4.3301f, -0.48113f, 6, 5},      // x^2/36 + y^2/25 = 1 at x = 3
      {3, 4.3301f, -0.48113f, 5, 6},
      {10, 0, 1e6f, 3.3333f, 10},         // on the x axis, vertical tangent
      {5, 5, -1, 3, std::sqrt(50.0)},
      {2, -3, 0.7f, 2.5f, 3.6064},
  };
  for (const Case &c : cases) {
    Matrix shape(2, 2, 0.0);
    float scale = 0;
    ASSERT_EQ(getEllipseABC(c.px, c.py, c.m, c.sigma, shape, scale), 1) << c.px << "," << c.py;
    EXPECT_NEAR(shape(1, 1) * shape(2, 2) - shape(1, 2) * shape(2, 1), 1, 1e-4);
    EXPECT_DOUBLE_EQ(shape(1, 2), shape(2, 1));
    const Fit fit(shape, scale);
    EXPECT_NEAR(fit.through(c.px, c.py), 1, 1e-4);
    EXPECT_NEAR(fit.normalAlongSlope(c.px, c.py, c.m), 0, 1e-4);
    const double lo = std::min(fit.axis1, fit.axis2), hi = std::max(fit.axis1, fit.axis2);
    EXPECT_NEAR(std::min(lo, hi), std::min((double)c.sigma, c.otherAxis), 1e-3);
    EXPECT_NEAR(std::max(lo, hi), std::max((double)c.sigma, c.otherAxis), 1e-3);
    EXPECT_NEAR(scale, std::sqrt(c.sigma * c.otherAxis), 1e-3);
  }
}

TEST(EllipseFit, GetEllipseABCRejections) {
  struct Case {
    float px, py, m, sigma;
    const char *why;
  } cases[] = {
      {0, 1, 0, 0.5f, "single solution with |A| >= 1"},
      {0, 1, 0, 1, "C = K: division by zero"},
      {10, 0, 1e6f, 10, "A = K: division by zero"},
      {0, 0, 1, 2, "the centre itself"},
      {0, 1, 0, 4, "axis ratio 0.25 below 0.3"},
      {5, 5, -1, 7.0710678f, "a circle: no second condition"},
  };
  for (const Case &c : cases) {
    Matrix shape(2, 2, -7.0);
    float scale = -1;
    EXPECT_EQ(getEllipseABC(c.px, c.py, c.m, c.sigma, shape, scale), 0) << c.why;
    EXPECT_EQ(shape(1, 1), -7.0) << c.why;
    EXPECT_EQ(scale, -1) << c.why;
  }
}

TEST(EllipseFit, EvaluateEllipseKeepsTheFirstImprovement) {
  Image image = constant(30, 30, 10);
  Matrix first, second, best(2, 2, 0.0);
  first.identity(2);
  second.identity(2);
  second(1, 1) = 2;
  second(2, 2) = 0.5;
  float bestScale = 0, bestErr = 10;
  EXPECT_EQ(evaluateEllipse(image.get(), 15, 15, first, 3, best, bestScale, bestErr), 1);
  EXPECT_EQ(bestErr, 0);
  EXPECT_EQ(bestScale, 3);
  EXPECT_EQ(best(1, 1), 1);
  // The placeholder error is 0 for every candidate: no later one replaces it.
  evaluateEllipse(image.get(), 15, 15, second, 4, best, bestScale, bestErr);
  EXPECT_EQ(bestScale, 3);
  EXPECT_EQ(best(1, 1), 1);
  // Absurd scales are harmless.
  evaluateEllipse(image.get(), 15, 15, second, 1e30f, best, bestScale, bestErr);
  evaluateEllipse(image.get(), 15, 15, second, NAN, best, bestScale, bestErr);
  EXPECT_EQ(bestScale, 3);
}

TEST(EllipseFit, CheckTangentEllipseFindsTheTouchingEdge) {
  // A straight vertical edge 8 pixels right of the point touches the circle
  // of radius 8 at (x + 8, y). The circle's own points nearest to it are
  // (x + 8, y +- 1) (the offset (8, 0) is not generated), where the circle's
  // tangent atan(-8) is 0.124 away from vertical.
  Image edges = constant(40, 40, 0);
  for (int r = 0; r < 40; r++) edges->fel[r][28] = 255;
  Matrix circle(2, 2, 0.0);
  circle(1, 1) = circle(2, 2) = 1.0 / 64;
  float outX = -1, outY = -1;
  const float best = checkTangentEllipse(edges.get(), circle, 20, 20, (float)M_PI, 0.5f, outX, outY);
  EXPECT_NEAR(best, std::fabs(std::atan(-8.0) + M_PI / 2), 1e-5);
  EXPECT_EQ(outX, 28);
  EXPECT_NEAR(outY, 20, 1);
  // The direction given is excluded: looking only towards the edge finds nothing.
  EXPECT_EQ(checkTangentEllipse(edges.get(), circle, 20, 20, 0, 3.2f, outX, outY), 1000);
  // No edge at all, or a conic without a finite ellipse.
  Image none = constant(40, 40, 0);
  EXPECT_EQ(checkTangentEllipse(none.get(), circle, 20, 20, 0, 0.5f, outX, outY), 1000);
  Matrix flat(2, 2, 0.0);
  EXPECT_EQ(checkTangentEllipse(edges.get(), flat, 20, 20, 0, 0.5f, outX, outY), 1000);
}

TEST(EllipseFit, FindAffineTangentAlongAVerticalChain) {
  Image image = constant(60, 60, 50), edges = constant(60, 60, 0);
  std::vector<Segment *> segments = {chain(5, 5, 1, 0, 12), chain(30, 0, 0, 1, 41)};
  Matrix shape(2, 2, 0.0);
  float scale = 0;
  // The touching pixel (30, 20) is point 20 of the second chain; the ray from
  // (20, 20) meets the chain at right angles there.
  ASSERT_EQ(findAffineTangent(edges.get(), image.get(), 20, 20, 30, 20, scale, segments, shape), 1);
  EXPECT_NEAR(shape(1, 1) * shape(2, 2) - shape(1, 2) * shape(2, 1), 1, 1e-4);
  EXPECT_GT(scale, 0);
  // The ellipse passes through one of the chain points examined.
  const Fit fit(shape, scale);
  bool through = false;
  for (int k = 10; k < 30; k++) through |= std::fabs(fit.through(10, k - 20) - 1) < 1e-3;
  EXPECT_TRUE(through);
  // A touching pixel on no chain.
  EXPECT_EQ(findAffineTangent(edges.get(), image.get(), 20, 20, 31, 20, scale, segments, shape), 0);
  for (Segment *s : segments) delete s;
}
