#ifndef RECOGNITION_OUTSIDE_CODEBOOK_H
#define RECOGNITION_OUTSIDE_CODEBOOK_H

// Codebooks (cluster centres of training features), their occurrence tables
// (where on the object each cluster was seen) and the matching of test
// features to the centres.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "recognition/outside/model/cueExtraction.h"
#include "recognition/outside/model/featureVector.h"

// Codebook file:
//   codebook
//   <K> <D>
//   K lines of D values (the centres)
class Codebook {
 public:
  std::vector<FeatureValues> centres;

  // The centres as the program's feature vectors, indexed like the
  // occurrence table.
  std::vector<FeatureVector> getClusters() const;
  // Scales the features to unit length (all feature types alike).
  void normalizeFeatures(std::vector<FeatureVector> &features, int featureType) const;

  int numClusters() const { return (int)centres.size(); }
  int dimension() const { return centres.empty() ? 0 : (int)centres[0].size(); }

  // Replaces the contents only when the whole file is sound. A dimension
  // above 0 is the one the centres must have (dimensionSource names where
  // it comes from, for the message); the header is checked against it
  // before any centre is read.
  bool load(const std::string &fileName, std::string &error, int dimension = 0,
            const std::string &dimensionSource = "");
  bool save(const std::string &fileName, std::string &error) const;
};

// Scales every feature to unit length (a zero vector stays zero).
void normalizeFeatureValues(std::vector<FeatureValues> &features);

// Puts features into the form in which squared Euclidean distances follow
// the matching measure of their type, as clustering needs: unit length, and
// for "Patch" features (matched by correlation) also zero mean, so that
// their squared distance is 2 * (1 - correlation). A constant feature
// becomes zero.
void matchingForm(std::vector<FeatureValues> &features, int featureType);

// Cells per side of an occurrence's figure-ground patch.
const int kOccurrencePatchSize = 16;
// Largest cell value of a patch (the cell is wholly on the object).
const int kOccurrencePatchMax = 15;

// One place where a cluster was seen on a training object: the feature's
// scale over the object's, the offset of the feature from the object centre
// in object-scale units, a tag, a weight, the share of the feature's region
// that lay on the object and, when known, where in the region the object
// lay: a patch of kOccurrencePatchSize^2 cells (row by row) over the square
// around the region's disc, each 0 (background) .. kOccurrencePatchMax
// (object).
struct Occurrence {
  float ratio = 1;
  float dx = 0;
  float dy = 0;
  int tag = 0;
  float weight = 1;
  float figure = 1;
  std::vector<unsigned char> patch;  // empty: only the figure share is known

  // The object share at (u, v) of the region square, both -1 .. 1 (bilinear
  // between cell centres); the figure share without a patch.
  float figureAt(float u, float v) const;
  // The same in two steps, for the places of a grid: the cell and the share
  // of the next one along an axis for a coordinate, then the share from a
  // column's and a row's.
  struct Axis {
    int cell;
    float next;
  };
  static Axis figureAxis(float w);
  float figureAt(const Axis &x, const Axis &y) const;
  // The two steps of figureAt with a patch: the share along a column's axis
  // on patch row cy, then between the shares of a row cell and the next.
  float rowShare(const Axis &x, int cy) const;
  static float betweenRows(float top, float bottom, float next);
};

// Inline: segmentation and the learnt figure call these for every cell.
inline Occurrence::Axis Occurrence::figureAxis(float w) {
  const int n = kOccurrencePatchSize;
  // Cell centres sit at (i + 0.5) / n * 2 - 1. A place that is not a number
  // reads the patch centre: no NaN may become a cell index.
  float c = (w + 1.0f) * 0.5f * n - 0.5f;
  if (!(c == c))
    c = (n - 1) * 0.5f;
  else
    c = std::min(std::max(c, 0.0f), n - 1.0f);
  const int cell = std::min((int)c, n - 2);
  return {cell, c - cell};
}

inline float Occurrence::rowShare(const Axis &x, int cy) const {
  const size_t at = (size_t)cy * kOccurrencePatchSize + (size_t)x.cell;
  const float ax = x.next;
  return (1 - ax) * (float)patch[at] + ax * (float)patch[at + 1];
}

inline float Occurrence::betweenRows(float top, float bottom, float next) {
  return ((1 - next) * top + next * bottom) / (float)kOccurrencePatchMax;
}

inline float Occurrence::figureAt(const Axis &x, const Axis &y) const {
  const int n = kOccurrencePatchSize;
  if (patch.size() != (size_t)n * n) return figure;
  return betweenRows(rowShare(x, y.cell), rowShare(x, y.cell + 1), y.next);
}

// The tag of an occurrence learnt from a synthetic view of the training
// photo (make-detector's turned and shrunk views): its offset and patch are
// those of the warped object, so the object's own figure is learnt without
// it; it votes like any other.
const int kSyntheticViewTag = 1;

