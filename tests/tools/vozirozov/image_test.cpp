// Clamped warp, min-max stretch, gradient images, bounded distance and the
// three-times-scale ellipse of vozirozov.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "ImageContent/vectorPaths.h"
#include "detectors/drawing.h"
#include "tests/support/scalarAndVector.h"
#include "tests/support/synthetic.h"
#include "tools/vozirozov/imageAdditions.h"
#include "tools/vozirozov/voziDrawing.h"

namespace {

using synthetic::Image;

// Pixel (x, y) = 10 x + y: every pixel tells its position.
Image ramp(int h, int w) {
  // fromFunction fills each pixel from its column x and row y, so the value 10 x + y encodes both.
  return synthetic::fromFunction(h, w, [](int x, int y) { return 10 * x + y; });
}

TEST(InterpolateClamped, IdentityAtTheCentreReproducesTheSourceWindow) {
  Image src = ramp(9, 9);
  for (int side : {5, 4}) {  // odd, and even whose last row and column are written too
    Image dst = synthetic::constant(side, side, -1);
    // The matrix 1, 0, 0, 1 with centre (4, 4) samples the source without scaling or turning.
    interpolateClamped(dst.get(), src.get(), 4, 4, 1, 0, 0, 1);
    // h is the number of rows and columns before the centre. For side 5 it is 2, so the window
    // covers rows and columns 2 to 6; for side 4 it is 1, covering 3 to 6.
    const int h = side / 2 - (side % 2 == 0 ? 1 : 0);
    for (int r = 0; r < side; r++)
      for (int c = 0; c < side; c++)
        EXPECT_FLOAT_EQ(dst->fel[r][c], src->fel[4 - h + r][4 - h + c])
            << side << " " << r << " " << c;
  }
}

TEST(InterpolateClamped, SamplesOutsideTakeBorderPixelsAndTheLastColumnIsNotInterpolated) {
  Image src = ramp(5, 6);  // F = 5, G = 4
  Image dst = synthetic::constant(3, 3, -1);
  // Centre far above-left: every sample is the corner pixel.
  interpolateClamped(dst.get(), src.get(), -20, -30, 1, 0, 0, 1);
  for (int i = 0; i < 9; i++) EXPECT_EQ(dst->fel[0][i], src->fel[0][0]);
  // Centre on the last column, half a row down: c = F takes the border pixel
  // of row floor(v) without interpolation.
  interpolateClamped(dst.get(), src.get(), 5, 2.5f, 1, 0, 0, 1);
  // The centre lands exactly on column 5 and row 2.5, yet takes row 2's pixel.
  EXPECT_EQ(dst->fel[1][1], src->fel[2][5]);
  // Column 4 lies inside, so it is interpolated halfway between rows 2 and 3.
  EXPECT_FLOAT_EQ(dst->fel[1][0], 0.5f * (src->fel[2][4] + src->fel[3][4]));
  // Column 6 is past the border and clamps to the same pixel as the centre.
  EXPECT_EQ(dst->fel[1][2], src->fel[2][5]);
  // Non-finite positions clamp as well.
  interpolateClamped(dst.get(), src.get(), NAN, INFINITY, 1, 0, 0, 1);
  // The infinite row clamps to the last row, 4, and the NaN column clamps to column 0.
  EXPECT_EQ(dst->fel[1][1], src->fel[4][0]);
}

TEST(InterpolateClamped, AngleFormRotatesTheSampling) {
  Image src = ramp(9, 9);
  Image dst = synthetic::constant(3, 3, 0);
  // The seven-argument form takes an angle last, here 90, in place of the four matrix entries.
  interpolateClamped(dst.get(), src.get(), 4, 4, 1, 1, 90);
  // A step right in the patch is a step up in the source.
  EXPECT_NEAR(dst->fel[1][2], src->fel[3][4], 1e-4);
  // A step down in the patch is a step right in the source.
  EXPECT_NEAR(dst->fel[2][1], src->fel[4][5], 1e-4);
}

// The AVX2 row of the warp gives the scalar samples bit for bit: patches of
// odd and even sides all over a photo (inside, partly and wholly outside)
// under several matrices, and the whole photo turned and enlarged.
scalar_and_vector::Bytes clampedWarps(ImageContent *photo) {
  // Collects every warped patch, in order, into one byte string so the two paths can be compared.
  scalar_and_vector::Bytes run;
  const float w = (float)photo->x(), h = (float)photo->y();
  // Uses an identity matrix, a sheared and turned one, and a strongly anisotropic one.
  const float shapes[][4] = {{1, 0, 0, 1}, {1.3f, -0.4f, 0.2f, 0.8f}, {0.35f, 0, 0, 2.6f}};
  for (int side : {21, 40}) {
    ImageContent patch((uint)side, (uint)side);
    for (const auto &m : shapes)
      for (float fx : {-0.2f, 0.013f, 0.37f, 0.5f, 0.91f, 1.1f})
        for (float fy : {0.02f, 0.48f, 0.97f}) {
          // Fractions below 0 and above 1 put the centre outside the photo; the offsets 0.25 and
          // -0.6 keep it off the pixel grid.
          interpolateClamped(&patch, photo, fx * w + 0.25f, fy * h - 0.6f, m[0], m[1], m[2], m[3]);
          scalar_and_vector::appendImage(run, patch);
        }
  }
  // A patch as large as the photo, warped by the angle form at 17 degrees.
  ImageContent whole(photo->y(), photo->x());
  interpolateClamped(&whole, photo, w / 2, h / 2, 0.8f, 1.1f, 17.0f);
  scalar_and_vector::appendImage(run, whole);
  return run;
}

class ClampedWarpVectorPath : public testing::TestWithParam<std::string> {
 protected:
  // Turns vector paths back on after each photo, whatever state the comparison left them in.
  void TearDown() override { setVectorPaths(true); }
};

TEST_P(ClampedWarpVectorPath, MatchesTheScalarSamplesOnAPhoto) {
  Image photo = synthetic::loadGrey(GetParam());
  ASSERT_TRUE(ImageContent::isGreyFloat(photo.get()));
  scalar_and_vector::expectSameBytes([&] { return clampedWarps(photo.get()); });
}

INSTANTIATE_TEST_SUITE_P(Photos, ClampedWarpVectorPath,
                         testing::Values("HappyFish.png", "home.pgm", "smarties.png"),
                         [](const testing::TestParamInfo<std::string> &info) {
                           // Names each case by the file name up to its first dot, such as
                           // HappyFish.
                           return info.param.substr(0, info.param.find('.'));
                         });

TEST(NormalizeMinMax, StretchesFloatAndByteImagesAndZeroesAFlatOne) {
  Image im = synthetic::constant(2, 2, 0);
  const float values[4] = {-2, 0, 3, 8};
  for (int i = 0; i < 4; i++) im->fel[0][i] = values[i];
  // The range -2 to 8 is 10 wide, so 0 maps to (0 + 2) / 10 * 255 = 51, and 8 maps to 255.
  normalizeMinMax(im.get());
  EXPECT_EQ(im->fel[0][0], 0);
  EXPECT_FLOAT_EQ(im->fel[0][1], 51);
  EXPECT_FLOAT_EQ(im->fel[0][3], 255);
  ImageContent bytes(2u, 2u, "uchar");
  const unsigned char b[4] = {10, 20, 30, 60};
  for (int i = 0; i < 4; i++) bytes.bel[0][i] = b[i];
  // Bytes span 10 to 60, so 20 maps to (20 - 10) / 50 * 255 = 51.
  normalizeMinMax(&bytes);
  EXPECT_EQ(bytes.bel[0][0], 0);
  EXPECT_EQ(bytes.bel[0][1], 51);
  EXPECT_EQ(bytes.bel[0][3], 255);
  Image flat = synthetic::constant(3, 3, 42);
  // A flat image has no range and comes out all zero.
  normalizeMinMax(flat.get());
  for (int i = 0; i < 9; i++) EXPECT_EQ(flat->fel[0][i], 0);
}

TEST(GradOriImages, DerivativeInputAndCentralDifferences) {
  Image dx = synthetic::constant(1, 2, 3), dy = synthetic::constant(1, 2, -4);
  Image mag = synthetic::constant(1, 2, 0), ori = synthetic::constant(1, 2, 0);
  // Magnitude and orientation come from the given derivatives: 3 and -4 give 5 and atan2(-4, 3).
  ASSERT_TRUE(GradOriImages_xy(dx.get(), dy.get(), mag.get(), ori.get()));
  EXPECT_FLOAT_EQ(mag->fel[0][1], 5);
  EXPECT_FLOAT_EQ(ori->fel[0][1], std::atan2(-4.0f, 3.0f));
  Image other = synthetic::constant(1, 3, 0);
  // A magnitude image of a different size is refused.
  EXPECT_FALSE(GradOriImages_xy(dx.get(), dy.get(), other.get(), ori.get()));

  Image src = ramp(5, 5), first = synthetic::constant(5, 5, 0),
        second = synthetic::constant(5, 5, 0);
  // On the ramp, differences across the two neighbours give 2 x 10 and 2 x 1, the values used
  // below.
  ASSERT_TRUE(GradOriImages3(src.get(), first.get(), second.get()));
  // Interior: dx = 20, dy = 2.
  EXPECT_FLOAT_EQ(first->fel[2][2], std::sqrt(404.0f));
  EXPECT_FLOAT_EQ(second->fel[2][2], std::atan2(2.0f, 20.0f));

  Image d6x = synthetic::constant(5, 5, 0), d6y = synthetic::constant(5, 5, 0);
  // Only consistency is checked: the magnitude must equal the length of the d6 derivatives written
  // alongside it.
  ASSERT_TRUE(GradOriImages_d6(src.get(), d6x.get(), d6y.get(), first.get(), second.get()));
  EXPECT_NEAR(first->fel[2][2],
              std::sqrt(d6x->fel[2][2] * d6x->fel[2][2] + d6y->fel[2][2] * d6y->fel[2][2]), 1e-4);
}

TEST(DistEucBounded, StopsAtItsCheckpointsAndNeverReadsPastN) {
  float a[40] = {0}, b[40] = {0};
  b[3] = 2;
  b[20] = 1;
  b[30] = 1;
  // Returns squared distances, without a root. The running sums are 4 after 10 values, 5 after 25
  // and 6 after all 40; bound 0 stops at the first checkpoint.
  EXPECT_EQ(distEucBounded(a, b, 40, 0), 4);     // after ten values
  // 4 is within 4.5, so summing goes on to the next checkpoint, where 5 exceeds the bound.
  EXPECT_EQ(distEucBounded(a, b, 40, 4.5f), 5);  // after 25
  EXPECT_EQ(distEucBounded(a, b, 40, 100), 6);   // everything
  // Short vectors on the heap: the sanitizer build catches a read past n.
  std::unique_ptr<float[]> s(new float[4]()), t(new float[4]());
  t[3] = 3;
  // With n = 4, below the first checkpoint, the whole vector is summed: 3 squared is 9.
  EXPECT_EQ(distEucBounded(s.get(), t.get(), 4, 0), 9);
  EXPECT_EQ(distEucBounded(s.get(), t.get(), 0, 0), 0);
}

TEST(DisplayEllipse3, ScaleTwoDrawsTheEllipseOfScaleSix) {
  Image a = synthetic::constant(80, 80, 0), b = synthetic::constant(80, 80, 0);
  VoziRecord r(40, 38, 2, 1);
  r.mi11 = 1.3f;
  r.mi12 = 0.2f;
  r.mi21 = 0.2f;
  r.mi22 = 0.8f;
  // A record of scale 2 must draw exactly what displayEllipse draws for scale 6 with the same
  // shape.
  displayEllipse3(a.get(), &r, 200);
  CornerDescriptor six;
  six.x = 40;
  six.y = 38;
  six.cornerScale = 6;
  six.mi11 = 1.3f;
  six.mi12 = 0.2f;
  six.mi21 = 0.2f;
  six.mi22 = 0.8f;
  displayEllipse(b.get(), &six, 200);
  int marked = 0;
  for (uint i = 0; i < a->size(); i++) {
    ASSERT_EQ(a->fel[0][i], b->fel[0][i]) << i;
    marked += a->fel[0][i] == 200;
  }
  // Requiring more than 30 marked pixels keeps the equality from passing on two empty images.
  EXPECT_GT(marked, 30);
}

TEST(DrawAffineCorners, FromAFileDrawsYellowRegionsIntoAColourPng) {
  const std::string out = std::string(::testing::TempDir()) + "vozi_drawing.png";
  VoziList list = {new VoziRecord(60, 40, 4, 1), new VoziRecord(150, 100, 3, 1)};
  list[1]->mi11 = 1.4f;
  list[1]->mi22 = 0.7f;
  // Draws two regions, one round and one stretched, into a copy of the photo.
  ASSERT_TRUE(drawAffineCornersFromFile(TEST_DATA_DIR "/HappyFish.png", list, out.c_str(), 255));
  ImageContent drawn(out.c_str());
  ASSERT_EQ(drawn.getType(), 5);
  EXPECT_EQ(drawn.x(), 259u);
  int yellow = 0;
  for (uint i = 0; i < drawn.size(); i++)
    yellow += drawn.belr[0][i] == 255 && drawn.belg[0][i] == 255 && drawn.belb[0][i] == 0;
  EXPECT_GT(yellow, 40);
  // A missing input image and an unwritable output both return false.
  EXPECT_FALSE(drawAffineCornersFromFile(TEST_DATA_DIR "/missing.png", list, out.c_str(), 255));
  EXPECT_FALSE(drawAffineCornersFromFile(TEST_DATA_DIR "/HappyFish.png", list,
                                         "/nonexistent-dir/x.png", 255));
  deleteCorners2(list);
  std::remove(out.c_str());
}

}  // namespace
