#include "recognition/outside/model/codebook.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <limits>
#include <utility>

#include "ImageContent/checkedRows.h"
#include "ImageContent/parallelFor.h"

// How test features are compared with codebook centres: the similarity
// measures and the matching of a whole image's features to a codebook.

float sumSquaredDifference(const FeatureValues &a, const FeatureValues &b) {
  const size_t n = std::min(a.size(), b.size());
  double sum = 0;
  for (size_t i = 0; i < n; i++) {
    const double d = (double)a[i] - b[i];
    sum += d * d;
  }
  return (float)sum;
}

float correlation(const FeatureValues &a, const FeatureValues &b) {
  const size_t n = std::min(a.size(), b.size());
  if (n == 0) return 0;
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; i++) {
    ma += a[i];
    mb += b[i];
  }
  ma /= n;
  mb /= n;
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < n; i++) {
    const double da = a[i] - ma, db = b[i] - mb;
    sab += da * db;
    saa += da * da;
    sbb += db * db;
  }
  if (!(saa > 0 && sbb > 0)) return 0;
  return (float)(sab / std::sqrt(saa * sbb));
}

float featureSimilarity(const FeatureValues &a, const FeatureValues &b, int featureType,
                        float Q) {
  if (featureType == kFeatPatch) return correlation(a, b);
  return expf(-sumSquaredDifference(a, b) / Q);
}

