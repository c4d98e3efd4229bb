// Affine adaptation of every Hessian point of a 640 x 480 photo.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ImageContent/report.h"
#include "detectors/affineAdaptation.h"
#include "detectors/responses.h"
#include "images.h"

using namespace affine_test;

namespace {

// Runs the Hessian detector with threshold 100 and scale 2 on the 640 x 480 crop, then affine
// adaptation on the whole list. The captured report must contain no nan or inf and must announce
// the detected count. Adaptation must drop some points but keep more than a tenth of them.
TEST(AffinePhoto, EveryHessianPointAdaptsOrLeavesCleanly) {
  Image im = photoCrop("building_800x600.png", 80, 60, 640, 480);
  ASSERT_TRUE(im);
  FeatureList list;
  hessian(im.get(), list, 100, 2);
  const size_t detected = list.size();
  ASSERT_GT(detected, 500u);
  ReportCapture capture;
  findAffineRegion(im.get(), list);
  const std::string out = capture.text();

  EXPECT_EQ(out.find("nan"), std::string::npos);
  EXPECT_EQ(out.find("inf"), std::string::npos);
  EXPECT_NE(out.find("nb  circ corners " + std::to_string(detected) + "\n"), std::string::npos);
  EXPECT_GT(list.size(), detected / 10);
  EXPECT_LT(list.size(), detected);
  for (const CornerDescriptor *r : list) {
    ASSERT_TRUE(std::isfinite(r->x) && std::isfinite(r->y));
    ASSERT_TRUE(std::isfinite(r->angle));
    EXPECT_GT(r->cornerScale, 0);
    EXPECT_LT(r->cornerScale, 35);
    EXPECT_EQ(r->mi12, r->mi21);
    const double a = r->mi11, b = r->mi12, c = r->mi22;
    // Every survivor's shape matrix is symmetric with determinant 1 within 1e-3, so it carries
    // shape only, not size.
    EXPECT_NEAR(a * c - b * b, 1, 1e-3);
    // The larger axis is at most 8 times the smaller one.
    const double mean = (a + c) / 2, d = std::sqrt((a - c) * (a - c) / 4 + b * b);
    // mean ± d are the eigenvalues of [[a, b], [b, c]]; for example a = 2, c = 0.5, b = 0 gives
    // mean 1.25, d 0.75, eigenvalues 2 and 0.5, and a ratio of 4.
    EXPECT_LE((mean + d) / (mean - d), 8.0001);
  }
  deleteCorners(list);
}

}  // namespace
