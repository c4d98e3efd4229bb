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

// Centres side by side, kLanes at a time: value i of centre c of a block at
// values[i * kLanes + c], so that one feature is correlated with a whole
// block in one pass. Each lane sums its own products in the order
// centredCorrelation does, so the figures are the same; the independent
// sums keep the processor's adders busy where one sum waits on the last.
const size_t kLanes = 8;  // the sums written out in matchByCorrelation

struct CentreBlock {
  size_t first = 0;  // index of the block's first centre
  size_t dimension = 0;
  std::vector<double> values;
  double sumSquares[kLanes] = {};
};

// The blocks of whole runs of kLanes centres of one dimension; the centres
// left over are correlated one by one.
std::vector<CentreBlock> centreBlocks(const std::vector<CentredVector> &centres,
                                      std::vector<bool> &inBlock) {
  std::vector<CentreBlock> blocks;
  inBlock.assign(centres.size(), false);
  for (size_t k = 0; k + kLanes <= centres.size(); k += kLanes) {
    const size_t dimension = centres[k].values.size();
    bool same = dimension > 0;
    for (size_t c = 1; c < kLanes && same; c++) same = centres[k + c].values.size() == dimension;
    if (!same) continue;
    CentreBlock b;
    b.first = k;
    b.dimension = dimension;
    b.values.resize(dimension * kLanes);
    for (size_t c = 0; c < kLanes; c++) {
      const CentredVector &v = centres[k + c];
      for (size_t i = 0; i < dimension; i++) b.values[i * kLanes + c] = v.values[i];
      b.sumSquares[c] = v.sumSquares;
      inBlock[k + c] = true;
    }
    blocks.push_back(std::move(b));
  }
  return blocks;
}

// The correlation matcher's prepared centres: centred once, and in blocks
// of kLanes.
struct CorrelationCentres {
  std::vector<CentredVector> centred;
  std::vector<bool> inBlock;
  std::vector<CentreBlock> blocks;
};

CorrelationCentres correlationCentres(const std::vector<FeatureValues> &centres) {
  CorrelationCentres c;
  c.centred.reserve(centres.size());
  for (const FeatureValues &v : centres) c.centred.push_back(centred(v));
  c.blocks = centreBlocks(c.centred, c.inBlock);
  // A centre in a block is read from there alone (a Patch codebook's
  // centres in double take tens of megabytes).
  for (size_t k = 0; k < c.centred.size(); k++)
    if (c.inBlock[k]) std::vector<double>().swap(c.centred[k].values);
  return c;
}

// Features [0, n) correlated with every centre, a tile at a time, each
// block against the whole tile while it is in the cache: the codebook is
// read once a tile, not once a feature.
const size_t kTile = 32;

void matchByCorrelation(const FeatureValues *features, size_t n,
                        const std::vector<FeatureValues> &centres, const CorrelationCentres &cc,
                        float R, std::vector<ClusterMatch> *out) {
  const size_t K = centres.size();
  std::vector<CentredVector> tile;
  std::vector<float> similarity(kTile * K);
  for (size_t t0 = 0; t0 < n; t0 += kTile) {
    const size_t t1 = std::min(n, t0 + kTile);
    tile.clear();
    for (size_t i = t0; i < t1; i++) tile.push_back(centred(features[i]));
    for (const CentreBlock &b : cc.blocks)
      for (size_t t = 0; t < tile.size(); t++) {
        const CentredVector &f = tile[t];
        const size_t d = f.values.size();
        if (b.dimension != d) continue;
        // Eight named sums, so that the compiler keeps them in registers.
        double s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0;
        const double *v = b.values.data();
        for (size_t j = 0; j < d; j++, v += kLanes) {
          const double a = f.values[j];
          s0 += a * v[0];
          s1 += a * v[1];
          s2 += a * v[2];
          s3 += a * v[3];
          s4 += a * v[4];
          s5 += a * v[5];
          s6 += a * v[6];
          s7 += a * v[7];
        }
        const double sab[kLanes] = {s0, s1, s2, s3, s4, s5, s6, s7};
        for (size_t c = 0; c < kLanes; c++) {
          const bool defined = f.sumSquares > 0 && b.sumSquares[c] > 0;
          similarity[t * K + b.first + c] =
              defined ? (float)(sab[c] / std::sqrt(f.sumSquares * b.sumSquares[c])) : 0.0f;
        }
      }
    for (size_t t = 0; t < tile.size(); t++) {
      const size_t i = t0 + t;
      for (size_t k = 0; k < K; k++) {
        if (centres[k].size() != features[i].size()) continue;
        float &sim = similarity[t * K + k];
        if (!cc.inBlock[k]) sim = centredCorrelation(tile[t], cc.centred[k]);
        if (sim >= R) out[i].push_back(ClusterMatch{(int)k, sim});
      }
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

MatchList CodebookMatcher::matchAll(const std::vector<FeatureValues> &features) const {
  MatchList matches(features.size());
  // Features are independent: spread over the cores, Patch features a
  // tile at a time, the others in chunks of their own.
  const size_t chunk = p->featureType == kFeatPatch ? kTile : 1;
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
