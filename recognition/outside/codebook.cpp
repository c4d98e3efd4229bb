/*
 * Reads and writes two text files: a codebook of cluster centres and an occurrence table. The
 * occurrence table gives, per cluster, a normaliser and the occurrences with their offsets,
 * weights, figure fractions and optional figure patches. Both loaders check every count against
 * what the file still holds before they allocate. They replace the object's contents only when the
 * whole file parsed, so a failed load leaves the earlier data in place. The matching functions
 * compare features with centres of the same dimension. Patch features use correlation, computed in
 * blocks of eight centres and tiles of 32 features. Other features use exp(-SSD/Q) with an early
 * exit. voteWeight then turns a match's similarity into a capped vote.
 */
#include "recognition/outside/codebook.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <locale>

#include "recognition/outside/tokenReader.h"

namespace {

// Far above any codebook the stand-in builds; guards the allocations of a
// damaged file.
const long kMaxClusters = 1000000;
const long kMaxDimension = 100000;
const long kMaxOccurrences = 10000000;

bool openForWriting(std::ofstream &out, const std::string &fileName, std::string &error) {
  out.open(fileName.c_str());
  // The classic locale makes numbers use '.' and no digit grouping, whatever the global locale is.
  out.imbue(std::locale::classic());
  if (!out) error = "Couldn't open file '" + fileName + "' for writing";
  return (bool)out;
}

bool finishWriting(std::ofstream &out, const std::string &fileName, std::string &error) {
  // Closing flushes the buffer, so a write that failed on flush shows up in the stream state here.
  out.close();
  if (!out) error = "Couldn't write file '" + fileName + "'";
  return error.empty();
}

const char *const kPatchPrefix = "patch:";
const char *const kHexDigits = "0123456789abcdef";

// " patch:<cells>", or nothing for an occurrence without a patch.
std::string patchText(const std::vector<unsigned char> &patch) {
  if (patch.empty()) return "";
  std::string text = std::string(" ") + kPatchPrefix;
  // Each cell becomes one hex digit, with values above kOccurrencePatchMax written as that
  // maximum.
  for (unsigned char c : patch) text += kHexDigits[std::min<int>(c, kOccurrencePatchMax)];
  return text;
}

bool readPatch(TokenReader &in, std::vector<unsigned char> &patch) {
  std::string token;
  if (!in.word(token, "patch")) return false;
  // This relies on in.word having returned a token that starts with the prefix, as the caller
  // checks with nextStartsWith.
  const std::string cells = token.substr(std::string(kPatchPrefix).size());
  const size_t n = (size_t)kOccurrencePatchSize * kOccurrencePatchSize;
  if (cells.size() != n)
    return in.fail("patch of " + std::to_string(cells.size()) + " cells, not " + std::to_string(n));
  patch.assign(n, 0);
  for (size_t i = 0; i < n; i++) {
    const char *d = std::strchr(kHexDigits, cells[i]);
    // The '\0' test is needed because strchr finds the terminator of kHexDigits for a zero byte
    // and would accept it as digit 16.
    if (cells[i] == '\0' || !d) return in.fail("bad patch cell '" + cells.substr(i, 1) + "'");
    patch[i] = (unsigned char)(d - kHexDigits);
  }
  return true;
}

}  // namespace

float Occurrence::figureAt(float u, float v) const {
  const int n = kOccurrencePatchSize;
  // An occurrence without a full patch answers its single figure fraction everywhere.
  if (patch.size() != (size_t)n * n) return figure;
  // Cell centres sit at (i + 0.5) / n * 2 - 1.
  const float fx = std::min(std::max((u + 1.0f) * 0.5f * n - 0.5f, 0.0f), n - 1.0f);
  const float fy = std::min(std::max((v + 1.0f) * 0.5f * n - 0.5f, 0.0f), n - 1.0f);
  // Capping the index at n - 2 keeps ix + 1 inside the patch. At fx = n - 1 this gives ix = n - 2
  // and ax = 1, so only the last cell counts.
  const int ix = std::min((int)fx, n - 2), iy = std::min((int)fy, n - 2);
  const float ax = fx - ix, ay = fy - iy;
  auto cell = [&](int x, int y) { return (float)patch[(size_t)y * n + x]; };
  const float top = (1 - ax) * cell(ix, iy) + ax * cell(ix + 1, iy);
  const float bottom = (1 - ax) * cell(ix, iy + 1) + ax * cell(ix + 1, iy + 1);
  // Dividing by the cell maximum brings the interpolated value back to the 0..1 range of the
  // figure fraction.
  return ((1 - ay) * top + ay * bottom) / (float)kOccurrencePatchMax;
}

