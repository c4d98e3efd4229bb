// The clustering point's arithmetic, the Cluster driver and the
// reciprocal-nearest-neighbour-chain agglomerative clustering.

#include "clustering/clrnncagglo.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <iomanip>

#include "ImageContent/checkedRows.h"
#include "ImageContent/parallelFor.h"
#include "ImageContent/report.h"

// ---------------------------------------------------------------- ClPoint

ClPoint::ClPoint(int dim, float value) : m_vCoords(dim > 0 ? dim : 0, value) {}

ClPoint::ClPoint(const std::vector<float> &coords) : m_vCoords(coords) {}

ClPoint &ClPoint::operator=(const std::vector<float> &coords) {
  m_vCoords.resize(coords.size(), 0.0f);
  for (size_t i = 0; i < coords.size(); i++) m_vCoords[i] = coords[i];
  return *this;
}

ClPoint &ClPoint::operator=(const std::vector<double> &coords) {
  m_vCoords.resize(coords.size(), 0.0f);
  for (size_t i = 0; i < coords.size(); i++) m_vCoords[i] = (float)coords[i];
  return *this;
}

ClPoint &ClPoint::add(const ClPoint &other) {
  assert(dim() == other.dim());
  for (int i = 0; i < dim(); i++) m_vCoords[i] = m_vCoords[i] + other.m_vCoords[i];
  return *this;
}

ClPoint &ClPoint::sub(const ClPoint &other) {
  assert(dim() == other.dim());
  for (int i = 0; i < dim(); i++) m_vCoords[i] = m_vCoords[i] - other.m_vCoords[i];
  return *this;
}

ClPoint &ClPoint::mul(const ClPoint &other) {
  assert(dim() == other.dim());
  for (int i = 0; i < dim(); i++) m_vCoords[i] = m_vCoords[i] * other.m_vCoords[i];
  return *this;
}

ClPoint &ClPoint::div(const ClPoint &other) {
  assert(dim() == other.dim());
  for (int i = 0; i < dim(); i++) m_vCoords[i] = m_vCoords[i] / other.m_vCoords[i];
  return *this;
}

ClPoint &ClPoint::mul(float x) {
  for (float &c : m_vCoords) c = c * x;
  return *this;
}

ClPoint &ClPoint::div(float x) {
  // One reciprocal, then a multiplication per coordinate.
  const float r = 1.0f / x;
  for (float &c : m_vCoords) c = c * r;
  return *this;
}

float ClPoint::distSqrTo(const ClPoint &other) const {
  assert(dim() == other.dim());
  long double sum = 0;
  for (int i = 0; i < dim(); i++) {
    const long double d = (long double)m_vCoords[i] - other.m_vCoords[i];
    sum += d * d;
  }
  return (float)sum;
}

float ClPoint::distTo(const ClPoint &other) const { return std::sqrt(distSqrTo(other)); }

float ClPoint::scalarProduct(const ClPoint &other) const {
  assert(dim() == other.dim());
  long double sum = 0;
  for (int i = 0; i < dim(); i++) sum += (long double)m_vCoords[i] * other.m_vCoords[i];
  return (float)sum;
}

std::ostream &operator<<(std::ostream &os, const ClPoint &pt) {
  os << "(";
  os.precision(4);
  for (int i = 0; i < pt.dim(); i++) {
    if (i > 0) os << ",";
    os << std::setw(5) << pt.at(i);
  }
  os << ")";
  return os;
}

// ---------------------------------------------------------------- Cluster

Cluster::Cluster() : m_nPoints(0), m_nDim(0), m_nClusters(0), m_fError(0) { reset(); }

Cluster::Cluster(std::vector<ClPoint> &vPoints) : m_nClusters(0), m_fError(0) {
  assert(vPoints.size() >= 1);
  m_nPoints = (int)vPoints.size();
  m_nDim = vPoints[0].dim();
  for (size_t i = 1; i < vPoints.size(); i++) assert(vPoints[i].dim() == m_nDim);
  this->vPoints = vPoints;
  reset();
}

Cluster::~Cluster() {}

void Cluster::addPoint(ClPoint &pt) {
  if (m_nPoints == 0)
    m_nDim = pt.dim();
  else
    assert(pt.dim() == m_nDim);
  vPoints.push_back(pt);
  m_nPoints += 1;
}

