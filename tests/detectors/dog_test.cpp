// Difference-of-Gaussian detector: pyramid, extremum tests, refinement and
// orientation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "detectors/dog.h"
#include "test_images.h"

using namespace testimg;

namespace {

// Runs dog quietly and returns what it printed.
std::string runDog(ImageContent *image, FeatureList &list) {
  return captureStdout([&] { dog(image, list); });
}

}  // namespace

TEST(Dog, PyramidLevelsAndPrintedScales) {
  // Levels are built while the base image exceeds 10 x 10; levels 1..n-3 are
  // searched, each printing its scale k * 1.414.
  struct Case {
    int w, h;
    std::string printed;
  } cases[] = {
      {11, 11, ""},  // one level (the next would be 7 x 7)
      {36, 36, ""},  // 36, 24, 16: three levels, nothing searched
      {40, 40, "\rscale 1.414      "},
      {100, 11, ""},
      {100, 100, "\rscale 1.414      \rscale 2.828      \rscale 4.242      "},
  };
  for (const Case &c : cases) {
    Image image = gaussianBlob(c.h, c.w, c.w / 2.0, c.h / 2.0, 3, 200, 20);
    FeatureList list;
    EXPECT_EQ(runDog(image.get(), list), c.printed) << c.w << "x" << c.h;
    if (c.printed.empty()) {
      EXPECT_TRUE(list.empty());
    }
    clear(list);
  }
}

TEST(Dog, ReduceSizeChainOfA100By100Image) {
  const unsigned expected[] = {66, 44, 29, 19, 12, 8};
  Image level = constant(100, 100, 1);
  ImageContent *current = level.get();
  Image owned;
  for (unsigned side : expected) {
    Image next(ReduceSize(current));
    EXPECT_EQ(next->x(), side);
    EXPECT_EQ(next->y(), side);
    owned = std::move(next);
    current = owned.get();
  }
}

TEST(Dog, ReduceSizeLeansEachOutputTowardsItsBlockCorner) {
  Image src = constant(5, 5, 0);
  for (int r = 0; r < 5; r++)
    for (int c = 0; c < 5; c++) src->fel[r][c] = (float)(10 * r + c);
  Image out(ReduceSize(src.get()));
  ASSERT_EQ(out->x(), 3u);
  ASSERT_EQ(out->y(), 3u);
  // Along each axis: 3/4 of the corner line plus 1/4 of the middle line, so
  // output index i sits at source position 1.5 i + 0.25.
  auto at = [](double r, double c) { return (float)(10 * r + c); };
  EXPECT_FLOAT_EQ(out->fel[0][0], at(0.25, 0.25));
  EXPECT_FLOAT_EQ(out->fel[0][1], at(0.25, 1.75));
  EXPECT_FLOAT_EQ(out->fel[1][0], at(1.75, 0.25));
  EXPECT_FLOAT_EQ(out->fel[1][1], at(1.75, 1.75));
  EXPECT_FLOAT_EQ(out->fel[2][2], at(3.25, 3.25));
  // The weights themselves: 9/16, 3/16, 3/16, 1/16 of one block.
  Image one = constant(3, 3, 0);
  one->fel[0][0] = 16;
  Image reduced(ReduceSize(one.get()));
  EXPECT_FLOAT_EQ(reduced->fel[0][0], 9);
  EXPECT_FLOAT_EQ(reduced->fel[0][1], 0);
  one->fel[0][0] = 0;
  one->fel[1][1] = 16;
  Image centre(ReduceSize(one.get()));
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++) EXPECT_FLOAT_EQ(centre->fel[i][j], 1);
}

TEST(Dog, InterpPeak) {
  struct Case {
    float a, b, c, expected;
  } cases[] = {
      {1, 3, 2, 0.5f * (1 - 2) / (1 - 6 + 2)},
      {2, 3, 1, 0.5f * (2 - 1) / (2 - 6 + 1)},
      {-1, -3, -2, 0.5f * (1 - 2) / (1 - 6 + 2)},  // a minimum: negated first
      {3, 3, 1, 0.5f * (3 - 1) / (3 - 6 + 1)},     // a tie on one side: half a step
      {5, 5, 5, 0},                                // flat: the sample itself
      {-2, -2, -2, 0},
  };
  for (const Case &c : cases)
    EXPECT_FLOAT_EQ(InterpPeak(c.a, c.b, c.c), c.expected) << c.a << " " << c.b << " " << c.c;
}