bool Codebook::load(const std::string &fileName, std::string &error) {
  TokenReader in(fileName);
  long k = 0, d = 0;
  if (in.expect("codebook") && in.count(k, kMaxClusters, "number of clusters") &&
      in.count(d, kMaxDimension, "dimension")) {
    // The product is refused before any centre is allocated. After that, a header claiming more
    // values than the file has tokens is refused as well.
    if (k * d > 200000000L) in.fail("codebook too large");
    else if ((size_t)(k * d) > in.remaining())
      in.fail("the header announces " + std::to_string(k * d) + " values, the file holds " +
              std::to_string(in.remaining()));
  }
  std::vector<FeatureValues> read;
  for (long i = 0; in.ok() && i < k; i++) {
    FeatureValues centre((size_t)d);
    // The loop has an empty body: each step reads one value, and a failed read ends the loop and
    // leaves the reader in its failed state.
    for (long j = 0; j < d && in.finite(centre[(size_t)j], "centre value"); j++) {
    }
    read.push_back(centre);
  }
  // Leftover tokens mean the header understated the counts, so the file is refused rather than
  // partly read.
  if (in.ok() && !in.atEnd()) in.fail("more values than the header announces");
  // A codebook of zero clusters may have any dimension, but clusters of dimension 0 are refused.
  if (in.ok() && k > 0 && d == 0) in.fail("dimension 0");
  if (!in.ok()) {
    error = in.error();
    return false;
  }
  // The swap happens only on success, so a failed load leaves the previous centres untouched.
  centres.swap(read);
  return true;
}

bool Codebook::save(const std::string &fileName, std::string &error) const {
  std::ofstream out;
  if (!openForWriting(out, fileName, error)) return false;
  out << "codebook\n" << centres.size() << " " << dimension() << "\n";
  for (const FeatureValues &c : centres) {
    for (size_t j = 0; j < c.size(); j++) out << (j ? " " : "") << floatText(c[j]);
    out << "\n";
  }
  return finishWriting(out, fileName, error);
}

std::vector<FeatureVector> Codebook::getClusters() const {
  std::vector<FeatureVector> out;
  for (const FeatureValues &c : centres) {
    FeatureVector v((int)c.size());
    for (size_t i = 0; i < c.size(); i++) v[(int)i] = c[i];
    out.push_back(v);
  }
  return out;
}

// The second argument is not used. Every vector is scaled to unit length, and zero or non-finite
// vectors are left as they are because !(sum > 0) is also true for NaN.
void Codebook::normalizeFeatures(std::vector<FeatureVector> &features, int) const {
  for (FeatureVector &f : features) {
    double sum = 0;
    for (int i = 0; i < f.numDims(); i++) sum += (double)f[i] * f[i];
    if (!(sum > 0)) continue;
    const double inv = 1.0 / std::sqrt(sum);
    for (int i = 0; i < f.numDims(); i++) f[i] = (float)(f[i] * inv);
  }
}

void normalizeFeatureValues(std::vector<FeatureValues> &features) {
  for (FeatureValues &f : features) {
    double sum = 0;
    for (float v : f) sum += (double)v * v;
    if (!(sum > 0)) continue;
    const double inv = 1.0 / std::sqrt(sum);
    for (float &v : f) v = (float)(v * inv);
  }
}

void matchingForm(std::vector<FeatureValues> &features, int featureType) {
  // Patch features are first made zero-mean so that, after the unit-length step, a plain dot
  // product equals their correlation. Empty vectors are skipped to avoid a division by zero.
  if (featureType == kFeatPatch)
    for (FeatureValues &f : features) {
      if (f.empty()) continue;
      double mean = 0;
      for (float v : f) mean += v;
      mean /= (double)f.size();
      for (float &v : f) v = (float)(v - mean);
    }
  normalizeFeatureValues(features);
}

