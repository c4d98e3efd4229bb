#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageContent/report.h"
#include "clustering/clrnncagglo.h"
#include "features/corner.h"

namespace {

// One group record per feature, each holding its feature, as the filter's
// records of the initial clustering.
FeatureList singleFeatureGroups(int n) {
  FeatureList records;
  for (int i = 0; i < n; i++) {
    CornerDescriptor *f = new CornerDescriptor();
    f->extremum_type = 1;
    f->allocVec(2);
    f->vec[0] = (float)i;
    CornerDescriptor *g = newGroupRecord();
    g->groupedFeatures.push_back(f);
    records.push_back(g);
  }
  return records;
}

struct LevelsRun {
  FeatureList records, top;
  std::string output;
};

LevelsRun runLevels(std::vector<ClMerge> merges, int n, float start, float end, int levels) {
  LevelsRun run;
  run.records = singleFeatureGroups(n);
  ReportCapture capture;
  clusterLevels(merges, run.records, run.top, start, end, levels);
  run.output = capture.text();
  return run;
}

// Merges of four features at distances 1, 2 and 10 (given out of order).
const std::vector<ClMerge> kMerges{{3, 2, -10.0f, 3}, {1, 0, -1.0f, 1}, {2, 1, -2.0f, 2}};

TEST(ClusterLevels, ThreeLevelsOverTwoSteps) {
  LevelsRun run = runLevels(kMerges, 4, 1.5f, 5.5f, 2);
  EXPECT_EQ(run.output,
            "3 levels DONE \n"
            "1 top clusters from 2 features \n");
  // Distance 1 joined 0 into 1 in the first phase; distance 2 opened level 3
  // and joined 1 into 2; distance 10 lies beyond the end threshold.
  EXPECT_EQ(run.records[0], nullptr);
  EXPECT_EQ(run.records[1], nullptr);
  ASSERT_EQ(run.top.size(), 1u);
  EXPECT_EQ(run.top[0], run.records[2]);
  ASSERT_EQ(run.top[0]->groupedFeatures.size(), 2u);
  EXPECT_EQ(run.top[0]->groupedFeatures[0]->vec[0], 1.0f);
  EXPECT_EQ(run.top[0]->groupedFeatures[1]->vec[0], 0.0f);
  EXPECT_EQ(run.top[0]->memberCount, 2);
  // The single-feature cluster became a level-3 summary of its feature.
  ASSERT_NE(run.records[3], nullptr);
  EXPECT_EQ(run.records[3]->clusterLevel, 3);
  EXPECT_TRUE(run.records[3]->groupedFeatures.empty());
  EXPECT_EQ(run.records[3]->vec[0], 3.0f);
  deleteCorners(run.records);
}

TEST(ClusterLevels, NoLevelsMeansOnlyTheFirstPhase) {
  LevelsRun run = runLevels(kMerges, 4, 1.5f, 100.0f, 0);
  EXPECT_EQ(run.output,
            "2 levels DONE \n"
            "1 top clusters from 2 features \n");
  ASSERT_EQ(run.top.size(), 1u);
  EXPECT_EQ(run.top[0], run.records[1]);
  EXPECT_EQ(run.records[2]->clusterLevel, 2);
  deleteCorners(run.records);
}

TEST(ClusterLevels, EmptyMergeListDoesNothing) {
  LevelsRun run = runLevels({}, 2, 1.0f, 5.0f, 2);
  EXPECT_EQ(run.output, "");
  EXPECT_TRUE(run.top.empty());
  ASSERT_EQ(run.records.size(), 2u);
  EXPECT_EQ(run.records[0]->groupedFeatures.size(), 1u);
  EXPECT_EQ(run.records[1]->groupedFeatures.size(), 1u);
  deleteCorners(run.records);
}

}  // namespace
