/*
 * Reads and writes two text files, a codebook of cluster centres and a table of occurrences per
 * cluster, checking every count, range and value strictly and capping sizes before anything is
 * allocated. Each load parses into local containers and swaps them into the members only when the
 * reader reports no error, so a failed load leaves the earlier content untouched. Occurrences may
 * carry a patch written as one hex digit per cell. The file also scales feature vectors to unit
 * length, blockwise on all threads, and turns a match similarity into a capped vote weight.
 */
#include "recognition/outside/model/codebook.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <locale>

#include "ImageContent/parallelFor.h"
#include "recognition/outside/io/tokenReader.h"

namespace {

// Far above any codebook the stand-in builds; guards the allocations of a
// damaged file.
const long kMaxClusters = 1000000;
const long kMaxDimension = 100000;
// Resampling describes the region every occurrence predicts (five places,
// each orientation): about 1.4 GB for 100000 SIFT occurrences. A file that
// announces more is refused before its occurrences are read.
const long kMaxOccurrences = 100000;

// The classic locale writes '.' as the decimal point, matching what the reader expects.
bool openForWriting(std::ofstream &out, const std::string &fileName, std::string &error) {
  out.open(fileName.c_str());
  out.imbue(std::locale::classic());
  if (!out) error = "Couldn't open file '" + fileName + "' for writing";
  return (bool)out;
}

// Closing flushes the stream, so a failed write shows in its state only after close; the result is
// true only when error is empty, so it must be empty on entry.
bool finishWriting(std::ofstream &out, const std::string &fileName, std::string &error) {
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
  // Values above kOccurrencePatchMax are written as kOccurrencePatchMax, one digit per cell.
  for (unsigned char c : patch) text += kHexDigits[std::min<int>(c, kOccurrencePatchMax)];
  return text;
}

bool readPatch(TokenReader &in, std::vector<unsigned char> &patch) {
  std::string token;
  if (!in.word(token, "patch")) return false;
  // The caller reads a patch only when the next token starts with the prefix, so the cells follow
  // it.
  const std::string cells = token.substr(std::string(kPatchPrefix).size());
  // A patch must hold exactly kOccurrencePatchSize squared cells, row by row.
  const size_t n = (size_t)kOccurrencePatchSize * kOccurrencePatchSize;
  if (cells.size() != n)
    return in.fail("patch of " + std::to_string(cells.size()) + " cells, not " + std::to_string(n));
  patch.assign(n, 0);
  // Each character's digit value, -1 for any other: a table, as the cells
  // are most of an occurrence file.
  static const std::array<signed char, 256> digitOf = [] {
    std::array<signed char, 256> t;
    t.fill(-1);
    for (int d = 0; kHexDigits[d]; d++) t[(unsigned char)kHexDigits[d]] = (signed char)d;
    return t;
  }();
  for (size_t i = 0; i < n; i++) {
    // The cast to unsigned char keeps bytes above 127 from indexing below the table.
    const int d = digitOf[(unsigned char)cells[i]];
    if (d < 0) return in.fail("bad patch cell '" + cells.substr(i, 1) + "'");
    patch[i] = (unsigned char)d;
  }
  return true;
}

}  // namespace

float Occurrence::figureAt(float u, float v) const {
  // Without a full patch the occurrence's single figure fraction stands for every position.
  if (patch.size() != (size_t)kOccurrencePatchSize * kOccurrencePatchSize) return figure;
  return figureAt(figureAxis(u), figureAxis(v));
}

bool Codebook::load(const std::string &fileName, std::string &error, int dimension,
                    const std::string &dimensionSource) {
  TokenReader in(fileName);
  long k = 0, d = 0;
  if (in.expect("codebook") && in.count(k, kMaxClusters, "number of clusters") &&
      in.count(d, kMaxDimension, "dimension")) {
    // Checks run in order and only the first failing one is reported.
    if (k == 0) in.fail("a codebook without clusters");
    else if (d == 0) in.fail("dimension 0");
    else if (dimension > 0 && d != dimension)
      in.fail("dimension " + std::to_string(d) + ", but " + dimensionSource + " has " +
              std::to_string(dimension) + " values");
    else if (k * d > 200000000L) in.fail("codebook too large");
    else if ((size_t)(k * d) > in.remaining())
      in.fail("the header announces " + std::to_string(k * d) + " values, the file holds " +
              "at most " + std::to_string(in.remaining()));
  }
  std::vector<FeatureValues> read;
  for (long i = 0; in.ok() && i < k; i++) {
    FeatureValues centre((size_t)d);
    // The empty loop reads values until d are read or one fails; the centre is still pushed, but
    // then the reader's error makes the load fail.
    for (long j = 0; j < d && in.finite(centre[(size_t)j], "centre value"); j++) {
    }
    read.push_back(centre);
  }
  // Trailing text after the announced centres counts as an error.
  if (in.ok() && !in.atEnd()) in.fail("more values than the header announces");
  if (!in.ok()) {
    error = in.error();
    return false;
  }
  centres.swap(read);
  return true;
}