bool OccurrenceTable::load(const std::string &fileName, std::string &error) {
  TokenReader in(fileName);
  long k = 0;
  // Each cluster header takes four tokens (the word, its index, its count and its normaliser), so
  // a larger cluster count than a quarter of what remains cannot be true.
  if (in.expect("occurrences") && in.count(k, kMaxClusters, "number of clusters") &&
      (size_t)k > in.remaining() / 4)
    in.fail("the header announces " + std::to_string(k) + " clusters, the file holds at most " +
            std::to_string(in.remaining() / 4));
  std::vector<std::vector<Occurrence>> readClusters;
  std::vector<float> readNorm;
  long total = 0;
  for (long i = 0; in.ok() && i < k; i++) {
    long index = 0, n = 0;
    float norm = 0;
    if (!(in.expect("cluster") && in.count(index, kMaxClusters, "cluster index"))) break;
    // Clusters must appear in order 0, 1, 2 and so on, so that a cluster's position in the list is
    // its index.
    if (index != i) {
      in.fail("cluster " + std::to_string(index) + " where " + std::to_string(i) + " belongs");
      break;
    }
    if (!(in.count(n, kMaxOccurrences, "number of occurrences") &&
          in.finite(norm, "normaliser")))
      break;
    // The normaliser must be positive because voteWeight divides by it.
    if (!(norm > 0)) {
      in.fail("normaliser must be positive");
      break;
    }
    // The running total caps the occurrences of the whole file, not only those of one cluster.
    total += n;
    if (total > kMaxOccurrences) {
      in.fail("too many occurrences");
      break;
    }
    // Six values per occurrence: a count the file cannot hold is refused
    // before anything is allocated for it.
    if ((size_t)n > in.remaining() / 6) {
      in.fail("the cluster announces " + std::to_string(n) + " occurrences, the file holds " +
              "at most " + std::to_string(in.remaining() / 6));
      break;
    }
    std::vector<Occurrence> list((size_t)n);
    for (Occurrence &o : list) {
      // A failed read leaves the reader failed. The half-filled list is still pushed, but the
      // whole result is then dropped at the check below.
      if (!(in.finite(o.ratio, "scale ratio") && in.finite(o.dx, "dx") &&
            in.finite(o.dy, "dy") && in.integer(o.tag, "tag") &&
            in.finite(o.weight, "weight") && in.finite(o.figure, "figure fraction")))
        break;
      if (!(o.ratio > 0)) {
        in.fail("scale ratio must be positive");
        break;
      }
      if (o.figure < 0 || o.figure > 1) {
        in.fail("figure fraction outside 0..1");
        break;
      }
      // A patch is read only when the next token starts with "patch:", so occurrences without one
      // stay valid.
      if (in.nextStartsWith(kPatchPrefix) && !readPatch(in, o.patch)) break;
    }
    readClusters.push_back(list);
    readNorm.push_back(norm);
  }
  if (in.ok() && !in.atEnd()) in.fail("more values than the header announces");
  if (!in.ok()) {
    error = in.error();
    return false;
  }
  clusters.swap(readClusters);
  normalizer.swap(readNorm);
  return true;
}

bool OccurrenceTable::save(const std::string &fileName, std::string &error) const {
  std::ofstream out;
  if (!openForWriting(out, fileName, error)) return false;
  out << "occurrences\n" << clusters.size() << "\n";
  for (size_t k = 0; k < clusters.size(); k++) {
    // A table whose normaliser list is shorter than its clusters is written with 1 for the missing
    // normalisers, which load accepts.
    const float norm = k < normalizer.size() ? normalizer[k] : 1.0f;
    out << "cluster " << k << " " << clusters[k].size() << " " << floatText(norm) << "\n";
    for (const Occurrence &o : clusters[k])
      out << floatText(o.ratio) << " " << floatText(o.dx) << " " << floatText(o.dy) << " "
          << o.tag << " " << floatText(o.weight) << " " << floatText(o.figure)
          << patchText(o.patch) << "\n";
  }
  return finishWriting(out, fileName, error);
}

float sumSquaredDifference(const FeatureValues &a, const FeatureValues &b) {
  // Only the common length is compared, so extra values in the longer vector are ignored.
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
  // A constant vector has no spread, and its correlation is defined here as 0 instead of dividing
  // by zero.
  if (!(saa > 0 && sbb > 0)) return 0;
  return (float)(sab / std::sqrt(saa * sbb));
}

