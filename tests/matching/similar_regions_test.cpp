// Removal of near-duplicate regions and the group mean.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "ImageContent/report.h"
#include "matching/similarRegions.h"

namespace {

// Symmetric unit-determinant shape with axis ratio `ratio` along `theta`.
CornerDescriptor *shaped(float x, float y, float scale, double ratio, double theta) {
  CornerDescriptor *r = new CornerDescriptor();
  r->x = x;
  r->y = y;
  r->cornerScale = scale;
  const double a = std::sqrt(ratio), b = 1 / a, c = std::cos(theta), s = std::sin(theta);
  r->mi11 = (float)(a * c * c + b * s * s);
  r->mi22 = (float)(a * s * s + b * c * c);
  r->mi12 = r->mi21 = (float)((a - b) * c * s);
  return r;
}

std::string removeCapturing(FeatureList &list) {
  ReportCapture capture;
  removeSimilarPoints(list);
  return capture.text();
}

// Equal shapes of scale 5: 2 pixels apart they merge into one record at the
// midpoint with the same shape; 3 pixels apart (not below 0.6 x 5) they stay.
TEST(RemoveSimilarPoints, TwoPixelsMergeThreeStay) {
  struct Case {
    float dx;
    size_t after;
    const char *tail;
  } cases[] = {{2, 1, "size bef: 2 aft: 1\n"}, {3, 2, "size bef: 2 aft: 2\n"}};
  for (const Case &c : cases) {
    FeatureList list{shaped(50, 50, 5, 2, 0.7), shaped(50 + c.dx, 50, 5, 2, 0.7)};
    const float m11 = list[0]->mi11, m12 = list[0]->mi12, m22 = list[0]->mi22;
    const std::string out = removeCapturing(list);
    ASSERT_EQ(list.size(), c.after);
    const std::string first = "\rRemoving similar points 2   ";
    EXPECT_EQ(out.rfind(first, 0), 0u) << out;
    EXPECT_EQ(out.substr(out.size() - std::string(c.tail).size()), c.tail);
    if (c.after == 1) {
      EXPECT_EQ(out, first + "\n" + c.tail);
      EXPECT_FLOAT_EQ(list[0]->x, 51);
      EXPECT_FLOAT_EQ(list[0]->y, 50);
      EXPECT_FLOAT_EQ(list[0]->cornerScale, 5);
      EXPECT_NEAR(list[0]->mi11, m11, 1e-5);
      EXPECT_NEAR(list[0]->mi12, m12, 1e-5);
      EXPECT_NEAR(list[0]->mi21, m12, 1e-5);
      EXPECT_NEAR(list[0]->mi22, m22, 1e-5);
    } else {
      EXPECT_EQ(out, first + "\rRemoving similar points 1   \n" + c.tail);
      EXPECT_EQ(list[1]->x, 53);
    }
    deleteCorners(list);
  }
}

TEST(RemoveSimilarPoints, EmptyAndSingle) {
  FeatureList list;
  EXPECT_EQ(removeCapturing(list), "\nsize bef: 0 aft: 0\n");
  EXPECT_TRUE(list.empty());
  list.push_back(shaped(5, 6, 3, 1.5, 0.2));
  const float m11 = list[0]->mi11;
  EXPECT_EQ(removeCapturing(list), "\rRemoving similar points 1   \nsize bef: 1 aft: 1\n");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->mi11, m11);
  EXPECT_EQ(list[0]->x, 5);
  deleteCorners(list);
}

// Each test separates a candidate from the reference (scale 10 at the origin
// of the shapes' comparison) on its own.
struct Pair {
  const char *what;
  float scale, ratio, theta;  // of the candidate; the reference has 10, 2, 1.0
  size_t after;
};

class SimilarityTests : public ::testing::TestWithParam<Pair> {};