TEST(DogDeathTest, InterpPeakRequiresAPeak) {
  EXPECT_DEATH(InterpPeak(4, 3, 1), "b >= a && b >= c");
}

TEST(Dog, LocalMaxMinWindowsAndTies) {
  Image same = constant(30, 30, 0);
  same->fel[10][11] = 5;  // equal to the centre value: ties pass
  EXPECT_EQ(LocalMaxMin(5, same.get(), 10, 10, 0, 1.5f), 1);
  same->fel[9][9] = 5.5f;
  EXPECT_EQ(LocalMaxMin(5, same.get(), 10, 10, 0, 1.5f), 0);
  EXPECT_EQ(LocalMaxMin(6, same.get(), 10, 10, 0, 1.5f), 1);
  // Minima: a lower neighbour fails, a higher one does not.
  EXPECT_EQ(LocalMaxMin(-1, same.get(), 10, 10, 0, 1.5f), 1);
  same->fel[11][11] = -2;
  EXPECT_EQ(LocalMaxMin(-1, same.get(), 10, 10, 0, 1.5f), 0);

  // Finer level: (10, 10) maps to (3*10+1)/2 = 15, window 14..16.
  Image finer = constant(30, 30, 0);
  finer->fel[17][17] = 9;
  EXPECT_EQ(LocalMaxMin(5, finer.get(), 10, 10, -1, 1.5f), 1);
  finer->fel[16][14] = 9;
  EXPECT_EQ(LocalMaxMin(5, finer.get(), 10, 10, -1, 1.5f), 0);
  // Coarser level: (10, 10) maps to 20/3 = 6, window 5..7.
  Image coarser = constant(30, 30, 0);
  coarser->fel[8][6] = 9;
  EXPECT_EQ(LocalMaxMin(5, coarser.get(), 10, 10, 1, 1.5f), 1);
  coarser->fel[5][7] = 9;
  EXPECT_EQ(LocalMaxMin(5, coarser.get(), 10, 10, 1, 1.5f), 0);
}

TEST(Dog, CheckDipOnTheCircleOfRadiusThree) {
  Image D = constant(20, 20, 0);
  D->fel[10][10] = 1;
  EXPECT_EQ(CheckDip(1, D.get(), 10, 10), 1);
  // A ring pixel at 0.95 v or below passes, above it fails.
  Image ring = constant(20, 20, 0);
  ring->fel[10][10] = 1;
  ring->fel[11][14] = 0.95f;  // sample 0: row trunc(10.5 + 0.5), column trunc(13.5 + 0.5)
  EXPECT_EQ(CheckDip(1, ring.get(), 10, 10), 1);
  ring->fel[11][14] = 0.96f;
  EXPECT_EQ(CheckDip(1, ring.get(), 10, 10), 0);
  // Minima: the samples must stay above 0.95 v.
  Image low = constant(20, 20, 0);
  low->fel[10][10] = -1;
  EXPECT_EQ(CheckDip(-1, low.get(), 10, 10), 1);
  low->fel[11][14] = -0.99f;
  EXPECT_EQ(CheckDip(-1, low.get(), 10, 10), 0);
  // Samples outside the image never reject: a peak in the corner with a
  // bright frame just beyond reach.
  Image corner = constant(8, 8, 0);
  corner->fel[0][0] = 1;
  EXPECT_EQ(CheckDip(1, corner.get(), 0, 0), 1);
}

TEST(Dog, CheckDipPointSamples) {
  Image img = constant(5, 5, 0.5f);
  struct Case {
    float t, row, col;
    int expected;
  } cases[] = {
      {0.4f, 2, 2, 0},    // 0.5 > 0.4: fails
      {0.5f, 2, 2, 1},    // equal: passes
      {-0.4f, 2, 2, 1},   // t <= 0: fails only below t
      {0.4f, -2, 2, 1},   // outside: passes
      {0.4f, 2, 4.6f, 1}, // column trunc(5.1) = 5 is outside
      {0.4f, 2, 4.4f, 0},
      {0.4f, -0.9f, 2, 0},  // trunc(-0.4) = 0 is inside
  };
  for (const Case &c : cases)
    EXPECT_EQ(CheckDipPoint(c.t, img.get(), c.row, c.col), c.expected)
        << c.t << " " << c.row << " " << c.col;
  img->fel[2][2] = 0.1f;
  EXPECT_EQ(CheckDipPoint(0.2f, img.get(), 2, 2), 1);
  EXPECT_EQ(CheckDipPoint(-0.2f, img.get(), 2, 2), 1);
  img->fel[2][2] = -0.3f;
  EXPECT_EQ(CheckDipPoint(-0.2f, img.get(), 2, 2), 0);
}

