#ifndef RECOGNITION_MAKE_DETECTOR_MATCHBUDGET_H
#define RECOGNITION_MAKE_DETECTOR_MATCHBUDGET_H

// A bound on the votes make-detector's runs on its own photo cast.

#include <cstddef>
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

// matchToCodebook, then keepStrongestMatches, with the same result: the
// features are matched block by block and the matches the budget can no
// longer keep go after each block, so all of a busy photo's matches (a
// "Patch3" feature matches a hundred clusters) are never held at once.
MatchList matchWithinBudget(const std::vector<FeatureValues> &features,
                            const std::vector<FeatureValues> &centres, int featureType, float R,
                            float q, const std::vector<size_t> &occurrencesPerCluster,
                            size_t budget, size_t blockSize = 8192);

#endif