TEST_P(SimilarityTests, EachTestSeparates) {
  const Pair p = GetParam();
  FeatureList list{shaped(40, 40, 10, 2, 1.0), shaped(41, 40, p.scale, p.ratio, p.theta)};
  removeCapturing(list);
  EXPECT_EQ(list.size(), p.after) << p.what;
  deleteCorners(list);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimilarityTests,
    ::testing::Values(Pair{"same", 10, 2, 1.0, 1}, Pair{"scale 4", 4, 2, 1.0, 2},
                      Pair{"scale 0", 0, 2, 1.0, 2}, Pair{"scale 8", 8, 2, 1.0, 1},
                      Pair{"orientation +0.19", 10, 2, 1.19f, 1},
                      Pair{"orientation +0.21", 10, 2, 1.21f, 2},
                      Pair{"ratio 1.75", 10, 1.75f, 1.0, 1}, Pair{"ratio 1.6", 10, 1.6f, 1.0, 2},
                      Pair{"ratio 2.6", 10, 2.6f, 1.0, 2}));

// The grouping is greedy around the first remaining record; records that
// joined an earlier group are gone, the others keep their order.
TEST(RemoveSimilarPoints, GreedyGroupsKeepOrder) {
  FeatureList list{shaped(10, 10, 5, 2, 0.5), shaped(30, 30, 5, 2, 0.5),
                   shaped(12, 10, 5, 2, 0.5), shaped(14, 10, 5, 2, 0.5),
                   shaped(31, 30, 5, 2, 0.5)};
  CornerDescriptor *second = list[1], *fourth = list[3];
  const std::string out = removeCapturing(list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_FLOAT_EQ(list[0]->x, 11);  // mean of 10 and 12
  EXPECT_EQ(list[1], second);
  EXPECT_FLOAT_EQ(second->x, 30.5f);
  EXPECT_EQ(list[2], fourth);  // 4 pixels from the first reference: its own group
  EXPECT_EQ(out.substr(out.size() - 19), "size bef: 5 aft: 3\n");
  deleteCorners(list);
}

// Records that are not finite never join and never spoil a mean.
TEST(RemoveSimilarPoints, NonFiniteRecordsStayApart) {
  FeatureList list{shaped(10, 10, 5, 2, 0.5), shaped(NAN, 10, 5, 2, 0.5),
                   shaped(11, 10, 5, 2, 0.5)};
  list[2]->mi11 = NAN;
  removeCapturing(list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->x, 10);
  deleteCorners(list);
}

// The mean shape is rebuilt from mean ratio and mean orientations with unit
// determinant; position and scale are plain means.
TEST(GetMeanAffine, MeanOfTwoShapes) {
  FeatureList group{shaped(0, 0, 4, 2, 0.4), shaped(2, 4, 6, 3, 0.6)};
  getMeanAffine(group);
  const CornerDescriptor *m = group[0];
  EXPECT_FLOAT_EQ(m->x, 1);
  EXPECT_FLOAT_EQ(m->y, 2);
  EXPECT_FLOAT_EQ(m->cornerScale, 5);
  CornerDescriptor *expected = shaped(0, 0, 5, 2.5, 0.5);
  EXPECT_NEAR(m->mi11, expected->mi11, 1e-5);
  EXPECT_NEAR(m->mi12, expected->mi12, 1e-5);
  EXPECT_NEAR(m->mi21, expected->mi21, 1e-5);
  EXPECT_NEAR(m->mi22, expected->mi22, 1e-5);
  EXPECT_NEAR(m->mi11 * m->mi22 - m->mi12 * m->mi21, 1, 1e-5);
  EXPECT_EQ(group[1]->x, 2);  // the others are not changed
  delete expected;
  deleteCorners(group);
}

// The grouping as stated: every remaining record tested against each
// reference in list order. removeSimilarPoints must give the same records
// with the same bits and print the same lines.
std::string removeByFullScan(FeatureList &list) {
  std::ostringstream out;
  const size_t before = list.size();
  FeatureList work, kept;
  work.swap(list);
  while (!work.empty()) {
    out << "\rRemoving similar points " << work.size() << "   ";
    CornerDescriptor *R = work.front();
    work.erase(work.begin());
    FeatureList group{R}, rest;
    for (CornerDescriptor *C : work) (joinsGroupOf(*R, *C) ? group : rest).push_back(C);
    work.swap(rest);
    if (group.size() > 1) {
      getMeanAffine(group);
      FeatureList merged(group.begin() + 1, group.end());
      deleteCorners(merged);
    }
    kept.push_back(R);
  }
  list.swap(kept);
  out << "\nsize bef: " << before << " aft: " << list.size() << "\n";
  return out.str();
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Random lists of regions crowded around a few hundred centres (so that
// many merge), with a sprinkling of records that are not finite, have
// scales that are zero, negative, tiny or infinite, or lie far out.
TEST(RemoveSimilarPoints, SameAsFullScanOnRandomLists) {
  for (unsigned seed = 1; seed <= 5; seed++) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> u(0, 1);
    const int n = 600, centres = 40 + 40 * (seed % 3);
    FeatureList models;
    for (int i = 0; i < centres; i++)
      models.push_back(shaped(u(g) * 400, u(g) * 300, std::exp(u(g) * 4), 1 + u(g) * 3,
                              u(g) * 3.14159));
    FeatureList fast, full;
    for (int i = 0; i < n; i++) {
      const CornerDescriptor &m = *models[g() % models.size()];
      const float spread = seed % 2 ? 0.5f : 2.0f;
      CornerDescriptor *r = shaped(m.x + (u(g) - 0.5f) * spread * m.cornerScale,
                                   m.y + (u(g) - 0.5f) * spread * m.cornerScale,
                                   m.cornerScale * (0.75f + 0.5f * u(g)), 1 + u(g) * 0.3 * seed,
                                   std::acos(std::fmin(1.0f, std::fabs(m.mi11))) + u(g) * 0.3);
      r->mi21 *= 1 + 0.01f * (u(g) - 0.5f);
      switch (g() % 100) {
        case 0: r->x = NAN; break;
        case 1: r->cornerScale = 0; break;
        case 2: r->cornerScale = -r->cornerScale; break;
        case 3: r->mi11 = NAN; break;
        case 4: r->cornerScale = 1e-30f; break;
        case 5: r->x = 1e30f; break;
        case 6: r->cornerScale = INFINITY; break;
        case 7: r->mi11 = r->mi12 = r->mi21 = r->mi22 = 0; break;
      }
      CornerDescriptor *copy = new CornerDescriptor();
      copy->x = r->x;
      copy->y = r->y;
      copy->cornerScale = r->cornerScale;
      copy->mi11 = r->mi11;
      copy->mi12 = r->mi12;
      copy->mi21 = r->mi21;
      copy->mi22 = r->mi22;
      fast.push_back(r);
      full.push_back(copy);
    }
    const std::string fullOut = removeByFullScan(full);
    const std::string fastOut = removeCapturing(fast);
    EXPECT_EQ(fastOut, fullOut) << seed;
    ASSERT_EQ(fast.size(), full.size()) << seed;
    EXPECT_LT(fast.size(), (size_t)n * 9 / 10) << "too few merges to tell anything, seed " << seed;
    for (size_t i = 0; i < fast.size(); i++) {
      const CornerDescriptor &a = *fast[i], &b = *full[i];
      ASSERT_TRUE(sameBits(a.x, b.x) && sameBits(a.y, b.y) &&
                  sameBits(a.cornerScale, b.cornerScale) && sameBits(a.mi11, b.mi11) &&
                  sameBits(a.mi12, b.mi12) && sameBits(a.mi21, b.mi21) &&
                  sameBits(a.mi22, b.mi22))
          << "seed " << seed << " record " << i;
    }
    deleteCorners(fast);
    deleteCorners(full);
    deleteCorners(models);
  }
}

TEST(Square, Float) { EXPECT_EQ(square(-1.5f), 2.25f); }

}  // namespace
