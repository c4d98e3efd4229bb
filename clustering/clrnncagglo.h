#ifndef CLUSTERING_CLRNNCAGGLO_H
#define CLUSTERING_CLRNNCAGGLO_H

#include <utility>
#include <vector>

#include "clustering/cluster.h"

class CornerDescriptor;
class ImageContent;

// One merge of the agglomerative clustering. Indices are those of the initial
// numbering (one cluster per point); the merged cluster keeps idxA.
struct ClMerge {
  int idxA;
  int idxB;
  float similarity;
  int idxMerged;
};

// Bottom-up agglomerative clustering by the reciprocal-nearest-neighbour
// chain, average linkage on squared Euclidean distances, stopped at a minimum
// similarity. Run it with initialize(number of points), then doClusterSteps.
class ClRNNCAgglo : public Cluster {
 public:
  bool m_bClustered;
  double m_dMinSimilarity;
  std::vector<double> vVariance;
  std::vector<int> vPointCluster;
  std::vector<bool> vActive;
  std::vector<std::vector<int> > vMembers;
  std::vector<ClMerge> vMerges;

  ClRNNCAgglo(std::vector<ClPoint> &vPoints);
  ~ClRNNCAgglo() override;

  bool iterate(float minChange, int maxSteps) override;
  void allocateClusters() override;
  void initClusters() override;
  void initStepA() override;
  void initStepB() override;
  void initStepC() override;
  void iterateStepA() override;
  void iterateStepB() override;
  float computeError() override;
  void printResults() override;

  // Minus the mean squared distance over all point pairs of clusters i and j.
  float similarity(int i, int j);
  // similarity(i, j) when it is above floor; otherwise a value at most floor
  // (the sum of squares stops once it shows that), for the chain's search.
  float similarityOrBelow(int i, int j, float floor);
  void mergeClusters(int a, int b, int into);
  bool doClusterSteps(double minSimilarity);
};

// ---- Feature filter: groups features by descriptor, then by geometry. ----

// Largest position difference in units of the smaller scale, largest ratio of
// the scales, largest orientation difference in radians.
extern const float maxPosDiff;
extern const float maxScaleRatio;
extern const float maxAngleDiff;

// Replaces the list by one group record per final group of features. Returns
// the features no group holds (no extremum type, or a descriptor length other
// than the first feature's): the caller owns them, e.g. to free them with
// deleteCorners.
std::vector<CornerDescriptor *> filterFeaturesByClustering(
    std::vector<CornerDescriptor *> &features, float threshold);
void filterByExtremumType(std::vector<CornerDescriptor *> features,
                          std::vector<CornerDescriptor *> &groups, float threshold);
void filterSimilarFeatures(std::vector<CornerDescriptor *> features,
                           std::vector<CornerDescriptor *> &groups, float threshold);
void clusterFeatures(std::vector<CornerDescriptor *> features, std::vector<ClMerge> &merges,
                     float threshold);
void mergeFeatureClusters(std::vector<ClMerge> merges, std::vector<CornerDescriptor *> features,
                          std::vector<CornerDescriptor *> &groups, float threshold);
void featuresToPoints(std::vector<CornerDescriptor *> features, std::vector<ClPoint> &points);
void pointsToFeatures(std::vector<ClPoint> &points, std::vector<CornerDescriptor *> &features);
void clearPoints(std::vector<ClPoint> &points);
void compareGeometry(CornerDescriptor *f1, CornerDescriptor *f2, float *posDiff,
                     float *scaleDiff, float *angleDiff);
void splitByAdjacency(ImageContent *adjacency, std::vector<CornerDescriptor *> members,
                      std::vector<CornerDescriptor *> &groups);
void clusterMeanVar(std::vector<CornerDescriptor *> &groups);
void collectLeafFeatures(std::vector<CornerDescriptor *> records,
                         std::vector<CornerDescriptor *> &leaves, int level);
float meanDistance(const std::vector<std::pair<float, int> > &distances);
// A new group record: creation defaults, no members, weight 1, level 0.
CornerDescriptor *newGroupRecord();

// ---- Multi-level hierarchy over the merges of one clustering. ----
void clusterLevels(std::vector<ClMerge> &merges, std::vector<CornerDescriptor *> &records,
                   std::vector<CornerDescriptor *> &topClusters, float startThreshold,
                   float endThreshold, int levels);

// ---- Debug dumps of the normalised patches of records ("cluster_%d.png"). ----
void makePatchImages(std::vector<CornerDescriptor *> records, std::vector<ImageContent *> &patches);
void dumpPatches(std::vector<CornerDescriptor *> records);
// Waits for one character on standard input after each dumped group.
void dumpClusterPatches(std::vector<CornerDescriptor *> groups);

#endif
