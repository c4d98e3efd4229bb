#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "detectors/scalePyramid.h"
#include "features/orientation.h"
#include "tests/support/synthetic.h"

namespace {

// Images of the sizes of a pyramid level by level, owned.
struct LevelStack {
  std::vector<ImageContent *> images;
  std::vector<float> scales;
  explicit LevelStack(int side) {
    synthetic::Image base(new ImageContent(side, side));
    base->set(0.0f);
    buildPyramid(base.get(), images, scales, 1.2f);
    for (ImageContent *im : images) im->set(0.0f);
  }
  ~LevelStack() { deleteImages(images); }
  // Level k filled with one value each (the remaining levels 0).
  void fill(const std::vector<float> &values) {
    for (size_t k = 0; k < images.size(); k++) images[k]->set(k < values.size() ? values[k] : 0.0f);
  }
};

float between(const std::vector<float> &s, int i, float off) {
  return off > 0 ? s[i] + off * (s[i + 1] - s[i]) : s[i] + off * (s[i] - s[i - 1]);
}

struct LapCase {
  const char *name;
  std::vector<float> values;  // Laplacian value of each level
  int level;                  // level of the candidate
  int index;                  // expected result
  int type;                   // expected extremum type
  float offset;               // expected parabola vertex offset
};

class GetLapMax2Cases : public ::testing::TestWithParam<LapCase> {};

TEST_P(GetLapMax2Cases, FindsTheFirstStrictExtremumOfTheWindow) {
  const LapCase c = GetParam();
  LevelStack laps(200);
  ASSERT_EQ(laps.images.size(), 16u);
  laps.fill(c.values);
  float scale = -7;
  int type = 99;
  const int m = getLapMax2(laps.images, laps.scales, c.level, 2, 7, 100, 100, scale, type);
  EXPECT_EQ(m, c.index);
  if (c.index < 0) {
    EXPECT_EQ(scale, -7);  // outputs untouched
    EXPECT_EQ(type, 99);
  } else {
    EXPECT_EQ(type, c.type);
    EXPECT_FLOAT_EQ(scale, between(laps.scales, c.index, c.offset));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetLapMax2Cases,
    ::testing::Values(
        LapCase{"MaximumToward", {0, 1, 2, 5, 20, 15, 3, 2, 1}, 4, 4, 1, 0.25f},
        LapCase{"MinimumBack", {0, 0, 0, -1, -20, -30, -5, -2, 0}, 5, 5, -1, -15.0f / 70},
        LapCase{"SymmetricPeak", {0, 1, 2, 3, 20, 3, 2, 1}, 2, 4, 1, 0},
        LapCase{"MagnitudeTenIgnored", {0, 1, 2, 5, 10, 5, 2, 1}, 4, -1, 0, 0},
        LapCase{"MinusTenIgnored", {0, -1, -2, -5, -10, -5, -2, -1}, 4, -1, 0, 0},
        LapCase{"PlateauNeverQualifies", {0, 1, 2, 20, 20, 3, 2, 1}, 4, -1, 0, 0},
        LapCase{"LevelOneHasNoWindow", {0, 1, 2, 5, 20, 15, 3, 2, 1}, 1, -1, 0, 0},
        LapCase{"LevelZeroHasNoWindow", {0, 1, 2, 5, 20, 15, 3, 2, 1}, 0, -1, 0, 0},
        LapCase{"ExtremaOnLevelsZeroAndOneAreNeverFound", {50, 1, 0, 0, 0, 0}, 2, -1, 0, 0},
        // Level 2 samples levels 0..8, so an extremum needs i + 2 < 9.
        LapCase{"AboveTheWindow", {0, 0, 0, 0, 0, 1, 3, 20, 3, 1, 0}, 2, -1, 0, 0},
        LapCase{"InsideTheWindowOfALevelAbove", {0, 0, 0, 0, 0, 1, 3, 20, 3, 1, 0}, 3, 7, 1, 0},
        // Level 8 starts its window at level 6.
        LapCase{"BelowTheWindow", {0, 1, 2, 5, 20, 15, 3, 2, 1, 0, 0}, 8, -1, 0, 0},
        LapCase{"FirstOfTwo", {0, 1, 2, 5, 20, 15, 3, 2, 30, 2, 1}, 4, 4, 1, 0.25f}),
    [](const ::testing::TestParamInfo<LapCase> &info) { return std::string(info.param.name); });

// A point near the border of some level only uses the levels below it.
TEST(GetLapMax2, StopsSamplingAtTheFirstLevelWhereThePointIsNearTheBorder) {
  LevelStack laps(100);  // sides 100, 83, 69, 57, 47, 39, 32, 27, ...
  float scale = 0;
  int type = 0;
  // At x = y = 80 the levels 0..6 are inside, level 7 (27 px, 80 / 1.2^7 =
  // 22.3 > 27 - 5) is not.
  laps.fill({0, 1, 2, 5, 20, 15, 3, 2, 1});
  EXPECT_EQ(getLapMax2(laps.images, laps.scales, 4, 2, 7, 80, 80, scale, type), 4);
  laps.fill({0, 0, 1, 2, 5, 20, 15, 3, 2, 1});
  EXPECT_EQ(getLapMax2(laps.images, laps.scales, 4, 2, 7, 80, 80, scale, type), -1);
  EXPECT_EQ(getLapMax2(laps.images, laps.scales, 4, 2, 7, 60, 60, scale, type), 5);
  // Within 5 pixels of level 0's border nothing is sampled at all.
  laps.fill({0, 1, 2, 5, 20, 15, 3, 2, 1});
  EXPECT_EQ(getLapMax2(laps.images, laps.scales, 4, 2, 7, 5, 50, scale, type), -1);
  // A freed level stops the sampling like a border.
  std::vector<ImageContent *> holes = laps.images;
  holes[3] = nullptr;
  EXPECT_EQ(getLapMax2(holes, laps.scales, 4, 2, 7, 50, 50, scale, type), -1);
}

// Response images with one peak: centre v at (row 12, column 10) of one
// level, its four edge neighbours given, the diagonal ones 0.
void placePeak(ImageContent *im, float v, float up, float left, float right, float down) {
  im->fel[12][10] = v;
  im->fel[11][10] = up;
  im->fel[12][9] = left;
  im->fel[12][11] = right;
  im->fel[13][10] = down;
}

const std::vector<float> kLapMaxAt4 = {0, 1, 2, 5, 20, 15, 3, 2, 1};

struct Scan {
  LevelStack responses{200}, laps{200}, xx{200}, xy{200}, yy{200};
  FeatureList list;
  Scan() { laps.fill(kLapMaxAt4); }
  ~Scan() { deleteCorners(list); }
  std::string harris(float threshold, int type) {
    ReportCapture capture;
    harris_lap2(responses.images, xx.images, xy.images, yy.images, laps.images, laps.scales, list,
                threshold, type);
    return capture.text();
  }
  std::string edges(float threshold, int type) {
    ReportCapture capture2;
    edge_lap(responses.images, xx.images, xy.images, yy.images, laps.images, laps.scales, list,
             threshold, type);
    return capture2.text();
  }
};

TEST(HarrisLap2, MakesOneRecordPerAcceptedCandidate) {
  Scan s;
  placePeak(s.responses.images[3], 50, 20, 20, 20, 20);
  placePeak(s.responses.images[1], 50, 20, 20, 20, 20);  // level 1: always rejected
  // A second peak on level 3 whose left neighbour only equals the threshold.
  s.responses.images[3]->fel[40][40] = 50;
  s.responses.images[3]->fel[39][40] = s.responses.images[3]->fel[41][40] = 20;
  s.responses.images[3]->fel[40][39] = 10;
  s.responses.images[3]->fel[40][41] = 20;
  // Levels 0 and N-1 are never scanned.
  placePeak(s.responses.images[0], 50, 20, 20, 20, 20);
  ImageContent *last = s.responses.images.back();
  ASSERT_EQ(last->x(), 12u);
  last->fel[5][5] = 50;
  last->fel[4][5] = last->fel[5][4] = last->fel[5][6] = last->fel[6][5] = 20;
  s.list.push_back(new CornerDescriptor());
  EXPECT_EQ(s.harris(10, 0), "2 cgood 1 cbad 1 all 2\n");
  ASSERT_EQ(s.list.size(), 2u);
  const CornerDescriptor *r = s.list[1];
  const float f = s.laps.scales[3];
  EXPECT_EQ(r->x, 10 * f);
  EXPECT_EQ(r->y, 12 * f);
  EXPECT_EQ(r->cornerness, 50);
  EXPECT_FLOAT_EQ(r->cornerScale, 2 * between(s.laps.scales, 4, 0.25f));
  EXPECT_EQ(r->lapLevel, 4);
  EXPECT_EQ(r->pyrLevel, 3);
  EXPECT_EQ(r->extremum_type, 1);
  EXPECT_EQ(r->point_type, 0);
  EXPECT_EQ(r->angle, 1000);
  EXPECT_EQ(r->size, 0);
  EXPECT_EQ(r->vec, nullptr);
  EXPECT_EQ(r->featureA, 0.1f);
  EXPECT_EQ(r->mi11, 1);
  EXPECT_EQ(r->mi12, 0);
  EXPECT_EQ(r->mi21, 0);
  EXPECT_EQ(r->mi22, 1);
}

TEST(HarrisLap2, DiagonalNeighboursOnlyHaveToBeSmaller) {
  Scan s;
  placePeak(s.responses.images[3], 50, 20, 20, 20, 20);
  s.responses.images[3]->fel[11][9] = -5;  // below the threshold: fine
  EXPECT_EQ(s.harris(10, 0), "1 cgood 1 cbad 0 all 1\n");
  s.responses.images[3]->fel[13][11] = 50;  // as large as the centre: no peak
  deleteCorners(s.list);
  EXPECT_EQ(s.harris(10, 0), "0 cgood 0 cbad 0 all 0\n");
}

TEST(HarrisLap2, HessianPointsGetSubPixelPositions) {
  Scan s;
  placePeak(s.responses.images[3], 50, 40, 20, 30, 20);
  s.harris(10, 2);
  ASSERT_EQ(s.list.size(), 1u);
  const float f = s.laps.scales[3];
  EXPECT_FLOAT_EQ(s.list[0]->x, (10 + interpPeak(20, 50, 30)) * f);
  EXPECT_FLOAT_EQ(s.list[0]->y, (12 + interpPeak(40, 50, 20)) * f);
  EXPECT_NEAR(s.list[0]->x / f, 10.1f, 1e-5);
  EXPECT_NEAR(s.list[0]->y / f, 11.75f, 1e-5);
  EXPECT_EQ(s.list[0]->point_type, 2);
  EXPECT_EQ(s.list[0]->mi11, 1);
  // Harris points stay on the level's grid.
  deleteCorners(s.list);
  s.harris(10, 0);
  ASSERT_EQ(s.list.size(), 1u);
  EXPECT_EQ(s.list[0]->x, 10 * f);
}

TEST(HarrisLap2, TypeOneTakesTheNormalisedMomentShape) {
  Scan s;
  placePeak(s.responses.images[3], 50, 20, 20, 20, 20);
  placePeak(s.responses.images[5], 50, 20, 20, 20, 20);
  s.xx.images[3]->fel[12][10] = 4;
  s.yy.images[3]->fel[12][10] = 1;
  // Level 5 has an all-zero moment matrix: no inverse square root, so the
  // region keeps the identity shape.
  s.harris(10, 1);
  ASSERT_EQ(s.list.size(), 2u);
  EXPECT_NEAR(s.list[0]->mi11, 0.70710678f, 1e-6);
  EXPECT_NEAR(s.list[0]->mi22, 1.41421356f, 1e-6);
  EXPECT_NEAR(s.list[0]->mi12, 0, 1e-6);
  EXPECT_EQ(s.list[0]->mi12, s.list[0]->mi21);
  EXPECT_EQ(s.list[0]->point_type, 1);
  EXPECT_EQ(s.list[1]->pyrLevel, 5);
  EXPECT_EQ(s.list[1]->mi11, 1);
  EXPECT_EQ(s.list[1]->mi12, 0);
  EXPECT_EQ(s.list[1]->mi22, 1);
}

TEST(EdgeLap, EveryPixelAboveTheThresholdIsACandidate) {
  Scan s;
  s.responses.images[3]->fel[12][10] = 40;
  s.responses.images[3]->fel[12][11] = 45;  // neighbours need not be smaller
  s.responses.images[3]->fel[20][20] = 30;  // equal to the threshold: no
  s.responses.images[1]->fel[20][20] = 90;  // level 1: rejected
  s.responses.images[3]->fel[4][20] = 90;   // inside the 5-pixel border
  s.list.push_back(new CornerDescriptor());
  EXPECT_EQ(s.edges(30, 0), "cgood 2 cbad 1 all 3\n");
  ASSERT_EQ(s.list.size(), 3u);
  const CornerDescriptor *r = s.list[1];
  const float f = s.laps.scales[3];
  EXPECT_EQ(r->x, 10 * f);
  EXPECT_EQ(r->y, 12 * f);
  EXPECT_EQ(r->cornerness, 40);
  EXPECT_FLOAT_EQ(r->cornerScale, between(s.laps.scales, 4, 0.25f));  // not doubled
  EXPECT_EQ(r->lapLevel, 4);
  EXPECT_EQ(r->pyrLevel, 3);
  EXPECT_EQ(r->featureA, 0.1f);
  EXPECT_EQ(s.list[2]->x, 11 * f);
}

TEST(EdgeLap, TypeOneStoresTheEigenvalueFactorsNotTheShape) {
  Scan s;
  s.responses.images[3]->fel[12][10] = 40;
  s.responses.images[4]->fel[12][10] = 40;  // zero moments: defaults kept
  s.xx.images[3]->fel[12][10] = 4;
  s.yy.images[3]->fel[12][10] = 1;
  s.edges(30, 1);
  ASSERT_EQ(s.list.size(), 2u);
  EXPECT_NEAR(s.list[0]->featureA, 1.41421356f, 1e-6);
  EXPECT_NEAR(s.list[0]->featureB, 0.5f, 1e-6);
  EXPECT_EQ(s.list[0]->mi11, 1);
  EXPECT_EQ(s.list[0]->mi22, 1);
  EXPECT_EQ(s.list[1]->featureA, 0.1f);
  EXPECT_EQ(s.list[1]->featureB, 0);
}

TEST(EdgeLap, TypeOneWithoutMomentImagesKeepsTheDefaults) {
  Scan s;
  s.responses.images[3]->fel[12][10] = 40;
  std::vector<ImageContent *> none;
  ReportCapture capture;
  edge_lap(s.responses.images, none, none, none, s.laps.images, s.laps.scales, s.list, 30, 1);
  EXPECT_EQ(capture.text(), "cgood 1 cbad 0 all 1\n");
  ASSERT_EQ(s.list.size(), 1u);
  EXPECT_EQ(s.list[0]->featureA, 0.1f);
}

}  // namespace
