#ifndef DETECTORS_SIMILARPOINTS_H
#define DETECTORS_SIMILARPOINTS_H

// Chains of similar points across consecutive scales: per chain the member
// with the strongest Laplacian (and one end of a long chain) is kept; points
// in no chain are kept only when they pass thresholdCorners.

#include <vector>

#include "features/corner.h"

// Replaces the list by the selected records (records left out are deleted).
void selectSimilarPoints(FeatureList &list, std::vector<float> scales);

// Index in the list of the best record similar to P at scale `scale` within
// squared distance r2, or -1.
int searchSimilarPoint(const CornerDescriptor *P, const FeatureList &list, float scale, float r2);
// The same with stricter tests.
int searchSimilarPoint2(const CornerDescriptor *P, const FeatureList &list, float scale,
                        float r2);

// Appends the chosen member(s) of the chain to out.
void selectBestOne(FeatureList &chain, FeatureList &out);

#endif