float featureSimilarity(const FeatureValues &a, const FeatureValues &b, int featureType,
                        float Q) {
  if (featureType == kFeatPatch) return correlation(a, b);
  // The similarity is 1 for equal vectors and e^-1 (about 0.37) when the SSD equals Q.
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
  // Checking the spreads after the summation gives the same value as correlation(), which checks
  // them before it.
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
  // Blocks start only at multiples of kLanes. A run of eight whose centres differ in dimension, or
  // have dimension 0, is skipped as a whole. With 20 centres, centres 0 to 15 can form two blocks
  // and centres 16 to 19 are handled one by one.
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

MatchList matchByCorrelation(const std::vector<FeatureValues> &features,
                             const std::vector<FeatureValues> &centres, float R) {
  MatchList matches(features.size());
  std::vector<CentredVector> centredCentres;
  centredCentres.reserve(centres.size());
  for (const FeatureValues &c : centres) centredCentres.push_back(centred(c));
  std::vector<bool> inBlock;
  const std::vector<CentreBlock> blocks = centreBlocks(centredCentres, inBlock);
  // Features a tile at a time, each block against the whole tile while it
  // is in the cache: the codebook is read once a tile, not once a feature.
  const size_t kTile = 32, K = centres.size();
  std::vector<CentredVector> tile;
  // The buffer holds the similarities of one tile against all K centres and is reused for each
  // tile, so entries left from an earlier tile are overwritten before they are read.
  std::vector<float> similarity(kTile * K);
  for (size_t t0 = 0; t0 < features.size(); t0 += kTile) {
    const size_t t1 = std::min(features.size(), t0 + kTile);
    tile.clear();
    for (size_t i = t0; i < t1; i++) tile.push_back(centred(features[i]));
    for (const CentreBlock &b : blocks)
      for (size_t t = 0; t < tile.size(); t++) {
        const CentredVector &f = tile[t];
        const size_t n = f.values.size();
        if (b.dimension != n) continue;
        // Eight named sums, so that the compiler keeps them in registers.
        double s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0;
        const double *v = b.values.data();
        // The products are summed in the order j = 0..n-1, as centredCorrelation does, so every
        // lane's sum matches it bit for bit.
        for (size_t j = 0; j < n; j++, v += kLanes) {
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
        // Blocked centres already have their values from the pass above, and only the leftover
        // centres are correlated here.
        if (!inBlock[k]) sim = centredCorrelation(tile[t], centredCentres[k]);
        if (sim >= R) matches[i].push_back(ClusterMatch{(int)k, sim});
      }
    }
  }
  return matches;
}

// exp(-SSD / Q) when it reaches R, otherwise any value below R. The sum only
// grows, and every step from it to the similarity keeps or reverses order,
// so once a partial sum's similarity falls below R the whole sum's does too
// (with a positive Q; otherwise the whole sum is taken).
float ssdSimilarityFrom(const FeatureValues &a, const FeatureValues &b, float Q, float R) {
  const size_t n = std::min(a.size(), b.size());
  const size_t kCheckEvery = 32;
  double sum = 0;
  for (size_t start = 0; start < n; start += kCheckEvery) {
    const size_t end = std::min(n, start + kCheckEvery);
    for (size_t i = start; i < end; i++) {
      const double d = (double)a[i] - b[i];
      sum += d * d;
    }
    // The exit is checked every 32 values. For example, with Q = 10 and R = 0.7 the comparison
    // stops once the partial sum exceeds 10 x ln(1/0.7), which is about 3.57.
    if (end < n && Q > 0) {
      const float partial = expf(-(float)sum / Q);
      if (partial < R) return partial;
    }
  }
  return expf(-(float)sum / Q);
}

}  // namespace

MatchList matchToCodebook(const std::vector<FeatureValues> &features,
                          const std::vector<FeatureValues> &centres, int featureType, float R,
                          float q) {
  MatchList matches(features.size());
  // Patch features by correlation, centring each vector once.
  if (featureType == kFeatPatch) return matchByCorrelation(features, centres, R);
  for (size_t i = 0; i < features.size(); i++) {
    // Q grows with the dimension, so the threshold R stands for the same mean squared difference
    // per value whatever the feature length.
    const float Q = (float)features[i].size() * q;
    for (size_t k = 0; k < centres.size(); k++) {
      if (centres[k].size() != features[i].size()) continue;
      const float sim = ssdSimilarityFrom(features[i], centres[k], Q, R);
      if (sim >= R) matches[i].push_back(ClusterMatch{(int)k, sim});
    }
  }
  return matches;
}

float voteWeight(float similarity, float R, float exponentFactor, float occurrenceWeight,
                 float normalizer, float maxWeight) {
  // Because R < 1 makes log R negative, P is positive. A similarity equal to R then gets the
  // factor R^P = e^(-1/exponentFactor). For example, R = 0.7 and exponentFactor 1 give P of about
  // 2.80, and a similarity of 0.7 gives about 0.37.
  const float P = (float)(-1.0 / (std::log((double)R) * exponentFactor));
  float w = (float)std::pow(similarity, P) * occurrenceWeight * (1.0f / normalizer);
  // A non-finite weight, such as from a zero normaliser, gives no vote instead of an infinite or
  // NaN one.
  if (!std::isfinite(w)) return 0;
  if (w > maxWeight) w = maxWeight;
  return w;
}
