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

}  // namespace

size_t keepStrongestMatches(MatchList &matches, const std::vector<size_t> &occurrencesPerCluster,
                            size_t budget) {
  // The votes of every feature's r-th strongest match, summed over the
  // features block by block (whole numbers: the same in any order).
  const size_t kBlock = 256;
  const size_t nBlocks = (matches.size() + kBlock - 1) / kBlock;
  std::vector<std::vector<size_t>> blockVotes(nBlocks);
  parallelFor(nBlocks, [&](size_t b) {
    std::vector<size_t> &atRank = blockVotes[b];
    std::vector<ClusterMatch> sorted;
    for (size_t i = b * kBlock; i < std::min(matches.size(), (b + 1) * kBlock); i++) {
      sorted = matches[i];
      std::sort(sorted.begin(), sorted.end(), stronger);
      if (atRank.size() < sorted.size()) atRank.resize(sorted.size(), 0);
      for (size_t r = 0; r < sorted.size(); r++) atRank[r] += votesOf(sorted[r], occurrencesPerCluster);
    }
  });
  std::vector<size_t> atRank;
  for (const std::vector<size_t> &v : blockVotes) {
    if (atRank.size() < v.size()) atRank.resize(v.size(), 0);
    for (size_t r = 0; r < v.size(); r++) atRank[r] += v[r];
  }
  size_t total = 0, k = 0;
  for (; k < atRank.size(); k++) {
    if (total + atRank[k] > budget) break;
    total += atRank[k];
  }
  if (k == atRank.size()) return 0;
  k = std::max<size_t>(k, 1);
  parallelFor(matches.size(), [&](size_t i) {
    std::vector<ClusterMatch> &list = matches[i];
    if (list.size() <= k) return;
    std::vector<ClusterMatch> sorted = list;
    std::nth_element(sorted.begin(), sorted.begin() + (std::ptrdiff_t)(k - 1), sorted.end(), stronger);
    const ClusterMatch weakest = sorted[k - 1];
    std::vector<ClusterMatch> kept;
    kept.reserve(k);
    for (const ClusterMatch &m : list)
      if (!stronger(weakest, m)) kept.push_back(m);
    list.swap(kept);
  }, 64);
  return k;
}
