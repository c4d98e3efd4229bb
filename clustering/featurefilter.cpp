// The feature filter: features are grouped first by agglomerative clustering
// of their descriptors, then, inside each descriptor group, by position,
// scale and orientation. Maxima and minima are never grouped together.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "clustering/clrnncagglo.h"
#include "features/corner.h"
#include "stats/stats.h"

const float maxPosDiff = 0.5f;
const float maxScaleRatio = 1.6f;
const float maxAngleDiff = 0.5236f;

namespace {

// Keeps the records whose descriptor has the common length of the list (the
// length of the first record that has a descriptor); the others are reported
// and left out, since the clustering needs points of one dimension.
FeatureList withCommonDescriptorLength(const FeatureList &features) {
  int length = 0;
  for (CornerDescriptor *f : features)
    if (f && f->vec && f->size > 0) {
      length = f->size;
      break;
    }
  FeatureList kept;
  for (CornerDescriptor *f : features) {
    if (!f) continue;
    if (f->vec && f->size == length && length > 0) {
      kept.push_back(f);
    } else {
      reportOut() << "warning: feature with " << (f->vec ? f->size : 0)
                << " descriptor values instead of " << length << " left out of the filter"
                << std::endl;
    }
  }
  return kept;
}

// Whether two features are close enough in the image to describe the same
// structure.
bool geometricallyClose(CornerDescriptor *f1, CornerDescriptor *f2) {
  float posDiff, scaleDiff, angleDiff;
  compareGeometry(f1, f2, &posDiff, &scaleDiff, &angleDiff);
  return posDiff < maxPosDiff && scaleDiff < maxScaleRatio && angleDiff < maxAngleDiff;
}

float descriptorValue(const CornerDescriptor *f, int k) {
  return (f->vec && k < f->size) ? f->vec[k] : 0.0f;
}

}  // namespace

CornerDescriptor *newGroupRecord() { return new CornerDescriptor(); }

FeatureList filterFeaturesByClustering(FeatureList &features, float threshold) {
  const FeatureList before = features;
  FeatureList descriptorGroups;
  filterByExtremumType(withCommonDescriptorLength(features), descriptorGroups, threshold);

  FeatureList result;
  for (CornerDescriptor *g : descriptorGroups) {
    const int m = (int)g->groupedFeatures.size();
    if (m < 2) {
      CornerDescriptor *single = newGroupRecord();
      single->groupedFeatures = g->groupedFeatures;
      result.push_back(single);
    } else {
      ImageContent adjacency((uint)m, (uint)m, "uchar");
      if (adjacency.getType() != ImageContent::kGreyBytes) {
        // A group too large for its m x m adjacency image is not split by
        // geometry: each member stays a group of its own, nothing is lost.
        reportOut() << "warning: group of " << m << " features too large to split" << std::endl;
        for (CornerDescriptor *f : g->groupedFeatures) {
          CornerDescriptor *single = newGroupRecord();
          single->groupedFeatures.push_back(f);
          result.push_back(single);
        }
        delete g;
        continue;
      }
      for (int i = 0; i < m; i++) {
        for (int j = 0; j < m; j++) adjacency.bel[i][j] = 0;
        adjacency.bel[i][i] = 255;
      }
      for (int i = 0; i < m; i++)
        for (int j = i + 1; j < m; j++)
          if (geometricallyClose(g->groupedFeatures[i], g->groupedFeatures[j]))
            adjacency.bel[i][j] = adjacency.bel[j][i] = 255;
      splitByAdjacency(&adjacency, g->groupedFeatures, result);
    }
    // The first-stage records were only containers; their members live on.
    delete g;
  }
  clusterMeanVar(result);
  features = result;

  // Every input that ends in no group goes back to the caller, once.
  std::unordered_set<const CornerDescriptor *> held;
  for (const CornerDescriptor *g : result)
    held.insert(g->groupedFeatures.begin(), g->groupedFeatures.end());
  FeatureList dropped;
  for (CornerDescriptor *f : before)
    if (f && held.insert(f).second) dropped.push_back(f);
  return dropped;
}

