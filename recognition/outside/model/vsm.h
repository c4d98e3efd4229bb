#ifndef RECOGNITION_OUTSIDE_VSM_H
#define RECOGNITION_OUTSIDE_VSM_H

// Codebook-occurrence voting: votes for object centres and scales are
// binned (binSize pixels x one scale step), bins that reach the threshold
// and are local maxima start a mean-shift search, and each search ends in a
// hypothesis that keeps the votes of its kernel. Also the top-down
// segmentation from a hypothesis's votes and the MDL scores and selection.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "recognition/outside/model/codebook.h"
#include "recognition/outside/model/recoSettings.h"
#include "recognition/outside/model/recoTypes.h"
#include "recognition/outside/model/segmentation.h"

class VSM {
 public:
  VSM(int = 0, int = 0) {}

  // The occurrences of the cue this space votes with, and the radius factor
  // of the cue's regions (read by the segmentation).
  OccurrenceTable m_occurrences;
  float m_regionFactor = 3.0f;

  void setRecoParams(const RecoValues &values) { m_reco = values; }
  const RecoValues &recoValues() const { return m_reco; }

  // An empty space over a width x height image, scales lo..hi in nSteps
  // bins.
  void createVotingSpace(int width, int height, int binSize, float lo, float hi, int nSteps,
                         bool verbose);
  // The test-image size that segmentations are placed in, for a space that
  // only segments.
  void setImageSize(int width, int height) {
    m_width = width;
    m_height = height;
  }
  // Votes that are not finite or fall outside the space are dropped.
  void addVote(const HoughVote &vote);
  // addVote of every vote of the lists, in their order.
  void addVotes(const std::vector<std::vector<HoughVote>> &lists);
  // Whether addVote keeps the vote.
  bool holds(const HoughVote &vote) const { return binIndex(vote) >= 0; }
  // Room for n more votes.
  void reserveVotes(size_t n);
  // The votes kept, in the order they were added.
  size_t voteCount() const { return m_places.size(); }
  HoughVote vote(size_t k) const;
  // Frees the votes of the last image (a model that is done with it).
  void dropVotes();

  // The summed vote weight of every position bin, the maximum over the
  // scales: binsX x binsY values, bin (bx, by) covering the pixels
  // bx * binSize .. (bx + 1) * binSize - 1 (likewise in y).
  FloatPlane positionDensity() const;
  int binSize() const { return m_binSize; }
  int width() const { return m_width; }
  int height() const { return m_height; }

  // Mean-shift searches from every local maximum of the votes' 3x3x3 bin
  // sums; those ending with at least `threshold` are hypotheses, and
  // support[i] receives the votes of hypothesis i. Box and scale come from
  // the object size of the recognition values. A hypothesis centred in a stronger one's
  // box joins it (one object, its votes split over several maxima).
  std::vector<Hypothesis> findHypotheses(float threshold,
                                         std::vector<std::vector<HoughVote>> &support) const;
  // The same, with the indices of the votes (as vote(k) takes them) instead of their
  // copies: a busy image's hypotheses share many votes.
  std::vector<Hypothesis> findHypotheses(float threshold,
                                         std::vector<std::vector<uint32_t>> &support) const;

  // Each vote spreads weight * figure onto the figure plane and
  // weight * (1 - figure) onto the ground plane over the disc of its feature
  // (points[feature index], radius scale * region factor), inside the window
  // (x0, y0, width, height) of an imgWidth x imgHeight image. An occurrence
  // with a figure-ground patch spreads it over the square around the disc
  // (mirrored for mirrored votes): figure is the patch's value there.
  Segmentation drawSegmentation(const std::vector<HoughVote> &votes,
                                const std::vector<InterestPoint> &points, int x0, int y0,
                                int width, int height, int imgWidth, int imgHeight) const;
  // The object's figure as its occurrences learnt it: every occurrence's
  // patch laid over its region around the object centre at scale 1,
  // averaged where regions overlap. learnObjectFigure builds it from the
  // occurrence table and the region factor (again only when either changed);
  // addObjectFigure lays it over a segmentation at an object centre and
  // scale (mirrored for mirrored votes) with the votes' summed weight, each
  // unit of weight spreading a hundredth of the figure mass an occurrence
  // lays over its own region (on average) over the whole object. So a
  // hypothesis' figure reaches the parts of the object no matched feature
  // covers, while the matched regions' own patches outweigh it where they
  // lie.
  void learnObjectFigure();
  // Lays the learnt figure now, on all threads, if no segmentation did yet:
  // called before segmentations run side by side, which would otherwise
  // wait for the one that lays it.
  void prepareObjectFigure() const { objectFigure(); }
  void addObjectFigure(Segmentation &seg, float cx, float cy, float scale, float weight,
                       bool mirrored) const;
  // The same for an object seen in a pose: the object offset (dx, dy) lies
  // at (cx, cy) + A (dx, dy), A = (a11 a12; a21 a22), with the offsets of a
  // mirrored object mirrored first.
  void addObjectFigure(Segmentation &seg, float cx, float cy, const float A[4], float weight,
                       bool mirrored) const;

