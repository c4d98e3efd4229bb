/*
 * Groups records into chains across the given scales and keeps a few records from each chain. A
 * record whose cornerScale matches scales[i] starts a chain, which is extended through
 * scales[i+1], scales[i+2] and on by the most similar unused record at each scale until no match
 * is found or the last scale is reached. selectBestOne keeps the chain member with the strongest
 * Laplacian, plus the far end of a chain longer than four, and the other members are deleted.
 * Records left on their own pass through thresholdCorners and are appended after the selected
 * ones.
 */
#include "detectors/similarPoints.h"

#include <cmath>

#include "ImageContent/report.h"
#include "detectors/pointExtraction.h"

namespace {

// Ratio of the two axis features.
float ratio(const CornerDescriptor *r) { return r->featureB / r->featureA; }

// Squared distance, compared with r2 so no square root is needed.
float dist2(const CornerDescriptor *P, const CornerDescriptor *Q) {
  const float dx = P->x - Q->x, dy = P->y - Q->y;
  return dx * dx + dy * dy;
}

}  // namespace

int searchSimilarPoint(const CornerDescriptor *P, const FeatureList &list, float scale, float r2) {
  int found = -1;
  // The smallest axis-ratio difference wins; on ties the earlier record is kept.
  double best = 0.15;  // a match must differ by less than this in axis ratio
  for (size_t i = 0; i < list.size(); i++) {
    const CornerDescriptor *Q = list[i];
    const float dr = std::fabs(ratio(P) - ratio(Q));
    // Scales match when they differ by less than 0.1 in absolute terms.
    if (std::fabs(scale - Q->cornerScale) < 0.1 &&
        (dr < 0.15 || std::fabs(P->angle - Q->angle) < 0.1) && dist2(P, Q) < r2 && dr < best) {
      best = dr;
      found = (int)i;
    }
  }
  return found;
}

// Requires scale within 0.12, axis ratio within 0.1 and angle within 0.25.
int searchSimilarPoint2(const CornerDescriptor *P, const FeatureList &list, float scale,
                        float r2) {
  int found = -1;
  float best = 0.12f;
  for (size_t i = 0; i < list.size(); i++) {
    const CornerDescriptor *Q = list[i];
    const float dr = std::fabs(ratio(P) - ratio(Q));
    if (std::fabs(scale - Q->cornerScale) < 0.12 && dist2(P, Q) < r2 && dr < 0.1 &&
        std::fabs(P->angle - Q->angle) < 0.25 && dr < best) {
      best = dr;
      found = (int)i;
    }
  }
  return found;
}

namespace {

// First member with the largest |laplacian| (above 0) among those that pass;
// -1 when there is none.
template <class Pass>
int strongestLaplacian(const FeatureList &chain, Pass pass) {
  // Because best starts at 0 and the comparison is strict, zero Laplacians are never chosen and
  // equal values keep the first.
  int chosen = -1;
  float best = 0;
  for (size_t i = 0; i < chain.size(); i++) {
    const float v = std::fabs(chain[i]->laplacian);
    if (pass(chain[i]) && v > best) {
      best = v;
      chosen = (int)i;
    }
  }
  return chosen;
}

}  // namespace

void selectBestOne(FeatureList &chain, FeatureList &out) {
  const int n = (int)chain.size();
  if (n == 0) return;
  // Members with a non-zero extremum_type are preferred; only if none qualifies are all members
  // considered.
  int chosen =
      strongestLaplacian(chain, [](const CornerDescriptor *r) { return r->extremum_type != 0; });
  if (chosen < 0) chosen = strongestLaplacian(chain, [](const CornerDescriptor *) { return true; });
  if (chosen >= 0) out.push_back(chain[chosen]);
  if (n > 4) {
    // A long chain also keeps its far end.
    const int at = chosen < 0 ? 0 : chosen;
    // Example: n = 6 and chosen = 4 (> 3) add chain[0], while chosen = 2 adds chain[5].
    out.push_back(at > n / 2 ? chain[0] : chain[n - 1]);
  }
}

void selectSimilarPoints(FeatureList &list, std::vector<float> scales) {
  const int m = (int)scales.size();
  // Records leave rest as they join a chain, so each record is in at most one chain.
  FeatureList rest(list);  // records not yet taken, in order
  FeatureList chain, selected, singles;
  while (!rest.empty()) {
    chain.push_back(rest.front());
    rest.erase(rest.begin());
    int k = -1;
    // k ends one past the last scale within 0.01 of the record's scale; a record at the last scale
    // has no next scale and becomes single. Example: scales {1, 2, 4} and a record at 2 give k =
    // 2.
    for (int i = 0; i + 1 < m; i++)
      if (std::fabs(chain.back()->cornerScale - scales[i]) < 0.01) k = i + 1;
    if (k == -1) {
      singles.push_back(chain.back());
      chain.clear();
    } else {
      bool added = false;
      while (true) {
        const float s = scales[k];
        // The squared radius grows with the next scale: s = 4 gives r2 = 12.8, a distance under
        // about 3.6.
        const int find = searchSimilarPoint(chain.back(), rest, s, (float)(0.8 * s * s));
        if (find != -1) {
          chain.push_back(rest[find]);
          rest.erase(rest.begin() + find);
          added = true;
          if (k == m - 1) break;
          k++;
          continue;
        }
        // A head that found no partner goes to singles instead of forming a chain.
        if (!added) {
          singles.push_back(chain.back());
          chain.clear();
        }
        break;
      }
    }
    if (!chain.empty()) {
      const size_t before = selected.size();
      selectBestOne(chain, selected);
      // Members that were not kept leave for good.
      for (CornerDescriptor *r : chain) {
        bool kept = false;
        // Only records appended in this call count as kept.
        for (size_t i = before; i < selected.size(); i++) kept = kept || selected[i] == r;
        if (!kept) delete r;
      }
      chain.clear();
    }
  }
  reportOut() << std::endl;
  reportOut() << "nb sel cor " << selected.size() << std::endl;
  reportOut() << "nb sing  cor " << singles.size() << std::endl;
  thresholdCorners(singles);
  reportOut() << "nb sing thres  cor " << singles.size() << std::endl;
  // Selected records come first, then the singles that passed the threshold.
  list.swap(selected);
  list.insert(list.end(), singles.begin(), singles.end());
}
