/*
 * Checks the distance and density functions of the stats code on small vectors whose results can
 * be worked out by hand. Circular-shift pairs are taken as pairs of length and angle, angles must
 * lie in [0, 2 pi) or an error is reported, and the Mahalanobis density comes out 0 for a
 * covariance with a negative determinant.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "ImageContent/report.h"
#include "matrix/matrix.h"
#include "stats/stats.h"

TEST(Distances, EuclideanHistogramChi) {
  float a[] = {0, 0}, b[] = {3, 4};
  // distEuc gives the squared distance: 3 squared plus 4 squared is 25.
  EXPECT_FLOAT_EQ(distEuc(a, b, 2), 25);
  float h1[] = {0.9f, 2}, h2[] = {0, 0};
  EXPECT_FLOAT_EQ(distHistogram(h1, h2, 2), 2);
  float c1[] = {1, 0}, c2[] = {3, 0};
  EXPECT_FLOAT_EQ(distChi(c1, c2, 2), 0.25f);
}

struct PairCase {
  float a[2], b[2];
  float csift, csift1;
};

TEST(Distances, CircularShiftPairs) {
  const float pi = static_cast<float>(M_PI);
  // Each case gives two (length, angle) pairs and the expected values of both variants; NAN marks
  // a case where distCSift is not checked.
  const PairCase cases[] = {
      {{1, 0}, {1, 0}, 0, 0},
      {{1, 0}, {1, pi}, 2, 2},
      {{1, 0}, {3, 0.5f}, NAN, 4},
      {{1, 0}, {3, 1}, NAN, 10},
  };
  for (const PairCase &c : cases) {
    float a[2] = {c.a[0], c.a[1]}, b[2] = {c.b[0], c.b[1]};
    if (!std::isnan(c.csift)) {
      EXPECT_NEAR(distCSift(a, b, 2), c.csift, 1e-6);
    }
    EXPECT_NEAR(distCSift1(a, b, 2), c.csift1, 1e-6);
  }
  // The angle difference wraps: 0.1 and 2 pi - 0.1 are 0.2 apart.
  float a[] = {2, 0.1f}, b[] = {2, 2 * pi - 0.1f};
  float c = 1 - 0.2f / pi;
  float expected = 2 * (2 - c * 2) * (2 - c * 2) / (1 + c * c);
  EXPECT_NEAR(distCSift(a, b, 2), expected, 1e-4);
  // A trailing unpaired value is not read.
  float odd1[] = {1, 0, 5}, odd2[] = {1, 0, 9};
  // With n = 3 only the first pair is read, and it is equal in both arrays, so the third values 5
  // and 9 do not count.
  EXPECT_FLOAT_EQ(distCSift(odd1, odd2, 3), 0);
}

TEST(Distances, AnglesOutOfRangeAreReported) {
  float a[] = {1, 7}, b[] = {1, 0};  // 7 lies outside [0, 2 pi)
  ReportCapture capture;
  distCSift(a, b, 2);
  EXPECT_EQ(capture.text(), "\nangle error in distCSift\n");
}

TEST(Distances, MahalanobisAndDensity) {
  Matrix id;
  id.identity(2);
  float x[] = {3, 4}, mu[] = {0, 0};
  // With the identity covariance the Mahalanobis distance is the squared Euclidean one, 25.
  EXPECT_FLOAT_EQ(distMahalanobis(x, mu, &id), 25);
  Matrix cov;
  cov.diag({4, 1});
  EXPECT_FLOAT_EQ(distMahalanobis(x, mu, &id), 25);
  float y[] = {2, 0};
  float expected = static_cast<float>(std::exp(-0.5) / (2 * M_PI * 2));
  // For y = (2, 0) with variances 4 and 1 the squared distance is 1, so the density is exp(-0.5) /
  // (2 pi times the square root of 4).
  EXPECT_FLOAT_EQ(densityMahalanobis(y, mu, &cov), expected);
  EXPECT_FLOAT_EQ(densityMahalanobis(mu, mu, &id), static_cast<float>(1 / (2 * M_PI)));
  Matrix negative;
  negative.diag({-1, 1});
  EXPECT_EQ(densityMahalanobis(mu, mu, &negative), 0);  // no density, not NaN
}
