#ifndef CLUSTERING_CLUSTER_H
#define CLUSTERING_CLUSTER_H

#include <cassert>
#include <ostream>
#include <vector>

// A point of a real vector space of any dimension: the sample and centre type
// of the clustering classes. A thin value type over a growable float array.
class ClPoint {
  std::vector<float> m_vCoords;

 public:
  ClPoint() = default;
  ClPoint(int dim, float value);
  ClPoint(const std::vector<float> &coords);
  ClPoint(const ClPoint &other) = default;
  ~ClPoint() = default;

  ClPoint &operator=(const ClPoint &other) = default;
  ClPoint &operator=(const std::vector<float> &coords);
  ClPoint &operator=(const std::vector<double> &coords);

  int dim() const { return (int)m_vCoords.size(); }

  void set(int idx, float v) {
    assert(idx < dim());
    m_vCoords[idx] = v;
  }
  float at(int idx) const {
    assert(idx < dim());
    return m_vCoords[idx];
  }
  const float *data() const { return m_vCoords.data(); }

  // In-place element-wise arithmetic; each returns the point for chaining.
  ClPoint &add(const ClPoint &other);
  ClPoint &sub(const ClPoint &other);
  ClPoint &mul(const ClPoint &other);
  ClPoint &div(const ClPoint &other);
  ClPoint &mul(float x);
  // Multiplies by the float reciprocal of x (one rounding of 1/x).
  ClPoint &div(float x);

  float distSqrTo(const ClPoint &other) const;
  float distTo(const ClPoint &other) const;
  float scalarProduct(const ClPoint &other) const;
};

// The squared distance of two float vectors of `dim` values, in float with
// eight sums side by side: fast, and within a relative (dim + 16) * 2^-23 of
// the exact sum (each term carries at most three roundings, each partial sum
// at most one per term it holds). A bound for skipping far pairs.
float roughDistSqr(const float *a, const float *b, int dim);

// "(c0,c1,...,cn)" with every coordinate in width 5, precision 4; the
// precision stays set on the stream. A point without coordinates gives "()".
std::ostream &operator<<(std::ostream &os, const ClPoint &pt);

// Abstract base for clustering a fixed set of equal-dimensional points: holds
// the points and the cluster centres and drives a subclass through fixed
// sequences of virtual steps (initialisation, then iterative refinement).
class Cluster {
 public:
  int m_nPoints;
  int m_nDim;
  std::vector<ClPoint> vPoints;
  int m_nClusters;
  std::vector<ClPoint> vClusters;
  float m_fError;

  Cluster();
  Cluster(std::vector<ClPoint> &vPoints);
  virtual ~Cluster();

  void addPoint(ClPoint &pt);

  virtual void reset();
  virtual std::vector<ClPoint> getClusters();

  // One cluster per initial index, set up by the subclass.
  void initialize(int nClusters);
  // Starts from the given centres (initClusters is not called).
  void initialize(std::vector<ClPoint> &vStartClusters);

  // Refines until the error drops by no more than minChange or maxSteps
  // steps were made; true when it converged.
  virtual bool iterate(float minChange, int maxSteps);

  virtual void allocateClusters() = 0;
  virtual void initClusters() = 0;
  virtual void initStepA() = 0;
  virtual void initStepB() = 0;
  virtual void initStepC() = 0;
  virtual void iterateStepA() = 0;
  virtual void iterateStepB() = 0;
  virtual float computeError() = 0;
  virtual void printResults() = 0;
};

#endif
