// The vote budget of make-detector's runs on its own photo.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "recognition/make-detector/matchBudget.h"
#include "recognition/outside/model/greyPlane.h"
#include "recognition/outside/model/recoSettings.h"

namespace {

size_t votesOf(const MatchList &matches, const std::vector<size_t> &occurrences) {
  size_t n = 0;
  for (const auto &list : matches)
    for (const ClusterMatch &m : list) n += occurrences[(size_t)m.cluster];
  return n;
}

// Three features over clusters with 1, 2 and 3 occurrences.
MatchList smallMatches() {
  return {{{0, 0.8f}, {1, 0.9f}, {2, 0.75f}},
          {{2, 0.95f}},
          {{0, 0.72f}, {1, 0.72f}, {2, 0.99f}, {3, 0.71f}}};
}
const std::vector<size_t> kOccurrences = {1, 2, 3, 4};

// The same clusters with the same similarities, feature by feature.
void expectSameMatches(const MatchList &got, const MatchList &expected, const std::string &what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (size_t i = 0; i < got.size(); i++) {
    ASSERT_EQ(got[i].size(), expected[i].size()) << what << ", feature " << i;
    for (size_t m = 0; m < got[i].size(); m++) {
      EXPECT_EQ(got[i][m].cluster, expected[i][m].cluster);
      EXPECT_EQ(got[i][m].similarity, expected[i][m].similarity);
    }
  }
}

struct BudgetCase {
  size_t budget;
  size_t k;                                  // 0: untouched
  std::vector<std::vector<int>> clusters;    // kept, per feature, in order
};

TEST(MatchBudget, KeepsTheStrongestMatchesOfEachFeatureInTheirOrder) {
  const BudgetCase cases[] = {
      {1000, 0, {{0, 1, 2}, {2}, {0, 1, 2, 3}}},  // all 19 votes fit
      {19, 0, {{0, 1, 2}, {2}, {0, 1, 2, 3}}},
      {18, 3, {{0, 1, 2}, {2}, {0, 1, 2}}},        // 15 votes; 4th rank would add 4
      {14, 2, {{0, 1}, {2}, {0, 2}}},              // tie 0.72: the lower cluster
      {8, 1, {{1}, {2}, {2}}},
      {2, 1, {{1}, {2}, {2}}},                     // at least one match a feature
  };
  for (const BudgetCase &c : cases) {
    MatchList m = smallMatches();
    EXPECT_EQ(keepStrongestMatches(m, kOccurrences, c.budget), c.k) << "budget " << c.budget;
    ASSERT_EQ(m.size(), c.clusters.size());
    for (size_t i = 0; i < m.size(); i++) {
      std::vector<int> kept;
      for (const ClusterMatch &x : m[i]) kept.push_back(x.cluster);
      EXPECT_EQ(kept, c.clusters[i]) << "budget " << c.budget << ", feature " << i;
    }
  }
}

// Many features, as a busy photo gives: the largest k within the budget.
TEST(MatchBudget, TakesTheLargestCountWithinTheBudget) {
  std::mt19937 random(7);
  std::vector<size_t> occurrences(500);
  for (size_t &n : occurrences) n = 1 + random() % 9;
  MatchList matches(3000);
  std::vector<int> clusters(500);
  for (size_t k = 0; k < clusters.size(); k++) clusters[k] = (int)k;
  for (auto &list : matches) {
    // A feature matches a cluster once; similarities tie now and then.
    std::shuffle(clusters.begin(), clusters.end(), random);
    const size_t n = random() % 120;
    for (size_t k = 0; k < n; k++)
      list.push_back({clusters[k], 0.7f + 0.3f * (float)(random() % 1000) / 1000.0f});
  }
  const size_t all = votesOf(matches, occurrences);
  const size_t budget = all / 5;
  MatchList bounded = matches;
  const size_t k = keepStrongestMatches(bounded, occurrences, budget);
  ASSERT_GT(k, 1u);
  EXPECT_LE(votesOf(bounded, occurrences), budget);
  MatchList oneMore = matches;
  for (auto &list : oneMore) {
    std::vector<ClusterMatch> sorted = list;
    std::stable_sort(sorted.begin(), sorted.end(), [](const ClusterMatch &a, const ClusterMatch &b) {
      return a.similarity != b.similarity ? a.similarity > b.similarity : a.cluster < b.cluster;
    });
    if (sorted.size() > k + 1) sorted.resize(k + 1);
    list = sorted;
  }
  EXPECT_GT(votesOf(oneMore, occurrences), budget);
  for (size_t i = 0; i < matches.size(); i++) {
    EXPECT_EQ(bounded[i].size(), std::min(matches[i].size(), k));
    // The weakest kept match is as strong as any dropped one.
    float weakestKept = 2, strongestDropped = 0;
    for (const ClusterMatch &m : matches[i]) {
      const bool kept = std::any_of(bounded[i].begin(), bounded[i].end(),
                                    [&](const ClusterMatch &b) { return b.cluster == m.cluster; });
      (kept ? weakestKept : strongestDropped) =
          kept ? std::min(weakestKept, m.similarity) : std::max(strongestDropped, m.similarity);
    }
    EXPECT_GE(weakestKept, strongestDropped) << "feature " << i;
  }
}

// Matched block by block, the features keep what all matched at once and
// then bounded keep, whether the budget is reached early, late or never.
TEST(MatchBudget, MatchingInBlocksKeepsWhatMatchingAllAtOnceKeeps) {
  std::mt19937 random(11);
  auto values = [&](size_t n) {
    std::vector<FeatureValues> v(n, FeatureValues(16));
    for (FeatureValues &f : v)
      for (float &x : f) x = (float)(random() % 1000) / 1000.0f;
    return v;
  };
  const std::vector<FeatureValues> features = values(700), centres = values(60);
  std::vector<size_t> occurrences(centres.size());
  for (size_t &n : occurrences) n = 1 + random() % 6;
  const MatchList all = matchToCodebook(features, centres, kFeatPatch3, 0.7f, 0.5f);
  const size_t votes = votesOf(all, occurrences);
  ASSERT_GT(votes, 10 * features.size());  // many matches a feature
  for (size_t budget : {votes, votes / 3, votes / 50, (size_t)1}) {
    MatchList expected = all;
    keepStrongestMatches(expected, occurrences, budget);
    for (size_t block : {(size_t)64, (size_t)333, (size_t)8192}) {
      const MatchList got = matchWithinBudget(features, centres, kFeatPatch3, 0.7f, 0.5f,
                                              occurrences, budget, block);
      ASSERT_NO_FATAL_FAILURE(expectSameMatches(
          got, expected, "budget " + std::to_string(budget) + ", block " + std::to_string(block)));
    }
  }
}

// A photo's features matched as they are described, blocks of them on
// every thread in any order, keep within the budget what all of them
// matched at once and then bounded keep.
TEST(MatchBudget, MatchedAsDescribedKeepsWhatAllAtOnceKeeps) {
  FloatPlane image;
  std::string error;
  ASSERT_TRUE(loadGreyPlane(TEST_DATA_DIR "/HappyFish.png", image, error)) << error;
  // Regions described in blocks as found (Laplace) and after (affine).
  for (int extractor : {kExtHesLap, kExtHesAff}) {
    SCOPED_TRACE(kExtractorNames[extractor]);
    CueValues cue;
    cue.extractor = extractor;
    cue.feature = kFeatPatch3;
    cue.minScale = 0;
    cue.maxScale = 1e6f;
    cue.simThreshold = 0.7f;
    cue.ssdNormalizer = 0.05f;  // many matches a feature, as a busy photo's
    CueExtraction all;
    ASSERT_TRUE(extractCue(image, cue, false, all, error, 1.0f, true)) << error;
    normalizeFeatureValues(all.features);
    ASSERT_GT(all.features.size(), 200u);
    std::vector<FeatureValues> centres;
    for (size_t i = 0; i < all.features.size(); i += 5) centres.push_back(all.features[i]);
    std::mt19937 random(5);
    std::vector<size_t> occurrences(centres.size());
    for (size_t &n : occurrences) n = 1 + random() % 6;
    const MatchList unbounded =
        matchToCodebook(all.features, centres, cue.feature, cue.simThreshold, cue.ssdNormalizer);
    const size_t votes = votesOf(unbounded, occurrences);
    ASSERT_GT(votes, 5 * all.features.size());
    const CodebookMatcher matcher(centres, cue.feature, cue.simThreshold, cue.ssdNormalizer);
    for (size_t budget : {votes, votes / 4, (size_t)1}) {
      MatchList expected = unbounded;
      const size_t k = keepStrongestMatches(expected, occurrences, budget);
      MatchBudget bound(occurrences, budget);
      std::vector<InterestPoint> points;
      MatchList got;
      ASSERT_TRUE(extractCueMatched(image, cue, false, matcher, points, got, error, 1.0f, true,
                                    [&](std::vector<ClusterMatch> *lists, size_t n) {
                                      bound.add(lists, n);
                                    }))
          << error;
      EXPECT_EQ(bound.finish(got), k) << "budget " << budget;
      ASSERT_NO_FATAL_FAILURE(expectSameMatches(got, expected, "budget " + std::to_string(budget)));
    }
  }
}

}  // namespace
