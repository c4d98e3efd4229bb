/*
 * Tests ClRNNCAgglo, whose merge similarity is minus the squared distance between two cluster
 * means minus their variances, and the initialize/iterate sequence of the Cluster base class. The
 * cluster helper runs doClusterSteps on a copy of the points with the report captured. It records
 * the merges, the surviving means, the per-point labels, the variances and the printed text, and
 * it checks that the cluster count matches and that the point list was emptied. ScriptedCluster
 * logs which virtual steps the base class drives and returns scripted errors, so call order and
 * the stopping rule can be checked without a real algorithm. The last two tests compare the
 * shortened similarity and the chain's merges against full computations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ImageContent/report.h"
#include "clustering/clrnncagglo.h"

namespace {

// Wraps each value as a one-dimensional point.
std::vector<ClPoint> line(const std::vector<float> &values) {
  std::vector<ClPoint> points;
  for (float v : values) points.push_back(ClPoint(1, v));
  return points;
}

struct AggloRun {
  std::vector<ClMerge> merges;
  std::vector<ClPoint> clusters;
  std::vector<int> labels;
  std::vector<double> variances;
  std::string output;
};

AggloRun cluster(const std::vector<ClPoint> &input, double minSimilarity) {
  // The agglomerator is built on a non-const vector, so the const input is copied first.
  std::vector<ClPoint> points = input;
  ClRNNCAgglo agglo(points);
  // Passing the point count starts with one cluster per point, so labels are point indices until
  // merges join them.
  agglo.initialize((int)points.size());
  ReportCapture capture;
  EXPECT_TRUE(agglo.doClusterSteps(minSimilarity));
  AggloRun run;
  run.output = capture.text();
  run.merges = agglo.vMerges;
  run.clusters = agglo.vClusters;
  run.labels = agglo.vPointCluster;
  run.variances = agglo.vVariance;
  EXPECT_EQ(agglo.m_nClusters, (int)agglo.vClusters.size());
  EXPECT_TRUE(agglo.vPoints.empty());
  return run;
}

// The absorbing cluster is always idxA: idxMerged must repeat it, and idxB disappears into it.
void expectMerge(const ClMerge &m, int a, int b, float similarity) {
  EXPECT_EQ(m.idxA, a);
  EXPECT_EQ(m.idxB, b);
  EXPECT_EQ(m.similarity, similarity);
  EXPECT_EQ(m.idxMerged, a);
}

TEST(ClRNNCAgglo, SinglePointMakesNoMerge) {
  // A single point has no pair, so nothing can merge even with a floor of -1.
  AggloRun run = cluster(line({4}), -1);
  EXPECT_TRUE(run.merges.empty());
  ASSERT_EQ(run.clusters.size(), 1u);
  EXPECT_EQ(run.labels, (std::vector<int>{0}));
}

TEST(ClRNNCAgglo, IdenticalPointsMergeAtSimilarityZero) {
  // The squared distance is 0, so the similarity is 0, which is above -1. The merge lists the
  // later index 1 as the one that absorbs 0.
  AggloRun run = cluster(line({3, 3}), -1);
  ASSERT_EQ(run.merges.size(), 1u);
  expectMerge(run.merges[0], 1, 0, 0.0f);
  ASSERT_EQ(run.clusters.size(), 1u);
  EXPECT_EQ(run.clusters[0].at(0), 3.0f);
  EXPECT_EQ(run.labels, (std::vector<int>{0, 0}));
}

TEST(ClRNNCAgglo, PairBelowTheMinimumSimilarityStaysApart) {
  std::vector<ClPoint> points{ClPoint(std::vector<float>{0, 0}), ClPoint(std::vector<float>{1, 2})};
  // The similarity is -(1 + 4) = -5, below the floor of -4, so the pair stays apart and the labels
  // stay 0 and 1.
  AggloRun run = cluster(points, -4);
  EXPECT_TRUE(run.merges.empty());
  EXPECT_EQ(run.clusters.size(), 2u);
  EXPECT_EQ(run.labels, (std::vector<int>{0, 1}));
}

TEST(ClRNNCAgglo, ThreePointsMergeByAverageLinkage) {
  AggloRun run = cluster(line({0, 1, 10}), -100);
  ASSERT_EQ(run.merges.size(), 2u);
  // Points 0 and 1 are nearest, with similarity -1. The pair then has mean 0.5 and variance 0.25.
  expectMerge(run.merges[0], 1, 0, -1.0f);
  expectMerge(run.merges[1], 2, 1, -90.5f);  // minus the mean of 100 and 81
  ASSERT_EQ(run.clusters.size(), 1u);
  EXPECT_FLOAT_EQ(run.clusters[0].at(0), 11.0f / 3.0f);
  // Merging sizes 2 and 1 pools the variances, adding 2*1/3 times the squared gap of the means
  // (9.5^2 = 90.25), and divides by 3. The result is stored under the absorbing index 2.
  EXPECT_NEAR(run.variances[2], (2 * 0.25 + 0 + 2.0 / 3.0 * 90.25) / 3, 1e-5);
  // An absorbed entry keeps its last variance, here the pair's 0.25.
  EXPECT_EQ(run.variances[1], 0.25);
  EXPECT_EQ(run.labels, (std::vector<int>{0, 0, 0}));
}

TEST(ClRNNCAgglo, ThreePointsStopAtTheMinimumSimilarity) {
  // With a floor of -50 the second merge at -90.5 is refused, leaving the pair with mean 0.5 and
  // the lone point 10.
  AggloRun run = cluster(line({0, 1, 10}), -50);
  ASSERT_EQ(run.merges.size(), 1u);
  expectMerge(run.merges[0], 1, 0, -1.0f);
  ASSERT_EQ(run.clusters.size(), 2u);
  EXPECT_EQ(run.clusters[0].at(0), 0.5f);
  EXPECT_EQ(run.clusters[1].at(0), 10.0f);
  EXPECT_EQ(run.labels, (std::vector<int>{0, 0, 1}));
}

TEST(ClRNNCAgglo, TiesGoToTheSmallerIndex) {
  // From point 0, both 2 and -2 are at squared distance 4. The chain takes index 1, and since 1's
  // best is 0 at the same -4, they merge.
  AggloRun run = cluster(line({0, 2, -2}), -1000);
  ASSERT_EQ(run.merges.size(), 2u);
  expectMerge(run.merges[0], 1, 0, -4.0f);
  expectMerge(run.merges[1], 2, 1, -10.0f);  // 3^2 plus the pair's variance 1
}

TEST(ClRNNCAgglo, ProgressLineShowsEveryHundredClusters) {
  std::vector<float> values;
  // i*i % 97 gives 250 one-dimensional values with repeats. The floor of -1e9 lets every pair
  // merge, so 249 merges end in one cluster.
  for (int i = 0; i < 250; i++) values.push_back((float)(i * i % 97));
  AggloRun run = cluster(line(values), -1e9);
  std::set<std::string> counts;
  const std::string prefix = "\rClustering...  ";
  // Collects the number that follows each progress prefix up to the next space. Only 100 and 200
  // may appear, and the output must end with a newline.
  for (size_t at = run.output.find(prefix); at != std::string::npos;
       at = run.output.find(prefix, at + 1)) {
    const size_t start = at + prefix.size();
    counts.insert(run.output.substr(start, run.output.find(' ', start) - start));
  }
  EXPECT_EQ(counts, (std::set<std::string>{"100", "200"}));
  EXPECT_EQ(run.output.back(), '\n');
  EXPECT_EQ(run.merges.size(), 249u);
  EXPECT_EQ(run.clusters.size(), 1u);
}

TEST(ClRNNCAgglo, MergesChainToTheFinalIndex) {
  // Following idxB -> idxA from every initial index ends at a final cluster.
  std::vector<float> values{5, 1, 9, 2, 8, 3, 30, 31};
  std::vector<ClPoint> points = line(values);
  ClRNNCAgglo agglo(points);
  agglo.initialize((int)points.size());
  ReportSilence quiet;
  agglo.doClusterSteps(-20);
  std::vector<int> parent(values.size());
  for (size_t i = 0; i < parent.size(); i++) parent[i] = (int)i;
  // Each merge hangs idxB under idxA, so the merges form a forest whose roots are the surviving
  // clusters.
  for (const ClMerge &m : agglo.vMerges) parent[m.idxB] = m.idxA;
  for (size_t i = 0; i < parent.size(); i++) {
    int root = (int)i;
    while (parent[root] != root) root = parent[root];
    EXPECT_TRUE(agglo.vActive[root]);
    for (size_t j = 0; j < parent.size(); j++) {
      int other = (int)j;
      while (parent[other] != other) other = parent[other];
      // Two points must share a label exactly when they reach the same root.
      EXPECT_EQ(root == other, agglo.vPointCluster[i] == agglo.vPointCluster[j]);
    }
  }
}

TEST(ClRNNCAgglo, PrintResultsListsMeansAndCounts) {
  std::vector<ClPoint> points = line({0, 1, 10});
  ClRNNCAgglo agglo(points);
  agglo.initialize(3);
  // The error is -1 after initialize, before any step has run.
  EXPECT_EQ(agglo.m_fError, -1.0f);
  ReportCapture capture;
  agglo.doClusterSteps(-50);
  agglo.printResults();
  const std::string out = capture.text();
  // Each line shows a two-wide index, the mean in ClPoint's width-5 format and a five-wide member
  // count.
  EXPECT_EQ(out,
            "\n  ClRNNCAgglo::printResults() called.\n"
            "    Cluster  0: mean=(  0.5), points=    2\n"
            "    Cluster  1: mean=(   10), points=    1\n"
            "  done.\n");
}

TEST(ClRNNCAgglo, IterateOnlyPointsToDoClusterSteps) {
  std::vector<ClPoint> points = line({0, 1});
  ClRNNCAgglo agglo(points);
  agglo.initialize(2);
  ReportCapture capture;
  // iterate is refused for this class: it prints a pointer to doClusterSteps, returns false and
  // makes no merge.
  EXPECT_FALSE(agglo.iterate(0.1f, 5));
  EXPECT_EQ(capture.text(),
            "For class type 'ClRNNCAgglo' please use the 'doClusterSteps( double minSimilarity )' "
            "function.\n");
  EXPECT_TRUE(agglo.vMerges.empty());
}

// A minimal subclass that records the steps the base class drives and
// returns a scripted sequence of errors.
class ScriptedCluster : public Cluster {
 public:
  // Names of the overridden steps, in the order the base class called them.
  std::vector<std::string> calls;
  // Values returned by successive computeError calls. After the last one, 0 is returned.
  std::vector<float> errors;
  size_t nextError = 0;

  explicit ScriptedCluster(std::vector<ClPoint> &points) : Cluster(points) {}
  // Sizing vClusters here gives initialize(start) slots to copy the given means into.
  void allocateClusters() override { calls.push_back("allocate"); vClusters.resize(m_nClusters); }
  void initClusters() override { calls.push_back("initClusters"); }
  void initStepA() override { calls.push_back("A"); }
  void initStepB() override { calls.push_back("B"); }
  void initStepC() override { calls.push_back("C"); }
  void iterateStepA() override { calls.push_back("iterA"); }
  void iterateStepB() override { calls.push_back("iterB"); }
  float computeError() override {
    calls.push_back("error");
    return nextError < errors.size() ? errors[nextError++] : 0.0f;
  }
  void printResults() override {}
};

TEST(Cluster, InitializeRunsTheStepsInOrder) {
  std::vector<ClPoint> points = line({1, 2, 3});
  ScriptedCluster c(points);
  c.errors = {7};
  c.initialize(2);
  // initialize(n) allocates, builds the clusters, runs steps A, B and C, then stores
  // computeError's value in m_fError.
  EXPECT_EQ(c.calls, (std::vector<std::string>{"allocate", "initClusters", "A", "B", "C", "error"}));
  EXPECT_EQ(c.m_nClusters, 2);
  EXPECT_EQ(c.m_fError, 7.0f);

  ScriptedCluster s(points);
  std::vector<ClPoint> start = line({5, 6});
  s.initialize(start);
  // With explicit start means, initClusters is skipped and the means come from start.
  EXPECT_EQ(s.calls, (std::vector<std::string>{"allocate", "A", "B", "C", "error"}));
  ASSERT_EQ(s.getClusters().size(), 2u);
  EXPECT_EQ(s.getClusters()[1].at(0), 6.0f);

  // reset clears the cluster count, the means and the error.
  s.reset();
  EXPECT_EQ(s.m_nClusters, 0);
  EXPECT_TRUE(s.vClusters.empty());
  EXPECT_EQ(s.m_fError, 0.0f);
}

TEST(Cluster, IterateStopsWhenTheErrorSettles) {
  std::vector<ClPoint> points = line({1});
  ScriptedCluster c(points);
  // initialize consumes 100. The iterations then see 50 (difference 50) and 49.5 (difference 0.5,
  // below 1), so they stop after two, and 10 is never read.
  c.errors = {100, 50, 49.5f, 10};
  c.initialize(1);
  ReportCapture capture;
  EXPECT_TRUE(c.iterate(1.0f, 10));
  EXPECT_EQ(capture.text(),
            "      Iteration   1: error = 50, difference = 50\n"
            "      Iteration   2: error = 49.5, difference = 0.5\n");

  ScriptedCluster limited(points);
  limited.errors = {100, 50};
  limited.initialize(1);
  ReportSilence quiet;
  // With one iteration allowed, the difference 50 is still not below 1, so iterate reports
  // failure.
  EXPECT_FALSE(limited.iterate(1.0f, 1));
}

TEST(Cluster, IterateWithoutStepsComparesTheStartError) {
  std::vector<ClPoint> points = line({1});
  ScriptedCluster c(points);
  c.errors = {5};
  c.initialize(1);
  ReportCapture capture;
  // With zero iterations no step runs and nothing is printed. The start error 5 fails against a
  // tolerance of 1 and passes against 1e10.
  EXPECT_FALSE(c.iterate(1.0f, 0));
  EXPECT_TRUE(c.iterate(1e10f, 0));
  EXPECT_EQ(capture.text(), "");
}

TEST(Cluster, AddPointTakesTheFirstDimension) {
  std::vector<ClPoint> points = line({1});
  ScriptedCluster c(points);
  ClPoint p(1, 2.0f);
  // addPoint appends to vPoints and raises m_nPoints from 1 to 2.
  c.addPoint(p);
  EXPECT_EQ(c.m_nPoints, 2);
  EXPECT_EQ(c.vPoints.size(), 2u);
}

using ClusterDeathTest = ::testing::Test;

TEST_F(ClusterDeathTest, BadPointListsStopTheProcess) {
  std::vector<ClPoint> empty;
  // An empty list, points of mixed dimension and an added point of another dimension each abort
  // through an assertion whose text names the condition.
  EXPECT_DEATH(ClRNNCAgglo agglo(empty), "clrnncagglo.*vPoints\\.size\\(\\) >= 1");
  std::vector<ClPoint> mixed{ClPoint(2, 0.0f), ClPoint(3, 0.0f)};
  EXPECT_DEATH(ClRNNCAgglo agglo(mixed), "clrnncagglo.*vPoints\\[i\\]\\.dim\\(\\) == m_nDim");
  std::vector<ClPoint> one{ClPoint(2, 0.0f)};
  ClRNNCAgglo agglo(one);
  ClPoint other(3, 0.0f);
  EXPECT_DEATH(agglo.addPoint(other), "clrnncagglo.*pt\\.dim\\(\\) == m_nDim");
}

}  // namespace

namespace {

// The chain's search stops summing a candidate once it cannot beat the best
// so far; that shortcut must give the full similarity whenever it is above
// the floor, and never a value above the floor otherwise.
TEST(ClRNNCAgglo, ShortenedSimilarityKeepsEveryComparison) {
  // Fixed seeds make the random points, and so the expectations, repeatable.
  std::mt19937 random(3);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  const int dimension = 300;  // several blocks and a part block
  std::vector<ClPoint> points;
  for (int i = 0; i < 12; i++) {
    ClPoint p(dimension, 0.0f);
    // Scaling the noise by 1, 2 or 3 spreads the distances between points.
    for (int k = 0; k < dimension; k++) p.set(k, noise(random) * (i % 3 + 1));
    points.push_back(p);
  }
  ClRNNCAgglo agglo(points);
  agglo.initialize((int)points.size());
  // Nonzero variances on the first four clusters bring the variance term into the sums.
  for (int i = 0; i < 4; i++) agglo.vVariance[i] = 0.5 * i;
  int shortened = 0;
  for (int i = 0; i < (int)points.size(); i++)
    for (int j = 0; j < (int)points.size(); j++) {
      const float full = agglo.similarity(i, j);
      // For a negative full value, full*2 and the step toward -1e30 lie below it, while full/2 and
      // the step toward zero lie above it. Together with full itself and a very low floor, both
      // branches are exercised.
      for (float floor : {full * 2, std::nextafter(full, -1e30f), full,
                          std::nextafter(full, 0.0f), full / 2, -1e30f}) {
        const float got = agglo.similarityOrBelow(i, j, floor);
        // Above the floor the result must be exact. At or below it, any value not above the floor
        // is allowed.
        if (full > floor) {
          EXPECT_EQ(got, full) << i << " " << j << " " << floor;
        } else {
          EXPECT_LE(got, floor) << i << " " << j;
          if (got != full) shortened++;
        }
      }
    }
  EXPECT_GT(shortened, 0);  // the shortcut was taken
}

// On many points of high dimension the clustering makes the merges of a
// plain reciprocal-nearest-neighbour chain that sums every candidate in full.
TEST(ClRNNCAgglo, ChainMergesMatchAFullSearch) {
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  const int dimension = 200;
  std::vector<ClPoint> centres, points;
  // Eight centres with spread 3 per coordinate keep different groups far apart.
  for (int c = 0; c < 8; c++) {
    ClPoint centre(dimension, 0.0f);
    for (int k = 0; k < dimension; k++) centre.set(k, 3 * noise(random));
    centres.push_back(centre);
  }
  // Points cycle through the centres with unit noise, 15 per centre.
  for (int i = 0; i < 120; i++) {
    ClPoint p = centres[(size_t)i % centres.size()];
    for (int k = 0; k < dimension; k++) p.set(k, p.at(k) + noise(random));
    points.push_back(p);
  }
  // Points of one centre differ by about 2 per coordinate squared, about 400 over 200 dimensions,
  // while different centres differ by about 20 per coordinate. A floor of -600 therefore lets
  // groups form but not join.
  const double minSimilarity = -3.0 * dimension;
  const AggloRun run = cluster(points, minSimilarity);

  // The reference: the same chain, every similarity in full.
  std::vector<ClPoint> copy = points;
  ClRNNCAgglo full(copy);
  full.initialize((int)copy.size());
  const int n = (int)points.size();
  std::vector<bool> taken(n, false);
  std::vector<int> chain;
  std::vector<float> link;
  std::vector<ClMerge> merges;
  int available = n;
  // Starts a chain at the lowest free index, with a link of -1e11 so that any first neighbour is
  // accepted.
  auto start = [&]() {
    int i = 0;
    while (taken[i]) i++;
    chain.push_back(i);
    link.push_back(-1e11f);
    taken[i] = true;
    available--;
  };
  start();
  // Runs while free clusters remain or the chain still has a pair that may merge.
  while (available > 0 || chain.size() >= 2) {
    int best = -1;
    float bestSim = 0;
    for (int j = 0; j < n && available > 0; j++)
      if (!taken[j]) {
        const float sim = full.similarity(chain.back(), j);
        // The strict comparison keeps the smallest index on ties, as the real chain does.
        if (best < 0 || sim > bestSim) best = j, bestSim = sim;
      }
    // A neighbour more similar than the link into the top extends the chain; the top pair is not
    // yet reciprocal.
    if (best >= 0 && bestSim > link.back()) {
      chain.push_back(best);
      link.push_back(bestSim);
      taken[best] = true;
      available--;
    } else if (chain.size() >= 2 && link.back() >= minSimilarity) {
      const int top = chain.back(), below = chain[chain.size() - 2];
      full.mergeClusters(top, below, top);
      merges.push_back(ClMerge{top, below, link.back(), top});
      taken[top] = false;
      available++;
      chain.resize(chain.size() - 2);
      link.resize(link.size() - 2);
    } else {
      chain.clear();
      link.clear();
    }
    if (chain.empty() && available > 0) start();
  }
  // The real run must make the same merges in the same order with identical similarities.
  ASSERT_EQ(run.merges.size(), merges.size());
  ASSERT_GT(merges.size(), 100u);  // the groups formed
  for (size_t m = 0; m < merges.size(); m++) {
    EXPECT_EQ(run.merges[m].idxA, merges[m].idxA);
    EXPECT_EQ(run.merges[m].idxB, merges[m].idxB);
    EXPECT_EQ(run.merges[m].similarity, merges[m].similarity);
  }
}

}  // namespace