void filterByExtremumType(FeatureList features, FeatureList &groups, float threshold) {
  FeatureList maxima, minima;
  for (CornerDescriptor *f : features) {
    if (f->extremum_type == 1)
      maxima.push_back(f);
    else if (f->extremum_type == -1)
      minima.push_back(f);
    else
      reportOut() << "error non extremum " << std::endl;
  }
  filterSimilarFeatures(maxima, groups, threshold);
  filterSimilarFeatures(minima, groups, threshold);
}

void filterSimilarFeatures(FeatureList features, FeatureList &groups, float threshold) {
  // A class without features has nothing to cluster.
  if (features.empty()) return;
  std::vector<ClMerge> merges;
  clusterFeatures(features, merges, threshold);
  const size_t before = groups.size();
  mergeFeatureClusters(merges, features, groups, threshold);
  reportOut() << "before: " << features.size() << " after: " << groups.size() - before << std::endl;
}

void clusterFeatures(FeatureList features, std::vector<ClMerge> &merges, float threshold) {
  std::vector<ClPoint> points;
  featuresToPoints(features, points);
  reportOut() << "clustering " << points.size() << " features of dimension "
            << (points.empty() ? 0 : points[0].dim()) << " up to threshold " << threshold
            << " ..." << std::endl;
  if (points.empty()) {
    merges.clear();
    return;
  }
  ClRNNCAgglo clustering(points);
  clustering.initialize((int)points.size());
  clustering.doClusterSteps((double)(-threshold));
  merges = clustering.vMerges;
  clearPoints(points);
}

void mergeFeatureClusters(std::vector<ClMerge> merges, FeatureList features, FeatureList &groups,
                          float threshold) {
  const int n = (int)features.size();
  std::vector<int> parent(n);
  for (int k = 0; k < n; k++) parent[k] = k;
  for (const ClMerge &merge : merges) {
    if (merge.idxA < 0 || merge.idxA >= n || merge.idxB < 0 || merge.idxB >= n) continue;
    if (merge.similarity > -threshold) parent[merge.idxB] = merge.idxA;
  }

  std::vector<std::pair<int, int> > rootOf(n);
  for (int k = 0; k < n; k++) {
    int root = k;
    // At most n steps, so that a malformed merge list cannot loop forever.
    for (int steps = 0; parent[root] != root && steps < n; steps++) root = parent[root];
    rootOf[k] = std::make_pair(root, k);
  }
  std::sort(rootOf.begin(), rootOf.end());

  CornerDescriptor *group = nullptr;
  for (int i = 0; i < n; i++) {
    if (i == 0 || rootOf[i].first != rootOf[i - 1].first) {
      group = newGroupRecord();
      groups.push_back(group);
    }
    group->groupedFeatures.push_back(features[rootOf[i].second]);
  }
}

void featuresToPoints(FeatureList features, std::vector<ClPoint> &points) {
  for (CornerDescriptor *f : features) {
    const int dim = f->vec ? f->size : 0;
    ClPoint pt(dim, 0.0f);
    for (int k = 0; k < dim; k++) pt.set(k, f->vec[k]);
    points.push_back(pt);
  }
}

void pointsToFeatures(std::vector<ClPoint> &points, FeatureList &features) {
  if (points.empty()) return;
  const int d = points[0].dim();
  for (ClPoint &pt : points) {
    CornerDescriptor *f = newGroupRecord();
    f->allocVec(d);
    for (int k = 0; k < d && k < pt.dim(); k++) f->vec[k] = pt.at(k);
    features.push_back(f);
  }
}

void clearPoints(std::vector<ClPoint> &points) {
  for (ClPoint &pt : points) pt = ClPoint();
  points.clear();
}

void compareGeometry(CornerDescriptor *f1, CornerDescriptor *f2, float *posDiff, float *scaleDiff,
                     float *angleDiff) {
  const float pi = (float)M_PI;
  const float twoPi = (float)(2 * M_PI);

  float r = f1->cornerScale / f2->cornerScale;
  if (!(r > 1)) r = 1 / r;
  *scaleDiff = r;

  const float dx = f1->x - f2->x;
  const float dy = f1->y - f2->y;
  const float smaller = std::min(f1->cornerScale, f2->cornerScale);
  *posDiff = std::sqrt(dx * dx + dy * dy) / smaller;

  // Difference on the circle, so that 3.1 and -3.1 are close. Differences
  // beyond a full turn only arise with a missing angle (1000) and stay large.
  float d = std::fabs(f1->angle - f2->angle);
  if (d >= pi && d <= twoPi) d = twoPi - d;
  *angleDiff = d;
}

