// Fast fixed-kernel detectors on the 1.4 pyramid and the fast affine
// adaptation.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "detectors/dog.h"
#include "detectors/fastDetectors.h"
#include "test_images.h"

using namespace testimg;

namespace {

// A blob and a bright square: Harris corners, Hessian peaks and a DoG blob.
Image blobAndSquare() {
  Image image = gaussianBlob(100, 100, 50, 50, 5, 200, 30);
  for (int r = 20; r < 40; r++)
    for (int c = 60; c < 85; c++) image->fel[r][c] = 220;
  return image;
}

CornerDescriptor *region(float x, float y, float scale) {
  CornerDescriptor *r = new CornerDescriptor(x, y, 1.0f, scale);
  r->initd();
  return r;
}

}  // namespace

TEST(FastDetectors, HarrisAndHessianResponsesOfSimpleSurfaces) {
  // A ramp along x: Ix = 1, Iy = 0, so A B - C^2 - 0.05 (A + B)^2 = -0.05.
  Image ramp = constant(30, 30, 0), out = constant(30, 30, 0);
  for (int r = 0; r < 30; r++)
    for (int c = 0; c < 30; c++) ramp->fel[r][c] = (float)c;
  harris_fast(ramp.get(), out.get());
  EXPECT_NEAR(out->fel[15][15], -0.05, 1e-3);
  // I = x y: Lxx = Lyy = 0 and Lxy = 1 (up to the kernels' gain), so |det| = 1.
  Image saddle = constant(30, 30, 0);
  for (int r = 0; r < 30; r++)
    for (int c = 0; c < 30; c++) saddle->fel[r][c] = (float)((c - 15) * (r - 15));
  hessian_fast(saddle.get(), out.get());
  EXPECT_NEAR(out->fel[15][15], 1.0, 0.02);
  // A constant image has no response at all.
  Image flat = constant(30, 30, 77);
  harris_fast(flat.get(), out.get());
  EXPECT_FLOAT_EQ(out->fel[10][10], 0);
}

TEST(FastDetectors, PyramidLevelsOfTheThreeDetectors) {
  // 100 x 100 gives levels of 100, 71, 50, 35, 25 pixels (25 / 1.4 = 17 < 20).
  Image image = blobAndSquare();
  FeatureList list;
  EXPECT_EQ(captureStdout([&] { multi_harris_hessian_fast(image.get(), list, 100, 100); }),
            "\rscale 1       \rscale 1.4       \rscale 1.96       \rscale 2.744       "
            "\rscale 3.8416       ");
  clear(list);
  EXPECT_EQ(captureStdout([&] { multi_harris_fast(image.get(), list, 100); }),
            "\rscale 1.4    \rscale 1.96    \rscale 2.744    \rscale 3.8416    \rscale 5.37824    ");
  clear(list);
  EXPECT_EQ(captureStdout([&] { multi_hessian_fast(image.get(), list, 100); }),
            "\rscale 1.4      \rscale 1.96      \rscale 2.744      \rscale 3.8416      "
            "\rscale 5.37824      ");
  clear(list);
  // The first level is always processed; the next is made only while it
  // keeps at least 20 rows and columns.
  struct Case {
    int side;
    size_t levels;
  } cases[] = {{27, 1}, {28, 2}, {39, 2}, {40, 3}, {8, 1}};
  for (const Case &c : cases) {
    Image small = constant(c.side, c.side, 10);
    const std::string printed =
        captureStdout([&] { multi_harris_hessian_fast(small.get(), list, 100, 100); });
    size_t lines = 0;
    for (char ch : printed) lines += ch == '\r';
    EXPECT_EQ(lines, c.levels) << c.side;
    EXPECT_TRUE(list.empty());
  }
}

TEST(FastDetectors, LevelOneRecords) {
  Image image = blobAndSquare();
  struct Case {
    int detector;  // 0 Harris, 1 Hessian, 2 both
    float levelOneScale;
  } cases[] = {{0, 1.4f}, {1, 1.4f}, {2, 1.0f}};
  for (const Case &c : cases) {
    FeatureList list;
    captureStdout([&] {
      if (c.detector == 0) multi_harris_fast(image.get(), list, 100);
      else if (c.detector == 1) multi_hessian_fast(image.get(), list, 100);
      else multi_harris_hessian_fast(image.get(), list, 100, 100);
    });
    size_t levelOne = 0;
    for (const CornerDescriptor *r : list) {
      if (r->cornerScale != c.levelOneScale) continue;
      levelOne++;
      // Level 1 is the input itself: integer pixel positions.
      EXPECT_EQ(r->x, std::floor(r->x));
      EXPECT_EQ(r->y, std::floor(r->y));
      EXPECT_EQ(r->point_type, c.detector == 1 ? 2 : r->point_type);
      EXPECT_EQ(r->angle, 1000.0f);
    }
    EXPECT_GT(levelOne, 0u) << c.detector;
    clear(list);
  }
}

