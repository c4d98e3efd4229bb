/*
 * Tests filterFeaturesByClustering and its helpers. Features are taken by extremum_type, maxima
 * first and then minima, and those whose descriptor has the common length are clustered on their
 * descriptors up to the threshold. Groups whose members differ too much in position, scale or
 * angle do not stay together. The list is replaced by group records whose vec is the member mean,
 * whose radius is the summed per-coordinate variance, and whose position, scale, angle and
 * extremum type come from the first member. Features that are not extrema or have another
 * descriptor length come back in the returned list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "clustering/clrnncagglo.h"
#include "features/corner.h"

namespace {

std::vector<float> descriptor(int n, float base) {
  std::vector<float> d(n);
  // Equal bases give identical descriptors, and bases differing by b shift every value by b.
  for (int k = 0; k < n; k++) d[k] = base + 0.01f * k;
  return d;
}

CornerDescriptor *feature(int extremum, const std::vector<float> &desc, float x = 10, float y = 10,
                          float scale = 2, float angle = 0.5f) {
  CornerDescriptor *f = new CornerDescriptor();
  f->extremum_type = extremum;
  f->x = x;
  f->y = y;
  f->cornerScale = scale;
  f->angle = angle;
  f->allocVec((int)desc.size());
  for (size_t k = 0; k < desc.size(); k++) f->vec[k] = desc[k];
  return f;
}

std::vector<float> values(const CornerDescriptor *f) { return std::vector<float>(f->vec, f->vec + f->size); }

// Runs the filter with its report captured; frees what it drops (the
// features no group holds).
std::string filter(FeatureList &list, float threshold) {
  ReportCapture capture;
  FeatureList dropped = filterFeaturesByClustering(list, threshold);
  deleteCorners(dropped);
  return capture.text();
}

TEST(FeatureFilter, EqualMaximaFormOneGroupBesideTheMinimum) {
  const std::vector<float> common = descriptor(128, 1.0f);
  CornerDescriptor *max1 = feature(1, common);
  CornerDescriptor *max2 = feature(1, common);
  CornerDescriptor *min1 = feature(-1, descriptor(128, 5.0f), 40, 40, 3, -1.0f);
  FeatureList list{max1, min1, max2};
  // The maxima have identical descriptors and geometry, so they form one group of radius 0. The
  // minimum is clustered separately and becomes a group of its own after it.
  filter(list, 0.5f);

  ASSERT_EQ(list.size(), 2u);
  CornerDescriptor *g = list[0];
  EXPECT_EQ(g->groupedFeatures, (FeatureList{max1, max2}));
  EXPECT_EQ(g->memberCount, 2);
  EXPECT_EQ(values(g), common);
  EXPECT_EQ(g->radius, 0.0f);
  EXPECT_EQ(g->extremum_type, 1);
  ASSERT_NE(g->clusterName, nullptr);
  EXPECT_STREQ(g->clusterName, "cluster");
  EXPECT_EQ(g->clusterLevel, 0);
  EXPECT_EQ(list[1]->groupedFeatures, (FeatureList{min1}));
  EXPECT_EQ(list[1]->extremum_type, -1);
  EXPECT_EQ(list[1]->memberCount, 1);

  // Groups stand where their first member stands, so they keep a finite ellipse.
  EXPECT_EQ(g->x, 10.0f);
  EXPECT_EQ(g->cornerScale, 2.0f);
  EXPECT_EQ(g->angle, 0.5f);
  EXPECT_EQ(list[1]->x, 40.0f);
  EXPECT_EQ(list[1]->cornerScale, 3.0f);
  EXPECT_EQ(list[1]->angle, -1.0f);
  std::ostringstream out;
  EXPECT_TRUE(g->writeCommon2(out));
  // The group's geometry is copied from a real member, so the written record holds no inf or nan.
  EXPECT_EQ(out.str().find("inf"), std::string::npos);
  EXPECT_EQ(out.str().find("nan"), std::string::npos);
  deleteCorners(list);
}

TEST(FeatureFilter, DistantMaximaWithEqualDescriptorsAreSplitByPosition) {
  const std::vector<float> common = descriptor(128, 1.0f);
  FeatureList list{feature(1, common, 10, 10), feature(1, common, 20, 10),
                   feature(-1, descriptor(128, 3.0f))};
  // Identical descriptors cluster into one, as the report's "before: 2 after: 1" shows, but
  // features 10 pixels apart end in separate records.
  const std::string report = filter(list, 1.0f);
  EXPECT_NE(report.find("clustering 2 features of dimension 128 up to threshold 1 ...\n"),
            std::string::npos);
  EXPECT_NE(report.find("before: 2 after: 1\n"), std::string::npos);
  EXPECT_NE(report.find("before: 1 after: 1\n"), std::string::npos);
  ASSERT_EQ(list.size(), 3u);
  for (CornerDescriptor *g : list) EXPECT_EQ(g->groupedFeatures.size(), 1u);
  EXPECT_EQ(list[0]->x, 10.0f);
  EXPECT_EQ(list[1]->x, 20.0f);
  deleteCorners(list);
}

struct GeometryCase {
  const char *name;
  // The scales and angles of the two features and the number of records expected.
  float scale1, scale2, angle1, angle2;
  size_t groups;
};

class FeatureFilterGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(FeatureFilterGeometry, EqualDescriptorsGroupOnlyWhenGeometryIsClose) {
  const GeometryCase &c = GetParam();
  const std::vector<float> common = descriptor(128, 1.0f);
  // Only maxima: the empty class of minima is skipped.
  FeatureList list{feature(1, common, 10, 10, c.scale1, c.angle1),
                   feature(1, common, 10, 10, c.scale2, c.angle2)};
  filter(list, 1.0f);
  EXPECT_EQ(list.size(), c.groups);
  deleteCorners(list);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FeatureFilterGeometry,
    ::testing::Values(GeometryCase{"ScaleRatio165Fails", 2, 3.3f, 0.5f, 0.5f, 2},
                      GeometryCase{"ScaleRatio155Passes", 2, 3.1f, 0.5f, 0.5f, 1},
                      GeometryCase{"AnglesAcrossMinusPiAreClose", 2, 2, 3.1f, -3.1f, 1},
                      GeometryCase{"OppositeAnglesAreFar", 2, 2, 0, 3.1416f, 2},
                      GeometryCase{"MissingAnglesAreEqual", 2, 2, 1000, 1000, 1},
                      GeometryCase{"MissingAngleIsFarFromAnAngle", 2, 2, 1000, 0.5f, 2},
                      GeometryCase{"ZeroScalesNeverJoin", 0, 0, 0.5f, 0.5f, 2}),
    [](const ::testing::TestParamInfo<GeometryCase> &info) { return std::string(info.param.name); });

TEST(FeatureFilter, CompareGeometryMeasuresRatioDistanceAndAngle) {
  const std::vector<float> d = descriptor(4, 0);
  CornerDescriptor *a = feature(1, d, 0, 0, 2, 3.1f);
  CornerDescriptor *b = feature(1, d, 6, 8, 3.3f, -3.1f);
  float pos, scale, angle;
  // The offset (6, 8) is 10 pixels long, yet pos is 5, so the position distance is scaled rather
  // than raw. The angle gap wraps around to 2pi - 6.2.
  compareGeometry(a, b, &pos, &scale, &angle);
  EXPECT_FLOAT_EQ(scale, 1.65f);
  EXPECT_GE(scale, maxScaleRatio);
  EXPECT_EQ(pos, 5.0f);
  EXPECT_NEAR(angle, 2 * M_PI - 6.2, 1e-5);
  compareGeometry(b, a, &pos, &scale, &angle);
  // The ratio is larger over smaller, so swapping the arguments still gives 1.65.
  EXPECT_EQ(scale, 3.3f / 2.0f);
  EXPECT_EQ(maxAngleDiff, 0.5236f);
  delete a;
  delete b;
}

TEST(FeatureFilter, NonExtremaAndOtherLengthsAreReportedAndHandedBack) {
  CornerDescriptor *undetermined = feature(0, descriptor(128, 1));
  CornerDescriptor *max1 = feature(1, descriptor(128, 1));
  CornerDescriptor *shorter = feature(1, descriptor(64, 1));
  FeatureList list{undetermined, max1, shorter};
  ReportCapture capture;
  // Extremum type 0 is reported as a non-extremum, and the 64-value record is handed back together
  // with it. Only max1 forms a group.
  FeatureList dropped = filterFeaturesByClustering(list, 1.0f);
  EXPECT_NE(capture.text().find("error non extremum \n"), std::string::npos);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->groupedFeatures, (FeatureList{max1}));
  EXPECT_EQ(dropped, (FeatureList{undetermined, shorter}));
  deleteCorners(list);
  deleteCorners(dropped);
}

TEST(FeatureFilter, MaximaComeFirstInRootOrder) {
  CornerDescriptor *minA = feature(-1, descriptor(128, 1), 0, 0);
  CornerDescriptor *maxB = feature(1, descriptor(128, 1), 10, 0);
  CornerDescriptor *minC = feature(-1, descriptor(128, 9), 20, 0);
  CornerDescriptor *maxD = feature(1, descriptor(128, 9), 30, 0);
  FeatureList list{minA, maxB, minC, maxD};
  // Groups follow the maxima in list order first (B, D), then the minima (A, C).
  filter(list, 1.0f);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0]->groupedFeatures[0], maxB);
  EXPECT_EQ(list[1]->groupedFeatures[0], maxD);
  EXPECT_EQ(list[2]->groupedFeatures[0], minA);
  EXPECT_EQ(list[3]->groupedFeatures[0], minC);
  deleteCorners(list);
}

TEST(FeatureFilter, TinyThresholdKeepsEveryFeatureApart) {
  FeatureList list{feature(1, descriptor(128, 1.0f)), feature(1, descriptor(128, 1.001f)),
                   feature(1, descriptor(128, 1.002f))};
  // Neighbouring descriptors differ by 0.001 in each of 128 values, a squared distance of 1.28e-4,
  // which is far above 1e-6.
  const std::string report = filter(list, 1e-6f);
  EXPECT_NE(report.find("before: 3 after: 3\n"), std::string::npos);
  EXPECT_EQ(list.size(), 3u);
  deleteCorners(list);
}

TEST(FeatureFilter, ClustersOnTheCommonDescriptorLength) {
  // Short descriptors are clustered on their own length; a record of another
  // length is reported and handed back.
  CornerDescriptor *a = feature(1, descriptor(12, 1.0f));
  CornerDescriptor *b = feature(1, descriptor(12, 1.1f));
  CornerDescriptor *odd = feature(1, descriptor(81, 1.0f));
  CornerDescriptor *none = new CornerDescriptor();
  none->extremum_type = 1;
  FeatureList list{a, odd, b, none};
  const std::string report = filter(list, 1.0f);
  // Twelve is the length shared by a and b. The 81-value record and the record with no descriptor
  // are warned about.
  EXPECT_NE(report.find("features of dimension 12 "), std::string::npos);
  EXPECT_NE(report.find("warning: feature with 81 descriptor values instead of 12"),
            std::string::npos);
  EXPECT_NE(report.find("warning: feature with 0 descriptor values instead of 12"),
            std::string::npos);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->groupedFeatures, (FeatureList{a, b}));
  ASSERT_EQ(list[0]->size, 12);
  // The mean of 1.0 and 1.1 is 1.05 in the first value. Each value's variance is 0.05^2, summed
  // over 12 values.
  EXPECT_FLOAT_EQ(list[0]->vec[0], 1.05f);
  EXPECT_NEAR(list[0]->radius, 12 * 0.05 * 0.05, 1e-5);
  deleteCorners(list);  // odd and none were handed back and freed by filter()
}

TEST(FeatureFilter, EmptyListGivesNoGroups) {
  FeatureList list;
  // With no features, no group is built and clusterMeanVar reports an error.
  const std::string report = filter(list, 1.0f);
  EXPECT_TRUE(list.empty());
  EXPECT_NE(report.find("clustering error in clusterMeanVar \n"), std::string::npos);
}

TEST(MergeFeatureClusters, AppliesMergesAboveMinusTheThreshold) {
  const std::vector<float> d = descriptor(2, 0);
  FeatureList features{feature(1, d), feature(1, d), feature(1, d)};
  struct Case {
    float threshold;
    std::vector<FeatureList> groups;
  };
  // Both merges absorb into index 2, at similarities -1 and -2.
  const std::vector<ClMerge> merges{{2, 0, -1.0f, 2}, {2, 1, -2.0f, 2}};
  // A merge is applied only when its similarity is above minus the threshold: -0.5 rejects both
  // merges, -2 takes only the first, and -2.5 takes both.
  const std::vector<Case> cases{
      {0.5f, {{features[0]}, {features[1]}, {features[2]}}},
      {2.0f, {{features[1]}, {features[0], features[2]}}},  // -2 is not above -2
      {2.5f, {{features[0], features[1], features[2]}}},
  };
  for (const Case &c : cases) {
    FeatureList groups;
    mergeFeatureClusters(merges, features, groups, c.threshold);
    ASSERT_EQ(groups.size(), c.groups.size()) << c.threshold;
    for (size_t i = 0; i < groups.size(); i++)
      EXPECT_EQ(groups[i]->groupedFeatures, c.groups[i]) << c.threshold;
    for (CornerDescriptor *g : groups) delete g;
  }
  for (CornerDescriptor *f : features) delete f;
}

TEST(SplitByAdjacency, TakesTheBestConnectedMemberWithItsNeighbours) {
  const std::vector<float> d = descriptor(2, 0);
  FeatureList m{feature(1, d), feature(1, d), feature(1, d), feature(1, d), feature(1, d)};
  // 0-1, 1-2 and 3-4 are adjacent; 1 has the most neighbours.
  ImageContent adjacency(5u, 5u, "uchar");
  const int links[][2] = {{0, 1}, {1, 2}, {3, 4}};
  for (int i = 0; i < 5; i++)
    for (int j = 0; j < 5; j++) adjacency.bel[i][j] = (i == j) ? 255 : 0;
  for (const auto &l : links) adjacency.bel[l[0]][l[1]] = adjacency.bel[l[1]][l[0]] = 255;
  FeatureList groups;
  splitByAdjacency(&adjacency, m, groups);
  ASSERT_EQ(groups.size(), 2u);
  // The first group takes member 1 together with its neighbours in index order. The remaining 3
  // and 4 form the second group.
  EXPECT_EQ(groups[0]->groupedFeatures, (FeatureList{m[0], m[1], m[2]}));
  EXPECT_EQ(groups[1]->groupedFeatures, (FeatureList{m[3], m[4]}));
  deleteCorners(groups);
}

TEST(ClusterMeanVar, SummarisesEveryGroup) {
  CornerDescriptor *a = feature(-1, {0, 0}, 1, 2, 4, 0.25f);
  CornerDescriptor *b = feature(1, {2, 0});
  CornerDescriptor *group = newGroupRecord();
  group->groupedFeatures = {a, b};
  CornerDescriptor *named = newGroupRecord();
  named->clusterName = new char[512];
  std::strcpy(named->clusterName, "home.pgm");
  named->groupedFeatures = {feature(1, {4, 4})};
  // The null entry is skipped.
  FeatureList list{group, nullptr, named};
  clusterMeanVar(list);
  // The mean of (0, 0) and (2, 0) is (1, 0), and the variances 1 and 0 sum to a radius of 1.
  // Extremum type and geometry come from the first member a.
  EXPECT_EQ(values(group), (std::vector<float>{1, 0}));
  EXPECT_EQ(group->radius, 1.0f);
  EXPECT_EQ(group->memberCount, 2);
  EXPECT_EQ(group->extremum_type, -1);
  EXPECT_EQ(group->x, 1.0f);
  EXPECT_EQ(group->y, 2.0f);
  EXPECT_EQ(group->cornerScale, 4.0f);
  EXPECT_EQ(group->angle, 0.25f);
  // A group that already has a name keeps it.
  EXPECT_STREQ(named->clusterName, "home.pgm");
  EXPECT_EQ(values(named), (std::vector<float>{4, 4}));
  deleteCorners(list);
}

TEST(ClusterMeanVar, ReportsAnEmptyList) {
  FeatureList empty;
  ReportCapture capture;
  clusterMeanVar(empty);
  EXPECT_EQ(capture.text(), "clustering error in clusterMeanVar \n");
}

TEST(CollectLeafFeatures, DescendsThroughHigherLevels) {
  CornerDescriptor *leaf1 = feature(1, {1});
  CornerDescriptor *leaf2 = feature(1, {2});
  CornerDescriptor *inner = newGroupRecord();
  inner->clusterLevel = 2;
  inner->groupedFeatures = {leaf1, leaf2};
  CornerDescriptor *outer = newGroupRecord();
  outer->clusterLevel = 3;
  outer->groupedFeatures = {inner};
  CornerDescriptor *plain = feature(1, {3});
  FeatureList list{outer, plain};

  FeatureList leaves;
  // Level 0 descends to the leaves. With 2, outer (level 3) is opened but inner (level 2) is kept
  // whole.
  collectLeafFeatures(list, leaves, 0);
  EXPECT_EQ(leaves, (FeatureList{leaf1, leaf2, plain}));
  leaves.clear();
  collectLeafFeatures(list, leaves, 2);
  EXPECT_EQ(leaves, (FeatureList{inner, plain}));
  deleteCorners(list);
}

TEST(FeatureFilterHelpers, PointsFeaturesAndMeanDistance) {
  FeatureList features{feature(1, {1, 2, 3}), feature(1, {4, 5, 6})};
  std::vector<ClPoint> points;
  // Each feature's vec becomes a point of the same length.
  featuresToPoints(features, points);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[1].dim(), 3);
  EXPECT_EQ(points[1].at(2), 6.0f);

  FeatureList back;
  // Rebuilt records carry the point's values, weight 1 and no members.
  pointsToFeatures(points, back);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(values(back[0]), (std::vector<float>{1, 2, 3}));
  EXPECT_TRUE(back[0]->groupedFeatures.empty());
  EXPECT_EQ(back[0]->weight, 1.0f);

  clearPoints(points);
  EXPECT_TRUE(points.empty());
  // The first values of the pairs average to (1 + 2 + 6) / 3 = 3. An empty list gives 0.
  EXPECT_EQ(meanDistance({{1.0f, 0}, {2.0f, 1}, {6.0f, 2}}), 3.0f);
  EXPECT_EQ(meanDistance({}), 0.0f);
  deleteCorners(features);
  deleteCorners(back);
}

}  // namespace