namespace {

// A vector less its mean and the sum of the squares of what is left, in the
// same double arithmetic and order as correlation(), so that a correlation
// from two of them is bit for bit the one correlation() gives.
struct CentredVector {
  std::vector<double> values;
  double sumSquares = 0;
};

CentredVector centred(const FeatureValues &a) {
  CentredVector c;
  const size_t n = a.size();
  if (n == 0) return c;
  double mean = 0;
  for (size_t i = 0; i < n; i++) mean += a[i];
  mean /= n;
  c.values.resize(n);
  for (size_t i = 0; i < n; i++) {
    c.values[i] = a[i] - mean;
    c.sumSquares += c.values[i] * c.values[i];
  }
  return c;
}

float centredCorrelation(const CentredVector &a, const CentredVector &b) {
  const size_t n = a.values.size();
  if (n == 0) return 0;
  double sab = 0;
  for (size_t i = 0; i < n; i++) sab += a.values[i] * b.values[i];
  if (!(a.sumSquares > 0 && b.sumSquares > 0)) return 0;
  return (float)(sab / std::sqrt(a.sumSquares * b.sumSquares));
}

// A bound on a correlation from a few numbers of each vector. The centred
// values fall into cells (4 x 4 values of a square patch, otherwise runs of
// 16); with a cell's n values, their mean m and the norm r of what is left
// once it is taken off, the cell adds n m(a) m(b) + (the remainders' product)
// to the sum of products, and the remainders' product is at most r(a) r(b)
// (Cauchy-Schwarz). So the sum is at most the product of two short vectors,
// (sqrt(n) m, r) of every cell, whose norms are the vectors' own; scaled to
// unit length, their product bounds the correlation. Patches vary smoothly,
// so the remainders are small and the bound close: most pairs are turned
// away after a product of 128 values instead of 961.
const size_t kCellSide = 4, kCellRun = 16;
typedef float CellLanes __attribute__((vector_size(4 * sizeof(float))));
const size_t kCellLanes = 4;

struct CellLayout {
  size_t dimension = 0, cells = 0, width = 0;  // width: the bound vectors' length
  std::vector<uint32_t> cellOf;                 // per value
};

CellLayout cellLayout(size_t dimension) {
  CellLayout l;
  l.dimension = dimension;
  l.cellOf.resize(dimension);
  const size_t side = (size_t)std::lround(std::sqrt((double)dimension));
  if (side * side == dimension && side >= 2 * kCellSide) {
    const size_t across = (side + kCellSide - 1) / kCellSide;
    for (size_t i = 0; i < dimension; i++)
      l.cellOf[i] = (uint32_t)(i / side / kCellSide * across + i % side / kCellSide);
    l.cells = across * across;
  } else {
    for (size_t i = 0; i < dimension; i++) l.cellOf[i] = (uint32_t)(i / kCellRun);
    l.cells = (dimension + kCellRun - 1) / kCellRun;
  }
  l.width = (2 * l.cells + kCellLanes - 1) / kCellLanes * kCellLanes;
  return l;
}

// The unit bound vector of a centred vector (all zero for a zero vector),
// into out[0, width).
void cellBoundVector(const CellLayout &l, const std::vector<double> &c, float *out) {
  std::vector<double> sum(l.cells, 0.0), squares(l.cells, 0.0), count(l.cells, 0.0);
  for (size_t i = 0; i < l.dimension; i++) {
    sum[l.cellOf[i]] += c[i];
    count[l.cellOf[i]] += 1;
  }
  for (size_t i = 0; i < l.dimension; i++) {
    const double d = c[i] - sum[l.cellOf[i]] / count[l.cellOf[i]];
    squares[l.cellOf[i]] += d * d;
  }
  std::vector<double> u(l.width, 0.0);
  double norm = 0;
  for (size_t g = 0; g < l.cells; g++) {
    u[2 * g] = sum[g] / std::sqrt(count[g]);  // sqrt(n) m
    u[2 * g + 1] = std::sqrt(squares[g]);
    norm += u[2 * g] * u[2 * g] + u[2 * g + 1] * u[2 * g + 1];
  }
  const double scale = norm > 0 ? 1.0 / std::sqrt(norm) : 0.0;
  for (size_t k = 0; k < l.width; k++) out[k] = (float)(u[k] * scale);
}

float cellBound(const float *a, const float *b, size_t width) {
  CellLanes s0 = {}, s1 = {};
  size_t k = 0;
  for (; k + 2 * kCellLanes <= width; k += 2 * kCellLanes) {
    CellLanes a0, a1, b0, b1;
    std::memcpy(&a0, a + k, sizeof a0);
    std::memcpy(&a1, a + k + kCellLanes, sizeof a1);
    std::memcpy(&b0, b + k, sizeof b0);
    std::memcpy(&b1, b + k + kCellLanes, sizeof b1);
    s0 += a0 * b0;
    s1 += a1 * b1;
  }
  for (; k < width; k += kCellLanes) {
    CellLanes a0, b0;
    std::memcpy(&a0, a + k, sizeof a0);
    std::memcpy(&b0, b + k, sizeof b0);
    s0 += a0 * b0;
  }
  const CellLanes s = s0 + s1;
  return (s[0] + s[1]) + (s[2] + s[3]);
}

// The correlation matcher's prepared centres: centred once, with their
// bound vectors (those of the first centre's dimension, as a rule all).
struct CorrelationCentres {
  std::vector<CentredVector> centred;
  CellLayout layout;
  std::vector<float> bounds;  // centre k's at k * layout.width
};

CorrelationCentres correlationCentres(const std::vector<FeatureValues> &centres) {
  CorrelationCentres c;
  c.centred.reserve(centres.size());
  for (const FeatureValues &v : centres) c.centred.push_back(centred(v));
  c.layout = cellLayout(centres.empty() ? 0 : centres[0].size());
  c.bounds.assign(centres.size() * c.layout.width, 0.0f);
  for (size_t k = 0; k < centres.size(); k++)
    if (centres[k].size() == c.layout.dimension && c.layout.dimension > 0)
      cellBoundVector(c.layout, c.centred[k].values, &c.bounds[k * c.layout.width]);
  return c;
}

// Features [0, n) correlated with every centre of their dimension. A pair
// whose bound lies clearly below R cannot reach it: the float product of
// two unit vectors of `width` values is within width * 2^-23 of the exact
// one, far below the margin, and the correlation itself is worked out only
// for the pairs the bound lets through, in centredCorrelation's arithmetic.
void matchByCorrelation(const FeatureValues *features, size_t n,
                        const std::vector<FeatureValues> &centres, const CorrelationCentres &cc,
                        float R, std::vector<ClusterMatch> *out) {
  const CellLayout &l = cc.layout;
  const float margin = 1e-6f * (float)(l.width + 10);
  const bool bounded = l.dimension > 0 && R - margin > 0;
  std::vector<float> own(l.width);
  for (size_t i = 0; i < n; i++) {
    const CentredVector f = centred(features[i]);
    const bool boundedHere = bounded && features[i].size() == l.dimension;
    if (boundedHere) cellBoundVector(l, f.values, own.data());
    for (size_t k = 0; k < centres.size(); k++) {
      if (centres[k].size() != features[i].size()) continue;
      if (boundedHere && centres[k].size() == l.dimension &&
          cellBound(own.data(), &cc.bounds[k * l.width], l.width) < R - margin)
        continue;
      const float sim = centredCorrelation(f, cc.centred[k]);
      if (sim >= R) out[i].push_back(ClusterMatch{(int)k, sim});
    }
  }
}

// exp(-SSD / Q) when it reaches R, otherwise any value below R. The sum only
// grows, and every step from it to the similarity keeps or reverses order,
// so once a partial sum's similarity falls below R the whole sum's does too
// (with a positive Q; otherwise the whole sum is taken).
// An exponent clearly below ln R (by far more than expf's error) gives a
// similarity below R without working it out; 0 then stands for it.
// Its loop reads the rows unchecked: matchToCodebook checks every row once.
UNCHECKED_ROW_LOOP float ssdSimilarityFrom(const FeatureValues &a, const FeatureValues &b,
                                           float Q, float R, float clearlyBelow) {
  const size_t n = std::min(a.size(), b.size());
  const float *u = a.data(), *v = b.data();
  const size_t kCheckEvery = 32;
  double sum = 0;
  for (size_t start = 0; start < n; start += kCheckEvery) {
    const size_t end = std::min(n, start + kCheckEvery);
    for (size_t i = start; i < end; i++) {
      const double d = (double)u[i] - v[i];
      sum += d * d;
    }
    if (end < n && Q > 0) {
      const float x = -(float)sum / Q;
      if (x < clearlyBelow) return 0.0f;
      const float partial = expf(x);
      if (partial < R) return partial;
    }
  }
  const float x = -(float)sum / Q;
  if (Q > 0 && x < clearlyBelow) return 0.0f;
  return expf(x);
}

// Whether a quick bound already puts the similarity below R: the float sum
// of the squared differences (roughDistSqr's lanes and order) lowered by far
// more than its rounding error (below 1e-3 of it for every feature type's
// length), never above the exact SSD. Every term is non-negative and
// rounding keeps order, so the lanes' partial sums, and their sum, only
// grow: a partial sum at or above `beyond` (farApartFrom) turns the pair
// away as the whole sum would. Most pairs lie far apart and are turned away
// after a part of their values. Its loop reads the rows unchecked, as
// ssdSimilarityFrom's.
UNCHECKED_ROW_LOOP bool farApart(const FeatureValues &a, const FeatureValues &b, float Q,
                                 float clearlyBelow, float beyond) {
  auto below = [&](float sum) { return -(sum * (1.0f - 1e-3f)) / Q < clearlyBelow; };
  const size_t n = std::min(a.size(), b.size());
  const float *x = a.data(), *y = b.data();
  // Checked every 48 values: for SIFT 95 pairs in 100 go at the first
  // check, so the branch is well predicted (checked every 32, half went at
  // the first check and half at the second, and the mispredicted branch
  // cost more than the values it spared).
  const size_t kCheckEvery = 48;
  float lane[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    for (int l = 0; l < 8; l++) {
      const float d = x[k + l] - y[k + l];
      lane[l] += d * d;
    }
    if ((k + 8) % kCheckEvery == 0 && k + 8 < n) {
      float partial = 0;
      for (int l = 0; l < 8; l++) partial += lane[l];
      if (partial >= beyond) return true;
    }
  }
  float sum = 0;
  for (; k < n; k++) sum += (x[k] - y[k]) * (x[k] - y[k]);
  for (int l = 0; l < 8; l++) sum += lane[l];
  return below(sum);
}

// A sum at which the quick bound turns a pair away, and so at any larger
// sum (the bound only falls as the sum grows): the boundary worked out in
// double, then raised until the float test agrees.
float farApartFrom(float Q, float clearlyBelow) {
  auto below = [&](float sum) { return -(sum * (1.0f - 1e-3f)) / Q < clearlyBelow; };
  float beyond = (float)(-(double)clearlyBelow * Q / (1.0 - 1e-3));
  if (!std::isfinite(beyond) || !(beyond > 0)) return INFINITY;
  while (!below(beyond) && std::isfinite(beyond)) beyond = std::nextafter(beyond, INFINITY);
  return beyond;
}

// A lower bound on the squared distance of two vectors from the norms of
// their blocks of kNormBlock values: |a_b - c_b| >= | |a_b| - |c_b| | in
// every block, so the sum of the squared differences of the block norms
// never exceeds the sum of the squared differences of the values. For SIFT
// it reads a quarter of a pair's values and lets about one pair in a hundred
// through. It is summed in float, and its rounding error (below 3e-6 of
// |a|^2 + |c|^2) is made up for by kNormBoundSlack of each vector's squared
// norm before it turns a pair away.
const size_t kNormBlock = 4;
const float kNormBoundSlack = 1e-5f;
// Centres bounded side by side: four sums of four lanes, independent of
// each other, so that the additions of one wait for none of the others.
typedef float Lanes __attribute__((vector_size(4 * sizeof(float))));
const size_t kLaneCount = 4, kSums = 4, kGroup = kLaneCount * kSums;

// The centres of one dimension with their block norms, in groups of kGroup
// centres: group g holds block b's norms of its centres at
// norms[(g * blocks + b) * kGroup + lane] (lanes past the last centre hold
// the largest float, so that no bound lets them through).
struct CentreNorms {
  size_t dimension = 0, blocks = 0, groups = 0;
  std::vector<size_t> index;  // the centres of that dimension, in order
  std::vector<float> norms;
  std::vector<float> slack;   // kNormBoundSlack * |c|^2, per lane
};

// Block norms of one vector (the last block may be shorter), worked out in
// double and rounded once, and its slack.
void blockNorms(const FeatureValues &v, size_t blocks, float *norms, float &slack) {
  double all = 0;
  for (size_t b = 0; b < blocks; b++) {
    double sum = 0;
    for (size_t i = b * kNormBlock; i < std::min(v.size(), (b + 1) * kNormBlock); i++)
      sum += (double)v[i] * v[i];
    norms[b] = (float)std::sqrt(sum);
    all += sum;
  }
  slack = (float)(kNormBoundSlack * all);
}

CentreNorms centreNorms(const std::vector<FeatureValues> &centres, size_t dimension) {
  CentreNorms c;
  c.dimension = dimension;
  c.blocks = (dimension + kNormBlock - 1) / kNormBlock;
  for (size_t k = 0; k < centres.size(); k++)
    if (centres[k].size() == dimension) c.index.push_back(k);
  c.groups = (c.index.size() + kGroup - 1) / kGroup;
  c.norms.assign(c.groups * c.blocks * kGroup, std::numeric_limits<float>::max());
  c.slack.assign(c.groups * kGroup, 0.0f);
  std::vector<float> one(c.blocks);
  for (size_t k = 0; k < c.index.size(); k++) {
    blockNorms(centres[c.index[k]], c.blocks, one.data(), c.slack[k]);
    const size_t g = k / kGroup, lane = k % kGroup;
    for (size_t b = 0; b < c.blocks; b++) c.norms[(g * c.blocks + b) * kGroup + lane] = one[b];
  }
  return c;
}

// The positions (in c.index) of the centres whose bound stays below
// `beyond` (less both slacks): only those can match.
void centresWithinBound(const CentreNorms &c, const float *norms, float slack, float beyond,
                        std::vector<uint32_t> &within) {
  within.clear();
  const float limit = beyond + slack;
  for (size_t g = 0; g < c.groups; g++) {
    // Four named sums, so that the compiler keeps them in registers.
    Lanes s0 = {}, s1 = {}, s2 = {}, s3 = {};
    const float *at = &c.norms[g * c.blocks * kGroup];
    for (size_t b = 0; b < c.blocks; b++, at += kGroup) {
      Lanes c0, c1, c2, c3;
      std::memcpy(&c0, at, sizeof c0);
      std::memcpy(&c1, at + kLaneCount, sizeof c1);
      std::memcpy(&c2, at + 2 * kLaneCount, sizeof c2);
      std::memcpy(&c3, at + 3 * kLaneCount, sizeof c3);
      const Lanes d0 = norms[b] - c0, d1 = norms[b] - c1, d2 = norms[b] - c2, d3 = norms[b] - c3;
      s0 += d0 * d0;
      s1 += d1 * d1;
      s2 += d2 * d2;
      s3 += d3 * d3;
    }
    const Lanes sum[kSums] = {s0, s1, s2, s3};
    for (size_t lane = 0; lane < kGroup; lane++) {
      const size_t k = g * kGroup + lane;
      const float bound = sum[lane / kLaneCount][lane % kLaneCount];
      if (k < c.index.size() && !(bound >= limit + c.slack[k])) within.push_back((uint32_t)k);
    }
  }
}

}  // namespace