void Cluster::reset() {
  m_nClusters = 0;
  vClusters.clear();
  m_fError = 0;
}

std::vector<ClPoint> Cluster::getClusters() { return vClusters; }

void Cluster::initialize(int nClusters) {
  m_nClusters = nClusters;
  allocateClusters();
  initClusters();
  initStepA();
  initStepB();
  initStepC();
  m_fError = computeError();
}

void Cluster::initialize(std::vector<ClPoint> &vStartClusters) {
  m_nClusters = (int)vStartClusters.size();
  allocateClusters();
  vClusters = vStartClusters;
  initStepA();
  initStepB();
  initStepC();
  m_fError = computeError();
}

bool Cluster::iterate(float minChange, int maxSteps) {
  float previous = 1e9f;
  float current = m_fError;
  int i = 0;
  while (i < maxSteps) {
    previous = current;
    i += 1;
    iterateStepA();
    iterateStepB();
    m_fError = computeError();
    current = m_fError;
    reportOut() << "      Iteration " << std::setw(3) << i << ": error = " << std::setprecision(6)
              << m_fError << ", difference = " << std::setprecision(6) << previous - current
              << std::endl;
    if (!(previous - current > minChange)) break;
  }
  return previous - current <= minChange;
}

// ------------------------------------------------------------- ClRNNCAgglo

ClRNNCAgglo::ClRNNCAgglo(std::vector<ClPoint> &vPoints) : Cluster(vPoints) {}

ClRNNCAgglo::~ClRNNCAgglo() {}

bool ClRNNCAgglo::iterate(float, int) {
  reportOut() << "For class type 'ClRNNCAgglo' please use the "
            << "'doClusterSteps( double minSimilarity )' function." << std::endl;
  return false;
}

void ClRNNCAgglo::allocateClusters() {
  vClusters.resize(m_nClusters);
  vPointCluster.resize(m_nPoints, 0);
  vVariance.resize(m_nClusters, 0.0);
  vMerges.clear();
}

void ClRNNCAgglo::initClusters() {
  assert(m_nClusters <= (int)vPoints.size());
  for (int i = 0; i < m_nClusters; i++) {
    vClusters[i] = vPoints[i];
    vVariance[i] = 0.0;
    vPointCluster[i] = i;
    vActive.push_back(true);
    vMembers.push_back(std::vector<int>(1, i));
  }
  vPoints.clear();
}

void ClRNNCAgglo::initStepA() {}
void ClRNNCAgglo::initStepB() {}
void ClRNNCAgglo::initStepC() {}
void ClRNNCAgglo::iterateStepA() {}
void ClRNNCAgglo::iterateStepB() {}

float ClRNNCAgglo::computeError() { return -1; }

float ClRNNCAgglo::similarity(int i, int j) {
  const double variances = vVariance[j] + vVariance[i];
  const long double total = (long double)vClusters[i].distSqrTo(vClusters[j]) + variances;
  return (float)-total;
}