void splitByAdjacency(ImageContent *adjacency, FeatureList members, FeatureList &groups) {
  const int m = std::min((int)adjacency->x(), (int)adjacency->y());
  if (m <= 0 || (int)members.size() < m) return;
  unsigned char **a = adjacency->bel;

  // Non-zero entries per row, kept up to date as columns are cleared.
  std::vector<int> count(m, 0);
  for (int i = 0; i < m; i++)
    for (int j = 0; j < m; j++)
      if (a[i][j]) count[i]++;

  for (;;) {
    int chosen = 0;
    for (int i = 1; i < m; i++)
      if (count[i] > count[chosen]) chosen = i;
    if (count[chosen] == 0) break;

    CornerDescriptor *group = newGroupRecord();
    for (int j = 0; j < m; j++) {
      if (!a[chosen][j]) continue;
      group->groupedFeatures.push_back(members[j]);
      for (int i = 0; i < m; i++)
        if (a[i][j]) {
          a[i][j] = 0;
          count[i]--;
        }
    }
    groups.push_back(group);
  }
}

void clusterMeanVar(FeatureList &groups) {
  if (groups.empty()) {
    reportOut() << "clustering error in clusterMeanVar " << std::endl;
    return;
  }
  for (CornerDescriptor *r : groups) {
    if (!r || r->groupedFeatures.empty()) continue;
    FeatureList leaves;
    collectLeafFeatures(r->groupedFeatures, leaves, 0);

    // The group stands where its first member stands, so that it keeps a
    // sound region (a scale of 0 would give an infinite ellipse).
    if (const CornerDescriptor *first = r->groupedFeatures[0]) {
      r->extremum_type = first->extremum_type;
      r->x = first->x;
      r->y = first->y;
      r->cornerScale = first->cornerScale;
      r->angle = first->angle;
      r->mi11 = first->mi11;
      r->mi12 = first->mi12;
      r->mi21 = first->mi21;
      r->mi22 = first->mi22;
    }

    if (!r->clusterName) {
      r->clusterName = new char[512];
      std::strcpy(r->clusterName, "cluster");
    }
    r->memberCount = (int)leaves.size();
    // Without leaves there is no mean to take (it would be 0/0).
    if (leaves.empty()) continue;

    // Leaves of one filter run share one length; a shorter one counts as
    // zeros beyond its end.
    int d = 0;
    for (const CornerDescriptor *leaf : leaves)
      if (leaf->vec) d = std::max(d, leaf->size);
    if (d <= 0) continue;
    r->allocVec(d);
    for (CornerDescriptor *leaf : leaves)
      for (int k = 0; k < d; k++) r->vec[k] += descriptorValue(leaf, k);
    const float n = (float)leaves.size();
    for (int k = 0; k < d; k++) r->vec[k] = r->vec[k] / n;

    std::vector<std::pair<float, int> > distances;
    std::vector<float> padded(d);
    for (size_t l = 0; l < leaves.size(); l++) {
      float *values = leaves[l]->vec;
      if (!values || leaves[l]->size < d) {
        for (int k = 0; k < d; k++) padded[k] = descriptorValue(leaves[l], k);
        values = padded.data();
      }
      distances.push_back(std::make_pair(distEuc(values, r->vec, d), (int)l));
    }
    r->radius = meanDistance(distances);
  }
}

void collectLeafFeatures(FeatureList records, FeatureList &leaves, int level) {
  for (CornerDescriptor *r : records) {
    if (!r) continue;
    if (r->clusterLevel > level)
      collectLeafFeatures(r->groupedFeatures, leaves, level);
    else
      leaves.push_back(r);
  }
}

float meanDistance(const std::vector<std::pair<float, int> > &distances) {
  if (distances.empty()) return 0;
  long double sum = 0;
  for (const auto &d : distances) sum += d.first;
  return (float)(sum / distances.size());
}