// Bounds of an occurrence's scale ratio that its file may hold.
const float kOccurrenceRatioMin = 1e-6f;
const float kOccurrenceRatioMax = 1e6f;
// Bounds of a cluster's normaliser that its file may hold. Resampled votes
// are divided by it; make-detector writes the object's own resampled MDL
// score times the cue's share over revovav's threshold 45000 (1 without
// resampling; the first detectors the cluster's occurrence count). Own
// scores are calibrated near 1e5 and shares lie from 45000 / 1e30 (see
// leastResampledShare) to 1: about 1e-25 .. 10, with room on both sides.
// Beyond them a crafted file would lose every resampled object (large) or
// turn a stray vote into a hypothesis (tiny, up to an infinite weight).
const float kOccurrenceNormalizerMin = 1e-30f;
const float kOccurrenceNormalizerMax = 1e6f;

// Occurrence file:
//   occurrences
//   <K>
//   per cluster: "cluster" <index> <count> <normaliser>, then <count> lines
//   "<ratio> <dx> <dy> <tag> <weight> <figure> [patch:<cells>]", the
//   optional patch one hex digit per cell
class OccurrenceTable {
 public:
  std::vector<std::vector<Occurrence>> clusters;
  // Per cluster: the divisor of a vote for one known occurrence of the
  // cluster, as a feature sampled at that occurrence's place casts it
  // (make-detector sets it so that resampled scores meet revovav's fixed
  // threshold at the same share of every object). Voting does not read it: a
  // matched test feature does not know which occurrence it is, its votes
  // for the cluster's occurrences are divided by their number.
  std::vector<float> normalizer;

  int numClusters() const { return (int)clusters.size(); }
  // A number of clusters of 0 or more is the one the file must announce
  // (clusterSource names where it comes from, for the message).
  bool load(const std::string &fileName, std::string &error, int numClusters = -1,
            const std::string &clusterSource = "");
  bool save(const std::string &fileName, std::string &error) const;
};

// Similarity of a feature to a centre: correlation for "Patch" features,
// exp(-SSD / Q) for every other type, Q = dimension * q.
float featureSimilarity(const FeatureValues &a, const FeatureValues &b, int featureType, float Q);
float correlation(const FeatureValues &a, const FeatureValues &b);
float sumSquaredDifference(const FeatureValues &a, const FeatureValues &b);

// The clusters a feature matches: similarity at least R.
struct ClusterMatch {
  int cluster;
  float similarity;
};
typedef std::vector<std::vector<ClusterMatch>> MatchList;  // per feature
typedef MatchList MatchingInfo;

MatchList matchToCodebook(const std::vector<FeatureValues> &features,
                          const std::vector<FeatureValues> &centres, int featureType, float R,
                          float q);

// The same matching prepared once for a codebook (the centres, which it
// reads and must outlive it, centred or their block norms taken) and then
// applied to features a block at a time as they come: a feature's matches
// depend only on it and the centres, so blocks give what one call on all
// the features gives.
class CodebookMatcher {
 public:
  CodebookMatcher(const std::vector<FeatureValues> &centres, int featureType, float R, float q);
  ~CodebookMatcher();
  CodebookMatcher(const CodebookMatcher &) = delete;
  CodebookMatcher &operator=(const CodebookMatcher &) = delete;
  // The matches of features[0, n) appended to out[0, n), in the calling
  // thread (several threads may match at once).
  void match(const FeatureValues *features, size_t n, std::vector<ClusterMatch> *out) const;
  // Every feature's matches, the features spread over the cores.
  MatchList matchAll(const std::vector<FeatureValues> &features) const;
  // Whether it matches as matchToCodebook with these (centres of the same
  // values, bit for bit) does.
  bool sameAs(const std::vector<FeatureValues> &centres, int featureType, float R, float q) const;

 private:
  struct Prepared;
  std::unique_ptr<Prepared> p;
};

// A cue's features matched while they are extracted (extractCue's
// `along`): matches[i] are those matchToCodebook gives features[i] scaled
// to unit length, when `used` is not null.
struct MatchesAlong {
  // Gives the matcher to use, or none yet: asked once the image's own
  // regions are described (their features are matched while the fine
  // octave is searched), and at the end if it gave none before.
  std::function<std::shared_ptr<const CodebookMatcher>()> matcher;
  std::shared_ptr<const CodebookMatcher> used;
  MatchList matches;
};

// Takes the matches of a block of features (lists[0, n)) as soon as they
// are made, on the thread that made them, and may drop some of them.
typedef std::function<void(std::vector<ClusterMatch> *lists, size_t n)> MatchedBlock;

// extractCue (mirrored: extractCueMirrored) without keeping the features:
// each block of them is scaled to unit length (as the codebook's features
// are) and matched as soon as it is described, and its values go. points
// and matches (matches[i]: those of points[i]) come out as extractCue's
// points and matchToCodebook of its normalised features would, each block's
// matches handed to `matched` (when given) before they are kept.
bool extractCueMatched(const FloatPlane &grey, const CueValues &cue, bool mirrored,
                       const CodebookMatcher &matcher, std::vector<InterestPoint> &points,
                       MatchList &matches, std::string &error, float responseFactor = 1.0f,
                       bool fineOctave = false, const MatchedBlock &matched = MatchedBlock());

// The weight of one vote: pow(sim, -1 / (ln R * e)) * weight / normaliser,
// cut to maxWeight.
float voteWeight(float similarity, float R, float exponentFactor, float occurrenceWeight,
                 float normalizer, float maxWeight);

#endif