  // Lays the object figure at the votes' centre and scale (their
  // weight-weighted means) with their summed weight, as addObjectFigure,
  // and updates the segmentation: the votes of a resampled hypothesis all
  // name its centre and scale.
  void addVotesFigure(Segmentation &seg, const std::vector<HoughVote> &votes) const;

  // The same with the voting space's image size, as the program calls it,
  // the object figure laid at the votes' centre and scale (addVotesFigure).
  Segmentation drawSegmentationOffset(const std::vector<HoughVote> &votes,
                                      const std::vector<InterestPoint> &points, int cue, int x0,
                                      int y0, float scale, int width, int height, bool, float,
                                      bool) const;

  // weight * sumPFig + (1 - weight) * area, divided by max(scale, min)^2
  // when scale normalisation is on.
  float getMDLScore(float sumPFig, float area, float scale) const;
  float mdlScore(float sumPFig, float area, float scale, float weight) const;

  // Greedy selection: repeatedly takes the hypothesis with the highest score
  // over the pixels no selected hypothesis claims yet, while that score
  // reaches the threshold; one of the same detector as a selected one,
  // centred in its box at about its scale or smaller and lying mostly in its
  // box, is passed over. Returns the selected hypotheses (with that score
  // as MDL score); indices then maps each to its segmentation. With keeps,
  // a hypothesis it refuses at its score is passed over too (it claims no
  // pixels).
  std::vector<Hypothesis> doMDLSelection(
      const std::vector<Hypothesis> &hypos, const std::vector<Segmentation> &segs,
      float threshold, float weight, std::vector<int> &indices, bool, bool verbose,
      const std::function<bool(const Hypothesis &, float)> &keeps = nullptr) const;

 private:
  RecoValues m_reco;
  int m_width = 0, m_height = 0, m_binSize = 10, m_steps = 0;
  int m_binsX = 0, m_binsY = 0;
  float m_lo = 0, m_hi = 0;
  std::vector<float> m_bins;
  // The votes: their places and weights side by side (what the search
  // reads), and for each the rest of the vote, as the number of its source
  // (side, feature, cluster, tag and cue, which the votes of one match
  // share; a new source is kept when one of them changes from the last
  // vote's) and its occurrence: 24 bytes a vote and the sources.
  struct VoteSource {
    float value;
    int feature, cluster, tag, cue;
  };
  std::vector<VotePlace> m_places;
  std::vector<uint32_t> m_sourceOf;
  std::vector<int> m_occurrenceOf;
  std::vector<VoteSource> m_sources;
  // Where the votes share their sources little, a source for every vote
  // and no numbers (addVote switches once).
  bool m_sourcePerVote = false;
  size_t m_reservedVotes = 0;
  const VoteSource &sourceOf(size_t k) const;
  // The source of a vote kept as the votes-th vote.
  void keepSource(const HoughVote &vote, size_t votes);
  // The learnt object figure: cells of kFigureCell pixels at scale 1, the
  // object centre at (halfX, halfY); its figure area in pixels and the mean
  // figure mass of one occurrence's region.
  struct ObjectFigure {
    FloatPlane cells;
    float halfX = 0, halfY = 0, area = 0, massPerVote = 0;
  };
  // The figure is laid when a segmentation first asks for it (most images
  // have no hypothesis to segment), once for every copy of this space, from
  // the occurrences' places, shapes and patches (which nothing changes after
  // learnObjectFigure) with the region factor and recognition values
  // learnObjectFigure saw.
  struct FigureLearning {
    float regionFactor = 0;
    RecoValues reco;
    std::once_flag laid;
    ObjectFigure figure;
  };
  std::shared_ptr<FigureLearning> m_figure;
  // What the figure was last learnt from.
  float m_figureFactor = -1;
  size_t m_figureOccurrences = 0;
  // The figure, laid on the first call; null when none was learnt.
  const ObjectFigure *objectFigure() const;
  static ObjectFigure layObjectFigure(const OccurrenceTable &occurrences, float regionFactor,
                                      const RecoValues &reco);

  long binIndex(const HoughVote &v) const;
  // Folds every hypothesis whose centre lies in a stronger one's box into
  // it (hypotheses and their votes strongest first, in and out).
  void mergeOnOneObject(std::vector<Hypothesis> &hypos,
                        std::vector<std::vector<uint32_t>> &support) const;
};

#endif
