// Iterative affine adaptation of single regions and of lists.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <cstdio>
#include <string>
#include <vector>

#include "ImageContent/report.h"
#include "detectors/affineAdaptation.h"
#include "images.h"
#include "matrix/matrix.h"

using namespace affine_test;

namespace {

struct Ellipse {
  double major, minor, theta;  // blob standard deviations and direction
  float startScale;
};

class EllipticalBlob : public ::testing::TestWithParam<Ellipse> {};

// Adapted from a circular start, the shape takes the blob's axis ratio and
// direction, with unit determinant.
TEST_P(EllipticalBlob, ConvergesToItsShape) {
  const Ellipse e = GetParam();
  Image im = constant(200, 200, 20);
  addBlob(im.get(), 100, 100, e.major, e.minor, e.theta, 180);
  CornerDescriptor *r = region(100, 100, e.startScale, 2);
  ReportCapture capture;
  const int k = findAffineRegion(im.get(), r);
  const std::string out = capture.text();
  ASSERT_GT(k, 1) << out;
  EXPECT_LE(k, 21);

  double l1, l2, angle;
  symmetricEigen(r->mi11, r->mi12, r->mi22, l1, l2, angle);
  EXPECT_FLOAT_EQ(r->mi12, r->mi21);
  EXPECT_NEAR(l1 * l2, 1.0, 1e-4);
  const double trueRatio = e.major / e.minor;
  EXPECT_NEAR(l1 / l2, trueRatio, 0.05 * trueRatio);
  // Directions are compared modulo pi.
  double diff = std::fabs(angle - std::fmod(e.theta, M_PI));
  diff = std::fmin(diff, M_PI - diff);
  EXPECT_LT(diff, 0.05 * M_PI / 2) << "angle " << angle;
  // The selected scale is that of the blob in its normalised frame.
  EXPECT_NEAR(r->cornerScale, std::sqrt(e.major * e.minor), 0.15 * std::sqrt(e.major * e.minor));
  EXPECT_NEAR(r->x, 100, 1.0);
  EXPECT_NEAR(r->y, 100, 1.0);
  EXPECT_TRUE(std::isfinite(r->angle));
  delete r;
}

INSTANTIATE_TEST_SUITE_P(Shapes, EllipticalBlob,
                         ::testing::Values(Ellipse{8, 4, M_PI / 6, 5}, Ellipse{9, 3, 2.0, 4},
                                           Ellipse{7, 4.5, 0.0, 6}, Ellipse{10, 5, 1.2, 8}));

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool endsWith(const std::string &s, const std::string &tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// An isotropic blob converges in two iterations to the identity shape at the
// Laplacian scale of the blob, and the list driver reports it.
TEST(AffineList, IsotropicBlobStaysIsotropic) {
  Image im = constant(160, 160, 30);
  addBlob(im.get(), 80, 80, 6, 6, 0, 150);
  FeatureList list{region(80, 80, 5, 2)};
  ReportCapture capture;
  findAffineRegion(im.get(), list);
  const std::vector<std::string> out = lines(capture.text());
  ASSERT_EQ(list.size(), 1u);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], "0 of 1 CORNER aff 0 80 80  5 type 2");
  EXPECT_EQ(out[1].rfind("1 of 1 CORNER aff 0 80 80  ", 0), 0u) << out[1];
  EXPECT_TRUE(endsWith(out[1], "   l 2")) << out[1];
  EXPECT_EQ(out[2], "nb  circ corners 1");
  const CornerDescriptor *r = list[0];
  EXPECT_NEAR(r->mi11, 1, 1e-3);
  EXPECT_NEAR(r->mi22, 1, 1e-3);
  EXPECT_NEAR(r->mi12, 0, 1e-3);
  EXPECT_NEAR(r->mi11 * r->mi22 - r->mi12 * r->mi21, 1, 1e-5);
  EXPECT_NEAR(r->cornerScale, 6, 0.6);
  EXPECT_EQ(r->extremum_type, -1);  // bright blob: Laplacian minimum
  EXPECT_TRUE(std::isfinite(r->angle));
  deleteCorners(list);
}

// Regions at or beyond the image border, or without a finite position, are
// rejected with the failure line; shape and scale stay as they were.
TEST(AffineRegion, BorderRegionFailsCleanly) {
  Image im = constant(120, 160, 20);
  const float where[][2] = {{0, 0}, {159, 119}, {80, 0}, {0, 60}, {-40, -40}, {1e30f, 5},
                            {NAN, 10}};
  for (const auto &p : where)
    for (int type = 1; type <= 2; type++) {
      CornerDescriptor *r = region(p[0], p[1], 4, type);
      ReportCapture capture;
      const int k = findAffineRegion(im.get(), r);
      const std::string out = capture.text();
      EXPECT_EQ(k, 0) << p[0] << " " << p[1];
      EXPECT_EQ(out.rfind("not converging 0 ok 0 scale_det 4 scale_sel ", 0), 0u) << out;
      EXPECT_EQ(r->mi11, 1);
      EXPECT_EQ(r->mi12, 0);
      EXPECT_EQ(r->mi22, 1);
      EXPECT_EQ(r->cornerScale, 4);
      EXPECT_EQ(r->angle, 1000);
      delete r;
    }
}