namespace {

// The distance loops of the clustering, without the sanitizers' check at
// every load: their callers check the two rows once (checkedRows.h).
UNCHECKED_ROW_LOOP float roughDistSqrOfRows(const float *a, const float *b, int dim) {
  // The eight sums as two vectors of four lanes, loaded four values at a
  // time: the same operations in the same order as eight scalar sums, kept
  // in vector registers.
  typedef float Lanes __attribute__((vector_size(4 * sizeof(float))));
  Lanes low = {0, 0, 0, 0}, high = {0, 0, 0, 0};
  int k = 0;
  for (; k + 8 <= dim; k += 8) {
    Lanes a0, a1, b0, b1;
    std::memcpy(&a0, a + k, sizeof a0);
    std::memcpy(&a1, a + k + 4, sizeof a1);
    std::memcpy(&b0, b + k, sizeof b0);
    std::memcpy(&b1, b + k + 4, sizeof b1);
    const Lanes d0 = a0 - b0, d1 = a1 - b1;
    low += d0 * d0;
    high += d1 * d1;
  }
  float sum = 0;
  for (; k < dim; k++) sum += (a[k] - b[k]) * (a[k] - b[k]);
  sum += low[0];
  sum += low[1];
  sum += low[2];
  sum += low[3];
  sum += high[0];
  sum += high[1];
  sum += high[2];
  sum += high[3];
  return sum;
}

// similarityOrBelow of two rows of `dim` values (see there).
UNCHECKED_ROW_LOOP float similarityOfRowsOrBelow(const float *a, const float *b, int dim,
                                                 long double variances, float floor) {
  // Most candidates are far: the float sum, lowered by its largest error,
  // already shows that the exact similarity cannot rise above the floor.
  // (A NaN fails the test and takes the exact path.)
  {
    const double rough = roughDistSqrOfRows(a, b, dim);
    const double lowest = rough * (1.0 - (dim + 16) * 0x1p-23) - 1e-30;
    const float bound = (float)-((long double)lowest + variances);
    if (lowest > 0 && bound <= floor) return bound;
  }
  const int kBlock = 16;
  long double sum = 0;
  for (int start = 0; start < dim; start += kBlock) {
    const int end = std::min(dim, start + kBlock);
    for (int k = start; k < end; k++) {
      const long double d = (long double)a[k] - b[k];
      sum += d * d;
    }
    if (end < dim) {
      const float bound = (float)-((long double)(float)sum + variances);
      if (bound <= floor) return bound;
    }
  }
  return (float)-((long double)(float)sum + variances);
}

}  // namespace

float roughDistSqr(const float *a, const float *b, int dim) {
  requireAddressable(a, (size_t)std::max(dim, 0) * sizeof(float));
  requireAddressable(b, (size_t)std::max(dim, 0) * sizeof(float));
  return roughDistSqrOfRows(a, b, dim);
}

float ClRNNCAgglo::similarityOrBelow(int i, int j, float floor) {
  // distSqrTo's sum, in blocks: each term is non-negative, so the partial sum
  // and every rounding after it can only lower the similarity as terms come.
  const ClPoint &a = vClusters[i], &b = vClusters[j];
  assert(a.dim() == b.dim());
  const long double variances = vVariance[j] + vVariance[i];
  requireAddressable(a.data(), (size_t)a.dim() * sizeof(float));
  requireAddressable(b.data(), (size_t)a.dim() * sizeof(float));
  return similarityOfRowsOrBelow(a.data(), b.data(), a.dim(), variances, floor);
}

void ClRNNCAgglo::mergeClusters(int a, int b, int into) {
  const float na = (float)vMembers[a].size();
  const float nb = (float)vMembers[b].size();
  const float n = na + nb;

  ClPoint centre = vClusters[a];
  centre.mul(na);
  ClPoint weightedB = vClusters[b];
  weightedB.mul(nb);
  centre.add(weightedB).div(n);

  // Average linkage: the merged variance adds the spread of the two centres.
  const float d2 = vClusters[a].distSqrTo(vClusters[b]);
  const float v = (float)((double)na * nb / n);
  const float w = (float)((double)d2 * v);
  const double variance = ((double)na * vVariance[a] + (double)nb * vVariance[b] + w) / n;

  vActive[a] = false;
  vActive[b] = false;
  vClusters[into] = centre;
  vVariance[into] = variance;
  vActive[into] = true;

  if (a != into)
    for (int p : vMembers[a]) vPointCluster[p] = into;
  if (b != into)
    for (int p : vMembers[b]) vPointCluster[p] = into;

  std::vector<int> members = vMembers[a];
  members.insert(members.end(), vMembers[b].begin(), vMembers[b].end());
  vMembers[into] = members;
}

namespace {

// A nearest-neighbour scan over fewer coordinates than this runs in one
// thread; a larger one in blocks, enough of them to share out evenly.
const long kParallelScanWork = 100000;
const int kScanBlocks = 64;

}  // namespace