struct CodebookMatcher::Prepared {
  const std::vector<FeatureValues> &centres;
  int featureType;
  float R, q;
  float clearlyBelow = -INFINITY;
  CorrelationCentres correlation;  // Patch features
  CentreNorms norms;               // the other types
  Prepared(const std::vector<FeatureValues> &c, int type, float r, float qq)
      : centres(c), featureType(type), R(r), q(qq) {}
};

CodebookMatcher::CodebookMatcher(const std::vector<FeatureValues> &centres, int featureType,
                                 float R, float q)
    : p(new Prepared(centres, featureType, R, q)) {
  if (featureType == kFeatPatch) {
    // Patch features by correlation, centring each vector once.
    p->correlation = correlationCentres(centres);
    return;
  }
  p->clearlyBelow = R > 0 ? (float)(std::log((double)R) - 1e-3) : -INFINITY;
  for (const FeatureValues &c : centres) requireAddressable(c.data(), c.size() * sizeof(float));
  // The block norms of the centres of the first centre's dimension (all of
  // them, as a rule): a feature of that dimension meets only the centres
  // the norms' bound lets through, in their order.
  p->norms = centreNorms(centres, centres.empty() ? 0 : centres[0].size());
}

CodebookMatcher::~CodebookMatcher() = default;

void CodebookMatcher::match(const FeatureValues *features, size_t n,
                            std::vector<ClusterMatch> *out) const {
  const std::vector<FeatureValues> &centres = p->centres;
  if (p->featureType == kFeatPatch) {
    matchByCorrelation(features, n, centres, p->correlation, p->R, out);
    return;
  }
  const float R = p->R, clearlyBelow = p->clearlyBelow;
  const CentreNorms &norms = p->norms;
  for (size_t i = 0; i < n; i++) {
    const FeatureValues &feature = features[i];
    requireAddressable(feature.data(), feature.size() * sizeof(float));
    const float Q = (float)feature.size() * p->q;
    const float beyond = Q > 0 ? farApartFrom(Q, clearlyBelow) : INFINITY;
    auto compare = [&](size_t k) {
      // Most pairs lie far apart: a quick bound turns them away first.
      if (Q > 0 && farApart(feature, centres[k], Q, clearlyBelow, beyond)) return;
      const float sim = ssdSimilarityFrom(feature, centres[k], Q, R, clearlyBelow);
      if (sim >= R) out[i].push_back(ClusterMatch{(int)k, sim});
    };
    if (Q > 0 && norms.dimension > 0 && feature.size() == norms.dimension) {
      thread_local std::vector<float> own;
      thread_local std::vector<uint32_t> within;
      float slack = 0;
      own.resize(norms.blocks);
      blockNorms(feature, norms.blocks, own.data(), slack);
      centresWithinBound(norms, own.data(), slack, beyond, within);
      for (uint32_t k : within) compare(norms.index[k]);
      continue;
    }
    for (size_t k = 0; k < centres.size(); k++)
      if (centres[k].size() == feature.size()) compare(k);
  }
}