TEST(FastDetectors, CombinedWithDogHoldsAllThreePointTypes) {
  Image image = blobAndSquare();
  FeatureList list;
  CornerDescriptor *mine = region(3, 4, 5);
  list.push_back(mine);
  captureStdout([&] {
    multi_harris_hessian_fast(image.get(), list, 100, 100);
    dog(image.get(), list);
  });
  EXPECT_EQ(list[0], mine);
  std::set<int> types;
  bool dogAfterFast = true, seenDog = false;
  for (size_t i = 1; i < list.size(); i++) {
    types.insert(list[i]->point_type);
    if (list[i]->point_type == 3) seenDog = true;
    else if (seenDog) dogAfterFast = false;
  }
  EXPECT_EQ(types, (std::set<int>{1, 2, 3}));
  EXPECT_TRUE(dogAfterFast);
  // The square's corners are Harris points at level 1, coordinates unchanged.
  bool corner = false;
  for (const CornerDescriptor *r : list)
    if (r->point_type == 1 && r->cornerScale == 1.0f && std::fabs(r->x - 61) <= 1 &&
        std::fabs(r->y - 21) <= 1)
      corner = true;
  EXPECT_TRUE(corner);
  clear(list);
}

TEST(FastDetectors, ConstantImageGivesNoPoints) {
  Image image = constant(100, 100, 50);
  FeatureList list;
  captureStdout([&] {
    multi_harris_fast(image.get(), list, 0);
    multi_hessian_fast(image.get(), list, 0);
    multi_harris_hessian_fast(image.get(), list, 0, 0);
  });
  EXPECT_TRUE(list.empty());
}

TEST(FastAffine, IsotropicBlobConvergesInTwoPassesToTheIdentity) {
  Image image = gaussianBlob(100, 100, 50, 50, 5, 200, 30);
  for (float scale : {1.5f, 2.0f, 3.0f}) {  // 3 takes the resampled-window path
    CornerDescriptor *r = region(50, 50, scale);
    r->cornerness = 42;
    EXPECT_EQ(findAffineRegion_fast(image.get(), r), 2) << scale;
    EXPECT_NEAR(r->mi11, 1, 1e-3);
    EXPECT_NEAR(r->mi22, 1, 1e-3);
    EXPECT_NEAR(r->mi12, 0, 1e-2);
    EXPECT_EQ(r->mi12, r->mi21);
    EXPECT_EQ(r->x, 50);
    EXPECT_EQ(r->cornerScale, scale);
    EXPECT_EQ(r->cornerness, 42);
    delete r;
  }
}

TEST(FastAffine, ElongatedBlobGetsItsAxisRatio) {
  // Standard deviations 6 along x and 3 along y: the shape stretches x by
  // sqrt(2) and shrinks y by as much (determinant 1).
  Image image = ellipticBlob(100, 100, 50, 50, 6, 3, 200, 30);
  for (float scale : {2.0f, 3.0f, 4.0f}) {
    CornerDescriptor *r = region(50, 50, scale);
    const int passes = findAffineRegion_fast(image.get(), r);
    EXPECT_GE(passes, 2) << scale;
    EXPECT_LE(passes, 16) << scale;
    EXPECT_NEAR(r->mi11, std::sqrt(2.0), 0.02) << scale;
    EXPECT_NEAR(r->mi22, 1 / std::sqrt(2.0), 0.02) << scale;
    EXPECT_NEAR(r->mi11 * r->mi22 - r->mi12 * r->mi21, 1, 1e-4);
    delete r;
  }
}

TEST(FastAffine, RejectedRegionsLeaveTheRecordAndTheListDropsThem) {
  Image image = gaussianBlob(100, 100, 50, 50, 5, 200, 30);
  for (int r = 0; r < 100; r++)
    for (int c = 0; c < 10; c++) image->fel[r][c] = 30;
  // A flat window: no gradient, no shape.
  CornerDescriptor *flat = region(5, 90, 2);
  flat->mi12 = 0.25f;
  EXPECT_EQ(findAffineRegion_fast(image.get(), flat), 0);
  EXPECT_EQ(flat->mi11, 1);
  EXPECT_EQ(flat->mi12, 0.25f);
  delete flat;

  FeatureList list = {region(50, 50, 2), region(5, 90, 2), region(5, 80, 2), region(50, 50, 3)};
  CornerDescriptor *first = list[0], *last = list[3];
  const std::string printed = captureStdout([&] { findAffineRegion_fast(image.get(), list); });
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], first);
  EXPECT_EQ(list[1], last);
  EXPECT_NE(printed.find("\rAffine point 0 of 4 x:50 y:50  scale:2  type: 0    m11: "),
            std::string::npos);
  EXPECT_NE(printed.find("\rAffine point 1 of 4 x:5 y:90  scale:2  type: 0    rejected"),
            std::string::npos);
  // The index stays after a removal, so the next record is reported as 1 too.
  EXPECT_NE(printed.find("\rAffine point 1 of 4 x:5 y:80"), std::string::npos);
  EXPECT_NE(printed.find("  iterations: 2     "), std::string::npos);
  clear(list);
}