bool ClRNNCAgglo::doClusterSteps(double minSimilarity) {
  m_dMinSimilarity = minSimilarity;
  m_bClustered = true;

  const int n = (int)vClusters.size();
  const float noLink = -1e11f;
  std::vector<int> chain;
  std::vector<float> link;
  std::vector<bool> taken(n, false);
  // Every index below the cursor is taken, so it finds the smallest free one.
  int cursor = 0;
  int available = n;

  auto startChain = [&]() {
    while (cursor < n && taken[cursor]) cursor++;
    chain.push_back(cursor);
    link.push_back(noLink);
    taken[cursor] = true;
    available -= 1;
  };

  if (n > 0) startChain();
  while (available > 0 || chain.size() >= 2) {
    if (available > 0 && available % 100 == 0)
      reportOut() << "\rClustering...  " << available << "    " << std::flush;

    const int top = chain.back();
    int best = -1;
    float bestSim = 0;
    if (available > 0) {
      // The nearest free cluster, block by block (in parallel when there is
      // enough to do). Each block keeps its first best, and the first best
      // over the blocks in order is the one a single scan keeps: a candidate
      // left half summed never reached its block's best, so never the best.
      const int blocks = (long)available * m_nDim < kParallelScanWork ? 1 : kScanBlocks;
      std::vector<int> blockBest((size_t)blocks, -1);
      std::vector<float> blockSim((size_t)blocks, 0.0f);
      auto scan = [&](size_t b) {
        int localBest = -1;
        float localSim = 0;
        const int from = (int)((long)n * (long)b / blocks), to = (int)((long)n * (long)(b + 1) / blocks);
        for (int j = from; j < to; j++) {
          if (taken[j]) continue;
          // A candidate that cannot beat the best so far is left half summed.
          const float sim =
              localBest < 0 ? similarity(top, j) : similarityOrBelow(top, j, localSim);
          if (localBest < 0 || sim > localSim) {
            localBest = j;
            localSim = sim;
          }
        }
        blockBest[b] = localBest;
        blockSim[b] = localSim;
      };
      if (blocks == 1) scan(0);
      else parallelFor((size_t)blocks, scan);
      for (int b = 0; b < blocks; b++)
        if (blockBest[(size_t)b] >= 0 && (best < 0 || blockSim[(size_t)b] > bestSim)) {
          best = blockBest[(size_t)b];
          bestSim = blockSim[(size_t)b];
        }
    }

    if (best >= 0 && bestSim > link.back()) {
      chain.push_back(best);
      link.push_back(bestSim);
      taken[best] = true;
      available -= 1;
    } else if (chain.size() >= 2 && (double)link.back() >= minSimilarity) {
      // The top two are reciprocal nearest neighbours.
      const int below = chain[chain.size() - 2];
      mergeClusters(top, below, top);
      vMerges.push_back(ClMerge{top, below, link.back(), top});
      taken[top] = false;
      available += 1;
      chain.resize(chain.size() - 2);
      link.resize(link.size() - 2);
    } else {
      // Nothing close enough: the chain's clusters take part in no further merge.
      chain.clear();
      link.clear();
    }

    if (chain.empty() && available > 0) startChain();
  }
  reportOut() << std::endl;

  // Renumber the surviving clusters densely.
  std::vector<int> newIndex(n, -1);
  std::vector<ClPoint> compacted;
  int inactive = 0;
  for (int i = 0; i < n; i++) {
    if (vActive[i]) {
      newIndex[i] = i - inactive;
      compacted.push_back(vClusters[i]);
    } else {
      inactive++;
    }
  }
  vClusters = compacted;
  m_nClusters = (int)vClusters.size();
  for (int &c : vPointCluster)
    if (c >= 0 && c < n) c = newIndex[c];
  return true;
}

void ClRNNCAgglo::printResults() {
  reportOut() << "  ClRNNCAgglo::printResults() called." << std::endl;
  std::vector<int> counts(m_nClusters > 0 ? m_nClusters : 0, 0);
  for (int k = 0; k < m_nPoints && k < (int)vPointCluster.size(); k++) {
    const int c = vPointCluster[k];
    if (c >= 0 && c < m_nClusters) counts[c]++;
  }
  for (int i = 0; i < m_nClusters; i++) {
    reportOut() << "    Cluster " << std::setw(2) << i << ":";
    if (m_nDim <= 3) reportOut() << " mean=" << vClusters[i] << ",";
    reportOut() << " points=" << std::setw(5) << counts[i] << std::endl;
  }
  reportOut() << "  done." << std::endl;
}
