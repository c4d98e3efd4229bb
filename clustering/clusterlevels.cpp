// Multi-level cluster hierarchy: the merges of one agglomerative clustering
// are replayed in order of increasing distance, and at each level boundary
// every multi-member cluster is wrapped into a record of the new level, so
// that later merges join whole clusters of the level below.

#include <algorithm>
#include <tuple>

#include "ImageContent/report.h"
#include "clustering/clrnncagglo.h"
#include "features/corner.h"

namespace {

struct MergeDistance {
  float distance;
  int idxA;
  int idxB;
};

bool closerMerge(const MergeDistance &l, const MergeDistance &r) {
  return std::make_tuple(l.distance, (unsigned)l.idxA, (unsigned)l.idxB) <
         std::make_tuple(r.distance, (unsigned)r.idxA, (unsigned)r.idxB);
}

// Moves the members of record b into record a and deletes record b (not its
// members). Entries outside the list or already joined away are skipped.
void joinEntry(const MergeDistance &merge, FeatureList &records) {
  const int n = (int)records.size();
  if (merge.idxA < 0 || merge.idxA >= n || merge.idxB < 0 || merge.idxB >= n) return;
  CornerDescriptor *a = records[merge.idxA];
  CornerDescriptor *b = records[merge.idxB];
  if (!a || !b || a == b) return;
  a->groupedFeatures.insert(a->groupedFeatures.end(), b->groupedFeatures.begin(),
                            b->groupedFeatures.end());
  b->groupedFeatures.clear();
  delete b;
  records[merge.idxB] = nullptr;
}

}  // namespace

void clusterLevels(std::vector<ClMerge> &merges, FeatureList &records, FeatureList &topClusters,
                   float startThreshold, float endThreshold, int levels) {
  if (merges.empty()) return;

  std::vector<MergeDistance> entries;
  for (const ClMerge &m : merges) entries.push_back(MergeDistance{-m.similarity, m.idxA, m.idxB});
  std::sort(entries.begin(), entries.end(), closerMerge);
  const size_t count = entries.size();

  float step;
  if (levels >= 1) {
    step = (endThreshold - startThreshold) / levels;
  } else {
    endThreshold = startThreshold;
    step = startThreshold;
  }
  float current = startThreshold;
  int level = 2;
  size_t p = 0;

  // First level: everything closer than the start threshold (and the closest
  // merge in any case).
  do {
    joinEntry(entries[p], records);
    p++;
  } while (p < count && startThreshold > entries[p].distance);
  clusterMeanVar(records);

  // Clusters of a single record become level-2 summaries of it.
  for (CornerDescriptor *&r : records) {
    if (!r || r->groupedFeatures.size() != 1) continue;
    FeatureList single = r->groupedFeatures;
    deleteCorners(single);
    r->clusterLevel = 2;
    r->groupedFeatures.clear();
  }

  for (; p < count && endThreshold > entries[p].distance; p++) {
    if (entries[p].distance > current) {
      clusterMeanVar(records);
      current += step;
      level += 1;
      for (CornerDescriptor *&r : records) {
        if (!r) continue;
        if (r->groupedFeatures.size() > 1) {
          CornerDescriptor *wrapper = newGroupRecord();
          wrapper->groupedFeatures.push_back(r);
          wrapper->clusterLevel = level;
          r = wrapper;
        } else {
          r->clusterLevel = level;
        }
      }
    }
    if (current > entries[p].distance) joinEntry(entries[p], records);
  }
  clusterMeanVar(records);
  reportOut() << level << " levels DONE " << std::endl;

  int total = 0;
  for (CornerDescriptor *&r : records) {
    if (r && r->groupedFeatures.size() == 1) {
      CornerDescriptor *inner = r->groupedFeatures[0];
      r->groupedFeatures.clear();
      delete r;
      r = inner;
    }
    if (r && !r->groupedFeatures.empty()) {
      total += r->memberCount;
      topClusters.push_back(r);
    }
  }
  reportOut() << topClusters.size() << " top clusters from " << total << " features " << std::endl;
}