bool Codebook::save(const std::string &fileName, std::string &error) const {
  std::ofstream out;
  if (!openForWriting(out, fileName, error)) return false;
  // Writes the header in the order load expects: cluster count, then dimension.
  out << "codebook\n" << centres.size() << " " << dimension() << "\n";
  for (const FeatureValues &c : centres) {
    for (size_t j = 0; j < c.size(); j++) out << (j ? " " : "") << floatText(c[j]);
    out << "\n";
  }
  return finishWriting(out, fileName, error);
}

std::vector<FeatureVector> Codebook::getClusters() const {
  std::vector<FeatureVector> out;
  out.reserve(centres.size());
  for (const FeatureValues &c : centres) out.push_back(FeatureVector(FeatureValues(c)));
  return out;
}

namespace {

// v scaled to unit length by the double sum of its squares, given.
void scaleToUnit(float *v, size_t n, double sum) {
  // A zero or NaN sum leaves the vector as it was.
  if (!(sum > 0)) return;
  const double inv = 1.0 / std::sqrt(sum);
  for (size_t i = 0; i < n; i++) v[i] = (float)(v[i] * inv);
}

// Four vectors of n values each scaled to unit length: their sums of
// squares run side by side (independent sums in registers, each in the
// order of one vector's), as one long sum waits on its last step.
void normalizeFour(float *v0, float *v1, float *v2, float *v3, size_t n) {
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  for (size_t i = 0; i < n; i++) {
    s0 += (double)v0[i] * v0[i];
    s1 += (double)v1[i] * v1[i];
    s2 += (double)v2[i] * v2[i];
    s3 += (double)v3[i] * v3[i];
  }
  scaleToUnit(v0, n, s0);
  scaleToUnit(v1, n, s1);
  scaleToUnit(v2, n, s2);
  scaleToUnit(v3, n, s3);
}

// Vectors first .. end - 1 scaled to unit length.
void normalizeRange(std::vector<FeatureVector> &features, size_t first, size_t end) {
  size_t i = first;
  while (i < end) {
    const size_t n = (size_t)features[i].numDims();
    // Groups of four are taken only when all four have the same length; otherwise a single vector
    // is scaled.
    if (i + 4 <= end && (size_t)features[i + 1].numDims() == n &&
        (size_t)features[i + 2].numDims() == n && (size_t)features[i + 3].numDims() == n) {
      normalizeFour(features[i].data(), features[i + 1].data(), features[i + 2].data(),
                    features[i + 3].data(), n);
      i += 4;
      continue;
    }
    double sum = 0;
    float *v = features[i].data();
    for (size_t k = 0; k < n; k++) sum += (double)v[k] * v[k];
    scaleToUnit(v, n, sum);
    i++;
  }
}

}  // namespace

// Example: 130 features form three blocks, 0..63, 64..127 and 128..129; each block writes only its
// own vectors, so threads never share one. The int parameter is not used.
void Codebook::normalizeFeatures(std::vector<FeatureVector> &features, int) const {
  // Four side by side give each vector the values it gets alone: blocks of
  // vectors on all threads.
  const size_t kBlock = 64;
  parallelFor((features.size() + kBlock - 1) / kBlock, [&](size_t b) {
    const size_t end = std::min(features.size(), (b + 1) * kBlock);
    normalizeRange(features, b * kBlock, end);
  });
}

// The same scaling done serially on plain value vectors; zero or NaN sums are left unscaled.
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
  // Patch features are first shifted to zero mean, and only then scaled to unit length.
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