TEST(Dog, HistogramSmoothingAndPeak) {
  float h[OriBins] = {0};
  h[5] = 1;
  SmoothHistogram(h, OriBins);
  EXPECT_FLOAT_EQ(h[4], 0.25f);
  EXPECT_FLOAT_EQ(h[5], 0.5f);
  EXPECT_FLOAT_EQ(h[6], 0.25f);
  EXPECT_FLOAT_EQ(FindOriPeaks(h, OriBins), (float)((5.5) * 2 * M_PI / 36 - M_PI));
  // The last bin sees bin 0 after bin 0 was smoothed.
  float w[OriBins] = {0};
  w[0] = 1;
  SmoothHistogram(w, OriBins);
  EXPECT_FLOAT_EQ(w[0], 0.5f);
  EXPECT_FLOAT_EQ(w[1], 0.25f);
  EXPECT_FLOAT_EQ(w[35], 0.125f);
  // No positive bin: bin 0; ties: the first.
  float zero[OriBins] = {0};
  EXPECT_FLOAT_EQ(FindOriPeaks(zero, OriBins), (float)(0.5 * 2 * M_PI / 36 - M_PI));
  float tie[OriBins] = {0};
  tie[7] = tie[20] = 2;
  EXPECT_FLOAT_EQ(FindOriPeaks(tie, OriBins), (float)(7.5 * 2 * M_PI / 36 - M_PI));
}

TEST(Dog, GradOriImagesForwardDifferencesAndClipping) {
  // A gentle ramp along x: magnitude 0.01 is scaled by 10; direction 0.
  Image ramp = constant(5, 6, 0), ori = constant(5, 6, 7);
  for (int r = 0; r < 5; r++)
    for (int c = 0; c < 6; c++) ramp->fel[r][c] = 0.01f * c;
  GradOriImages(ramp.get(), ori.get());
  EXPECT_NEAR(ramp->fel[2][3], 0.1f, 1e-6);
  EXPECT_FLOAT_EQ(ori->fel[2][3], 0);
  // The last column keeps its value (0.05), clipped like every pixel.
  EXPECT_NEAR(ramp->fel[2][5], 0.5f, 1e-6);
  EXPECT_FLOAT_EQ(ori->fel[4][2], 7);
  // A steep ramp down the rows: dy points up, so brighter below is -pi/2.
  Image down = constant(4, 4, 0), dori = constant(4, 4, 0);
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) down->fel[r][c] = 0.5f * r;
  GradOriImages(down.get(), dori.get());
  EXPECT_FLOAT_EQ(down->fel[1][1], 1.0f);
  EXPECT_FLOAT_EQ(dori->fel[1][1], (float)std::atan2(-0.5, 0.0));
}

TEST(Dog, FindOriTakesTheWeightedHistogramPeak) {
  Image mag = constant(40, 40, 1), ori = constant(40, 40, 1.0f);
  // bin trunc((1 + pi + 0.001) * 36 / 2pi) = 23, centre 23.5 bins.
  EXPECT_FLOAT_EQ(FindOri(mag.get(), ori.get(), 20, 20), (float)(23.5 * 2 * M_PI / 36 - M_PI));
  // Near the border only the pixels inside (and not in the last two rows
  // and columns) vote: a strong opposite direction just outside is ignored.
  for (int r = 0; r < 40; r++) {
    ori->fel[r][38] = -2.0f;
    ori->fel[38][r] = -2.0f;
  }
  EXPECT_FLOAT_EQ(FindOri(mag.get(), ori.get(), 36, 36), (float)(23.5 * 2 * M_PI / 36 - M_PI));
  // An angle of exactly pi lands in the last bin.
  Image half = constant(40, 40, (float)M_PI);
  EXPECT_FLOAT_EQ(FindOri(mag.get(), half.get(), 20, 20), (float)(35.5 * 2 * M_PI / 36 - M_PI));
}

TEST(Dog, ConstantImageGivesNoPoints) {
  Image image = constant(120, 120, 90);
  FeatureList list;
  runDog(image.get(), list);
  EXPECT_TRUE(list.empty());
}