struct Rejection {
  float scale;
  int type;
  const char *message;
};

class AffineRejection : public ::testing::TestWithParam<Rejection> {};

TEST_P(AffineRejection, PrintsItsReason) {
  const Rejection c = GetParam();
  Image im = constant(100, 100, 30);
  addBlob(im.get(), 50, 50, 5, 5, 0, 150);
  CornerDescriptor *r = region(50, 50, c.scale, c.type);
  ReportCapture capture;
  EXPECT_EQ(findAffineRegion(im.get(), r), 0);
  EXPECT_EQ(capture.text(), c.message);
  delete r;
}

INSTANTIATE_TEST_SUITE_P(Reasons, AffineRejection,
                         ::testing::Values(Rejection{0, 2, "no maxima \n"},
                                           Rejection{-3, 2, "no maxima \n"},
                                           Rejection{NAN, 1, "no maxima \n"},
                                           Rejection{4, 3, "wrong point type \n"},
                                           Rejection{4, 0, "wrong point type \n"}));

// The driver drops records of scale 25 or more (and NaN) silently, examines
// every record after an erasure and counts the adaptations it ran.
TEST(AffineList, DropsAndCounts) {
  Image im = constant(100, 100, 30);
  addBlob(im.get(), 50, 50, 5, 5, 0, 150);
  FeatureList list{region(50, 50, 30, 2), region(50, 50, 4, 3), region(50, 50, NAN, 2),
                   region(50, 50, 4, 0),  region(50, 50, 4, 2), region(50, 50, 25, 1)};
  ReportCapture capture;
  findAffineRegion(im.get(), list);
  const std::vector<std::string> out = lines(capture.text());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->point_type, 2);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front(), "0 of 6 CORNER aff 0 50 50  4 type 3");
  EXPECT_EQ(out.back(), "nb  circ corners 3");
  deleteCorners(list);
}

TEST(AffineList, EmptyList) {
  Image im = constant(20, 20, 0);
  FeatureList list;
  ReportCapture capture;
  findAffineRegion(im.get(), list);
  EXPECT_EQ(capture.text(), "nb  circ corners 0\n");
}

TEST(SearchIntegScale, SelectsTheBlobScaleAndRecordsTheExtremum) {
  Image im = constant(120, 120, 30);
  addBlob(im.get(), 60, 60, 5, 5, 0, -25);  // dark blob: Laplacian maximum
  CornerDescriptor r;
  r.x = r.y = 60;
  r.doubleScale = 4;
  Matrix I;
  I.identity(2);
  const float s = searchIntegScale("lapf", im.get(), &r, I);
  EXPECT_NEAR(s, 5, 0.5);
  EXPECT_EQ(r.doubleScale, s);
  EXPECT_EQ(r.extremum_type, 1);
}

// Without an extremum (flat image, weak blob, unknown response) the
// reference scale comes back and the record is not changed.
TEST(SearchIntegScale, NoExtremumLeavesTheRecord) {
  Image flat = constant(80, 80, 0);
  Image weak = constant(80, 80, 0);
  addBlob(weak.get(), 40, 40, 4, 4, 0, 4);  // |response| stays below 3
  Image blob = constant(80, 80, 50);
  addBlob(blob.get(), 40, 40, 4, 4, 0, 100);
  struct Case {
    ImageContent *image;
    const char *name;
  } cases[] = {{flat.get(), "lapf"}, {weak.get(), "lapf"}, {blob.get(), "other"}};
  Matrix I;
  I.identity(2);
  for (const Case &c : cases) {
    CornerDescriptor r;
    r.x = r.y = 40;
    r.doubleScale = 4.5f;
    r.extremum_type = 1;
    EXPECT_EQ(searchIntegScale(c.name, c.image, &r, I), 4.5f) << c.name;
    EXPECT_EQ(r.doubleScale, 4.5f);
    EXPECT_EQ(r.extremum_type, 1);
  }
}

// Without an extremum of the preferred kind the nearest of any kind is taken.
TEST(SearchIntegScale, FallsBackToTheOtherKind) {
  Image im = constant(120, 120, 40);
  addBlob(im.get(), 60, 60, 4, 4, 0, 150);  // bright blob: a minimum only
  Matrix I;
  I.identity(2);
  for (int preferred : {1, -1, 0}) {
    CornerDescriptor r;
    r.x = r.y = 60;
    r.doubleScale = 5;
    r.extremum_type = preferred;
    EXPECT_NEAR(searchIntegScale("lapf", im.get(), &r, I), 4, 0.5);
    EXPECT_EQ(r.extremum_type, -1);
  }
}