bool CodebookMatcher::sameAs(const std::vector<FeatureValues> &centres, int featureType, float R,
                             float q) const {
  if (p->featureType != featureType || !(p->R == R) || !(p->q == q)) return false;
  if (&p->centres == &centres) return true;
  if (p->centres.size() != centres.size()) return false;
  for (size_t k = 0; k < centres.size(); k++)
    if (p->centres[k].size() != centres[k].size() ||
        std::memcmp(p->centres[k].data(), centres[k].data(), centres[k].size() * sizeof(float)))
      return false;
  return true;
}

MatchList CodebookMatcher::matchAll(const std::vector<FeatureValues> &features) const {
  MatchList matches(features.size());
  // Features are independent: spread over the cores, Patch features a
  // tile at a time, the others in chunks of their own.
  const size_t chunk = p->featureType == kFeatPatch ? 4 : 1;
  parallelFor((features.size() + chunk - 1) / chunk, [&](size_t c) {
    const size_t from = c * chunk, to = std::min(features.size(), from + chunk);
    match(features.data() + from, to - from, matches.data() + from);
  }, p->featureType == kFeatPatch ? 1 : 16);
  return matches;
}

MatchList matchToCodebook(const std::vector<FeatureValues> &features,
                          const std::vector<FeatureValues> &centres, int featureType, float R,
                          float q) {
  return CodebookMatcher(centres, featureType, R, q).matchAll(features);
}