bool OccurrenceTable::load(const std::string &fileName, std::string &error, int numClusters,
                           const std::string &clusterSource) {
  TokenReader in(fileName);
  long k = 0;
  if (in.expect("occurrences") && in.count(k, kMaxClusters, "number of clusters")) {
    if (numClusters >= 0 && k != numClusters)
      in.fail(std::to_string(k) + " clusters, but " + clusterSource + " has " +
              std::to_string(numClusters));
    else if ((size_t)k > in.remaining() / 4)
      in.fail("the header announces " + std::to_string(k) + " clusters, the file holds at most " +
              std::to_string(in.remaining() / 4));
  }
  std::vector<std::vector<Occurrence>> readClusters;
  std::vector<float> readNorm;
  long total = 0;
  for (long i = 0; in.ok() && i < k; i++) {
    long index = 0, n = 0;
    float norm = 0;
    if (!(in.expect("cluster") && in.count(index, kMaxClusters, "cluster index"))) break;
    // Cluster indices must run 0, 1, 2 ... in file order.
    if (index != i) {
      in.fail("cluster " + std::to_string(index) + " where " + std::to_string(i) + " belongs");
      break;
    }
    if (!(in.count(n, kMaxOccurrences, "number of occurrences") &&
          in.finite(norm, "normaliser")))
      break;
    // Non-positive normalisers get their own message before the range check.
    if (!(norm > 0)) {
      in.fail("normaliser must be positive");
      break;
    }
    if (!(norm >= kOccurrenceNormalizerMin && norm <= kOccurrenceNormalizerMax)) {
      in.fail("normaliser " + floatText(norm) + " outside " + floatText(kOccurrenceNormalizerMin) +
              " .. " + floatText(kOccurrenceNormalizerMax));
      break;
    }
    // The cap covers all clusters together, not each one.
    total += n;
    if (total > kMaxOccurrences) {
      in.fail("more than " + std::to_string(kMaxOccurrences) + " occurrences");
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
    // A break here leaves the reader failed, so the partly filled list is discarded with the whole
    // load.
    for (Occurrence &o : list) {
      if (!(in.finite(o.ratio, "scale ratio") && in.finite(o.dx, "dx") &&
            in.finite(o.dy, "dy") && in.integer(o.tag, "tag") &&
            in.finite(o.weight, "weight") && in.finite(o.figure, "figure fraction")))
        break;
      if (!(o.ratio > 0)) {
        in.fail("scale ratio must be positive");
        break;
      }
      // Votes divide a feature's scale by the ratio and multiply the
      // offsets by the quotient: beyond these bounds they leave every image.
      if (!(o.ratio >= kOccurrenceRatioMin && o.ratio <= kOccurrenceRatioMax)) {
        in.fail("scale ratio " + floatText(o.ratio) + " outside " + floatText(kOccurrenceRatioMin) +
                " .. " + floatText(kOccurrenceRatioMax));
        break;
      }
      if (!(o.weight >= 0)) {
        in.fail("weight must not be negative");
        break;
      }
      // Written as two comparisons, so a NaN fraction would pass this check; in.finite has already
      // read it.
      if (o.figure < 0 || o.figure > 1) {
        in.fail("figure fraction outside 0..1");
        break;
      }
      // The patch is optional and read only when the next token starts with its prefix.
      if (in.nextStartsWith(kPatchPrefix) && !readPatch(in, o.patch)) break;
    }
    readClusters.push_back(list);
    readNorm.push_back(norm);
  }
  // Text after the announced clusters counts as an error.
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
    // A cluster without a normaliser is written with 1.
    const float norm = k < normalizer.size() ? normalizer[k] : 1.0f;
    out << "cluster " << k << " " << clusters[k].size() << " " << floatText(norm) << "\n";
    for (const Occurrence &o : clusters[k])
      out << floatText(o.ratio) << " " << floatText(o.dx) << " " << floatText(o.dy) << " "
          << o.tag << " " << floatText(o.weight) << " " << floatText(o.figure)
          << patchText(o.patch) << "\n";
  }
  return finishWriting(out, fileName, error);
}

float voteWeight(float similarity, float R, float exponentFactor, float occurrenceWeight,
                 float normalizer, float maxWeight) {
  // Example: R = 0.5 and exponentFactor 1 give P = 1.44, so similarity 0.9 becomes about 0.86
  // before weighting. With R = 1, P is negative infinity and a similarity below 1 yields infinity,
  // which the finite check below turns into 0.
  const float P = (float)(-1.0 / (std::log((double)R) * exponentFactor));
  float w = (float)std::pow(similarity, P) * occurrenceWeight * (1.0f / normalizer);
  if (!std::isfinite(w)) return 0;
  if (w > maxWeight) w = maxWeight;
  return w;
}
