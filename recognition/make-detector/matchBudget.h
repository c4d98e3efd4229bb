#ifndef RECOGNITION_MAKE_DETECTOR_MATCHBUDGET_H
#define RECOGNITION_MAKE_DETECTOR_MATCHBUDGET_H

// A bound on the votes make-detector's runs on its own photo cast.

#include <cstddef>
#include <mutex>
#include <vector>

#include "recognition/outside/model/codebook.h"

// Every match votes once for each occurrence of its cluster
// (occurrencesPerCluster). When the matches' votes pass `budget`, each
// feature keeps only its strongest matches (higher similarity first, the
// lower cluster number on a tie), the same number k for every feature: the
// largest k whose votes stay within the budget, and at least one. The kept
// matches stay in their order. Returns k, or 0 when every match fits and
// nothing was dropped.
size_t keepStrongestMatches(MatchList &matches, const std::vector<size_t> &occurrencesPerCluster,
                            size_t budget);

// keepStrongestMatches for matches that come a block of features at a
// time, from any thread and in any order (as a photo's features are
// described): each block's votes are counted by rank, and its matches
// beyond the count the features so far allow go at once, as the final
// count can only be lower. finish then keeps the final count of every
// feature: what keepStrongestMatches of all the matches at once keeps.
class MatchBudget {
 public:
  // occurrencesPerCluster is read, not copied: it must outlive the budget.
  MatchBudget(const std::vector<size_t> &occurrencesPerCluster, size_t budget);
  // The matches of n features (lists[0, n)), as matched.
  void add(std::vector<ClusterMatch> *lists, size_t n);
  // All the features' matches (those add saw, in any order): returns k as
  // keepStrongestMatches does.
  size_t finish(MatchList &matches) const;

 private:
  const std::vector<size_t> &m_occurrences;
  const size_t m_budget;
  std::mutex m_lock;
  std::vector<size_t> m_atRank;  // votes by rank of the features so far
};

// matchToCodebook, then keepStrongestMatches, with the same result: the
// features are matched block by block and the matches the budget can no
// longer keep go after each block, so all of a busy photo's matches (a
// "Patch3" feature matches a hundred clusters) are never held at once.
MatchList matchWithinBudget(const std::vector<FeatureValues> &features,
                            const std::vector<FeatureValues> &centres, int featureType, float R,
                            float q, const std::vector<size_t> &occurrencesPerCluster,
                            size_t budget, size_t blockSize = 8192);

#endif