TEST(Func, ScaleNormalisedResponsesAtTheCentre) {
  Image im = constant(81, 81, 0);
  addBlob(im.get(), 40, 40, 4, 4, 0, 100);
  // Normalised Laplacian of a Gaussian blob at its own scale: -amplitude / 2.
  EXPECT_NEAR(func("lapf", 40, im.get(), 4), -50, 5);
  // Hessian-based Harris: (A/4)^2 - 0.05 (A/2)^2 with A the amplitude.
  EXPECT_NEAR(func("har2", 40, im.get(), 4), 625 - 125, 60);
  EXPECT_EQ(func("lap", 40, im.get(), 4), 0);
  EXPECT_EQ(func(nullptr, 40, im.get(), 4), 0);
}

TEST(SmallMatrices, NormDAndEigen) {
  Matrix D;
  D.diag({4.0, 1.0});
  normD(D);
  EXPECT_NEAR(D(1, 1), std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(D(2, 2), std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(D(1, 1) * D(2, 2), 1, 1e-6);

  Matrix M;
  M.setMat(2, 2, {2.0, 1.0, 1.0, 2.0});
  float l1, l2;
  eigen(M, l1, l2);
  EXPECT_FLOAT_EQ(l1, 3);
  EXPECT_FLOAT_EQ(l2, 1);
  M.setMat(2, 2, {0.0, -1.0, 1.0, 0.0});  // rotation: no real eigenvalues
  eigen(M, l1, l2);
  EXPECT_TRUE(std::isnan(l1));
  EXPECT_FALSE(l1 / l2 > 8);  // so the ratio test of the adaptation does not reject
}

TEST(SearchDerivScale, MostIsotropicDerivationScale) {
  Image im = constant(61, 61, 20);
  addBlob(im.get(), 30, 30, 5, 5, 0, 150);
  Matrix out(2, 2, 0.0);
  const float sI = 7;
  const float sD = searchDerivScale(im.get(), sI, &out);
  EXPECT_LE(sD, sI / 1.5f);
  EXPECT_GT(sD, sI / 2.1f);
  EXPECT_GT(out(1, 1), 0);
  EXPECT_NEAR(out(1, 1), out(2, 2), 0.01 * out(1, 1));
  EXPECT_EQ(out(1, 2), out(2, 1));
  // A flat patch has no usable matrix.
  Image flat = constant(61, 61, 20);
  Matrix none(2, 2, 7.0);
  EXPECT_EQ(searchDerivScale(flat.get(), sI, &none), 0);
  EXPECT_EQ(none(1, 1), 7.0);
}

TEST(GetAnisotropy, CentreMatrixAndWorkImages) {
  Image im = constant(41, 41, 20);
  addBlob(im.get(), 20, 20, 8, 4, 0, 150);
  Image a = constant(41, 41, 0), b = constant(41, 41, 0), c = constant(41, 41, 0);
  Matrix mu;
  getAnisotropy(im.get(), a.get(), b.get(), c.get(), 3, 4.2f, mu);
  EXPECT_GT(mu(1, 1), 0);
  EXPECT_GT(mu(2, 2), mu(1, 1));  // the blob is narrower across y
  EXPECT_EQ(mu(1, 2), mu(2, 1));
  EXPECT_GE(a->fel[20][25], 0);  // work images hold squared gradients
  EXPECT_GT(b->fel[25][20], 0);
  // Work images of another size are refused.
  Image small = constant(21, 21, 5);
  getAnisotropy(im.get(), a.get(), small.get(), c.get(), 3, 4.2f, mu);
  EXPECT_EQ(mu(1, 1), 0);
  EXPECT_EQ(small->fel[0][0], 5);
}

TEST(InvMi, PrintsTheInverseCholeskyDiagonal) {
  Matrix M;
  M.setMat(2, 2, {4.0, 0.0, 0.0, 16.0});
  ReportCapture capture;
  invMi(&M);
  EXPECT_EQ(capture.text(), "miL1\n0.5\nmiL2\n0.25\n");
  M.setMat(2, 2, {-1.0, 0.0, 0.0, 1.0});
  ReportCapture capture2;
  invMi(&M);
  EXPECT_EQ(capture2.text().find("nan"), std::string::npos);
}

TEST(WriteCross, MarksAndWritesThePgm) {
  Image im = constant(9, 9, 100);
  const std::string name = std::string(TEST_BINARY_DIR) + "/affine_cross.pgm";
  write(im.get(), name.c_str(), 4, 4);
  EXPECT_EQ(im->fel[2][4], 255);
  EXPECT_EQ(im->fel[6][4], 255);
  EXPECT_EQ(im->fel[4][2], 0);
  EXPECT_EQ(im->fel[4][4], 0);  // the centre ends dark
  EXPECT_EQ(im->fel[4][6], 0);
  ImageContent back(name.c_str());
  EXPECT_EQ(back.x(), 9u);
  write(im.get(), name.c_str(), 0, 0);  // the cross is clipped at the corner
  EXPECT_EQ(im->fel[0][0], 0);
  std::remove(name.c_str());
}

}  // namespace