TEST(Dog, BlobGivesOnePointAtItsCentreWithTheLevelScale) {
  // A blob of sigma 6 peaks at level 3: cornerScale 1.414 * 1.5^3. The
  // position formula (index + offset + 1) * 1.5^k places it 0.5 (1.5^k + 1)
  // input pixels right of and below the true centre (ReduceSize puts level
  // pixel i at 1.5 i + 0.25 of the finer level).
  struct Case {
    float amplitude;
    int sign;
  } cases[] = {{200, 1}, {-200, -1}};
  for (const Case &c : cases) {
    Image image = gaussianBlob(128, 128, 64, 64, 6, c.amplitude, 128);
    FeatureList list;
    runDog(image.get(), list);
    const CornerDescriptor *centre = nullptr;
    for (const CornerDescriptor *r : list)
      if (std::hypot(r->x - 64, r->y - 64) < 4) {
        EXPECT_EQ(centre, nullptr) << "two points at the centre";
        centre = r;
      }
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->point_type, 3);
    EXPECT_FLOAT_EQ(centre->cornerScale, (float)(1.414 * std::pow(1.5, 3)));
    EXPECT_NEAR(centre->x - 64, 0.5 * (std::pow(1.5, 3) + 1), 0.1);
    EXPECT_NEAR(centre->y - 64, 0.5 * (std::pow(1.5, 3) + 1), 0.1);
    EXPECT_EQ(centre->cornerness > 0 ? 1 : -1, c.sign);
    EXPECT_GT(std::fabs(centre->cornerness), 0.1f);
    EXPECT_GT(centre->angle, -M_PI);
    EXPECT_LT(centre->angle, M_PI);
    EXPECT_EQ(centre->vec, nullptr);
    EXPECT_EQ(centre->mi11, 1.0f);
    clear(list);
  }
}

TEST(Dog, SmallBlobsAreFoundOnLevelOneAndTwo) {
  struct Case {
    double sigma;
    int level;
  } cases[] = {{2.5, 1}, {4, 2}};
  for (const Case &c : cases) {
    Image image = gaussianBlob(128, 128, 64.5, 64.5, c.sigma, 200, 30);
    FeatureList list;
    runDog(image.get(), list);
    const double offset = 0.5 * (std::pow(1.5, c.level) + 1);
    int found = 0;
    for (const CornerDescriptor *r : list) {
      if (r->cornerness <= 0 || std::hypot(r->x - 64.5 - offset, r->y - 64.5 - offset) > 0.5)
        continue;
      found++;
      EXPECT_FLOAT_EQ(r->cornerScale, (float)(1.414 * std::pow(1.5, c.level))) << c.sigma;
    }
    EXPECT_EQ(found, 1) << c.sigma;
    clear(list);
  }
}

TEST(Dog, PositionsFollowASubPixelShiftOfTheImage) {
  // Detecting on a copy shifted by a fraction of a pixel moves the point by
  // that fraction: the offset of the position formula is constant.
  double first = 0;
  for (int i = 0; i < 4; i++) {
    const double shift = 0.25 * i;
    Image image = gaussianBlob(128, 128, 64 + shift, 64 + shift, 6, 200, 30);
    FeatureList list;
    runDog(image.get(), list);
    const CornerDescriptor *centre = nullptr;
    for (const CornerDescriptor *r : list)
      if (r->cornerness > 0 && std::hypot(r->x - 66, r->y - 66) < 3) centre = r;
    ASSERT_NE(centre, nullptr) << shift;
    if (i == 0) first = centre->x;
    EXPECT_NEAR(centre->x - first, shift, 0.05) << shift;
    EXPECT_NEAR(centre->y - first, shift, 0.05) << shift;
    clear(list);
  }
}

TEST(Dog, EarlierRecordsStayInFront) {
  Image image = gaussianBlob(128, 128, 64, 64, 6, 200, 30);
  FeatureList list;
  CornerDescriptor *mine = new CornerDescriptor(1, 2, 3, 4);
  mine->initd();
  list.push_back(mine);
  runDog(image.get(), list);
  ASSERT_GT(list.size(), 1u);
  EXPECT_EQ(list[0], mine);
  EXPECT_EQ(mine->x, 1);
  EXPECT_EQ(mine->cornerness, 3);
  EXPECT_EQ(mine->point_type, 0);
  for (size_t i = 1; i < list.size(); i++) EXPECT_EQ(list[i]->point_type, 3);
  clear(list);
}
