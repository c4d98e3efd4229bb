#include "recognition/make-detector/matchBudget.h"

#include <algorithm>

#include "ImageContent/parallelFor.h"

namespace {

size_t votesOf(const ClusterMatch &m, const std::vector<size_t> &occurrencesPerCluster) {
  return m.cluster >= 0 && (size_t)m.cluster < occurrencesPerCluster.size()
             ? occurrencesPerCluster[(size_t)m.cluster]
             : 0;
}

bool stronger(const ClusterMatch &a, const ClusterMatch &b) {
  return a.similarity != b.similarity ? a.similarity > b.similarity : a.cluster < b.cluster;
}

// Adds the votes of a feature's r-th strongest match to atRank[r] (sorted:
// scratch).
void addVotesOf(const std::vector<ClusterMatch> &list,
                const std::vector<size_t> &occurrencesPerCluster, std::vector<size_t> &atRank,
                std::vector<ClusterMatch> &sorted) {
  sorted = list;
  std::sort(sorted.begin(), sorted.end(), stronger);
  if (atRank.size() < sorted.size()) atRank.resize(sorted.size(), 0);
  for (size_t r = 0; r < sorted.size(); r++) atRank[r] += votesOf(sorted[r], occurrencesPerCluster);
}

void addCounts(const std::vector<size_t> &counts, std::vector<size_t> &atRank) {
  if (atRank.size() < counts.size()) atRank.resize(counts.size(), 0);
  for (size_t r = 0; r < counts.size(); r++) atRank[r] += counts[r];
}

// Adds the votes of every feature's r-th strongest match in [from, to) to
// atRank[r], summed block by block (whole numbers: the same in any order).
void addVotesByRank(const MatchList &matches, size_t from, size_t to,
                    const std::vector<size_t> &occurrencesPerCluster, std::vector<size_t> &atRank) {
  const size_t kBlock = 256;
  const size_t nBlocks = (to - from + kBlock - 1) / kBlock;
  std::vector<std::vector<size_t>> blockVotes(nBlocks);
  parallelFor(nBlocks, [&](size_t b) {
    std::vector<ClusterMatch> sorted;
    for (size_t i = from + b * kBlock; i < std::min(to, from + (b + 1) * kBlock); i++)
      addVotesOf(matches[i], occurrencesPerCluster, blockVotes[b], sorted);
  });
  for (const std::vector<size_t> &v : blockVotes) addCounts(v, atRank);
}

// The largest count of matches a feature whose votes stay within the
// budget (at least one), or 0 when every match fits.
size_t countWithin(const std::vector<size_t> &atRank, size_t budget) {
  size_t total = 0, k = 0;
  for (; k < atRank.size(); k++) {
    if (total + atRank[k] > budget) break;
    total += atRank[k];
  }
  return k == atRank.size() ? 0 : std::max<size_t>(k, 1);
}

// The feature's k strongest matches, in their order.
void keepStrongestOf(std::vector<ClusterMatch> &list, size_t k) {
  if (list.size() <= k) return;
  std::vector<ClusterMatch> sorted = list;
  std::nth_element(sorted.begin(), sorted.begin() + (std::ptrdiff_t)(k - 1), sorted.end(), stronger);
  const ClusterMatch weakest = sorted[k - 1];
  std::vector<ClusterMatch> kept;
  kept.reserve(k);
  for (const ClusterMatch &m : list)
    if (!stronger(weakest, m)) kept.push_back(m);
  list.swap(kept);
}

// Each feature's k strongest matches, in their order.
void keepStrongest(MatchList &matches, size_t k) {
  parallelFor(matches.size(), [&](size_t i) { keepStrongestOf(matches[i], k); }, 64);
}

}  // namespace

size_t keepStrongestMatches(MatchList &matches, const std::vector<size_t> &occurrencesPerCluster,
                            size_t budget) {
  std::vector<size_t> atRank;
  addVotesByRank(matches, 0, matches.size(), occurrencesPerCluster, atRank);
  const size_t k = countWithin(atRank, budget);
  if (k > 0) keepStrongest(matches, k);
  return k;
}

MatchBudget::MatchBudget(const std::vector<size_t> &occurrencesPerCluster, size_t budget)
    : m_occurrences(occurrencesPerCluster), m_budget(budget) {}

void MatchBudget::add(std::vector<ClusterMatch> *lists, size_t n) {
  std::vector<size_t> counts;
  std::vector<ClusterMatch> sorted;
  for (size_t i = 0; i < n; i++) addVotesOf(lists[i], m_occurrences, counts, sorted);
  size_t k;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    addCounts(counts, m_atRank);
    k = countWithin(m_atRank, m_budget);
  }
  // The votes by rank only grow with more features, so the count the
  // features so far allow bounds the final one: the matches beyond it are
  // never kept.
  if (k > 0)
    for (size_t i = 0; i < n; i++) keepStrongestOf(lists[i], k);
}

size_t MatchBudget::finish(MatchList &matches) const {
  const size_t k = countWithin(m_atRank, m_budget);
  if (k > 0) keepStrongest(matches, k);
  return k;
}

MatchList matchWithinBudget(const std::vector<FeatureValues> &features,
                            const std::vector<FeatureValues> &centres, int featureType, float R,
                            float q, const std::vector<size_t> &occurrencesPerCluster,
                            size_t budget, size_t blockSize) {
  MatchList matches;
  matches.reserve(features.size());
  std::vector<size_t> atRank;
  blockSize = std::max<size_t>(blockSize, 1);
  for (size_t from = 0; from < features.size(); from += blockSize) {
    const size_t to = std::min(features.size(), from + blockSize);
    // A feature's matches depend on it and the centres alone.
    const std::vector<FeatureValues> block(features.begin() + (std::ptrdiff_t)from,
                                           features.begin() + (std::ptrdiff_t)to);
    MatchList found = matchToCodebook(block, centres, featureType, R, q);
    for (std::vector<ClusterMatch> &list : found) matches.push_back(std::move(list));
    addVotesByRank(matches, from, to, occurrencesPerCluster, atRank);
    // The votes by rank only grow with more features, so the count the
    // features so far allow bounds the final one: the matches beyond it
    // are never kept.
    const size_t k = countWithin(atRank, budget);
    if (k > 0) keepStrongest(matches, k);
  }
  return matches;
}
