// Where on the object a hypothesis' matched features lie, and the pose of
// the object they agree with.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "recognition/outside/model/detectorModel.h"

// visit(cue, feature, match, occurrences of the matched cluster) for every
// match of a feature of the image (or of its mirror image) whose centre
// lies within `reach` of the hypothesis' centre.
template <class Visit>
void DetectorModel::forEachMatchNear(const Hypothesis &hypo, float reach, bool mirrored,
                                     Visit visit) const {
  const std::vector<std::vector<InterestPoint>> &allPoints = mirrored ? pointsMirrored : points;
  const std::vector<MatchList> &allMatches = mirrored ? matchesMirrored : matches;
  for (size_t j = 0; j < cueVSMs.size() && j < allPoints.size() && j < allMatches.size() &&
                     j < settings.cues.size();
       j++) {
    const OccurrenceTable &occ = cueVSMs[j].m_occurrences;
    const std::vector<InterestPoint> &pts = allPoints[j];
    const MatchList &ml = allMatches[j];
    for (size_t i = 0; i < pts.size() && i < ml.size(); i++) {
      const InterestPoint &p = pts[i];
      if (std::fabs((float)(p.x - hypo.x)) > reach || std::fabs((float)(p.y - hypo.y)) > reach)
        continue;
      for (const ClusterMatch &m : ml[i])
        if (m.cluster >= 0 && m.cluster < occ.numClusters())
          visit(j, p, m, occ.clusters[(size_t)m.cluster]);
    }
  }
}

size_t DetectorModel::posePairBound(const Hypothesis &hypo, float reach, bool mirrored) const {
  size_t bound = 0;
  forEachMatchNear(hypo, reach, mirrored,
                   [&](size_t, const InterestPoint &, const ClusterMatch &,
                       const std::vector<Occurrence> &list) { bound += list.size(); });
  return bound;
}

namespace {

// The pairs of the matched features within `reach` of a hypothesis' centre
// (of the image or of its mirror image), each feature with every occurrence
// of its matched clusters weighted as its vote, made a run at a time from
// the model's matches: cue by cue, feature by feature, match by match.
class NearPairs : public PosePairSource {
 public:
  NearPairs(const DetectorModel &model, const Hypothesis &hypo, float reach, float expFactor,
            bool mirrored)
      : m_model(model), m_hypo(hypo), m_reach(reach), m_mirrored(mirrored),
        m_exponents(model.settings.cues.size()) {
    for (size_t j = 0; j < m_exponents.size(); j++)
      m_exponents[j] = (float)(-1.0 / (std::log((double)model.settings.cues[j].simThreshold) *
                                       (double)expFactor));
  }
  void rewind() override {
    m_cue = m_feature = m_match = 0;
    m_atStart = true;
  }
  // Every pair in one vector with room for `bound` of them (at least as
  // many as there are), made in place rather than run by run and copied.
  std::vector<PoseCorrespondence> all(size_t bound) {
    rewind();
    m_whole = false;
    m_run.clear();
    m_run.reserve(bound);
    m_runLimit = SIZE_MAX;
    size_t count = 0;
    next(count);
    m_runLimit = kRun;
    return std::move(m_run);
  }
  const PoseCorrespondence *next(size_t &count) override {
    // Pairs that all fit in one run (most hypotheses') are made once and
    // given again on every pass.
    if (m_whole) {
      count = m_atStart ? m_run.size() : 0;
      m_atStart = false;
      return m_run.data();
    }
    const bool first = m_atStart;
    m_atStart = false;
    m_run.clear();
    const std::vector<std::vector<InterestPoint>> &allPoints =
        m_mirrored ? m_model.pointsMirrored : m_model.points;
    const std::vector<MatchList> &allMatches =
        m_mirrored ? m_model.matchesMirrored : m_model.matches;
    const size_t cues = std::min({m_model.cueVSMs.size(), allPoints.size(), allMatches.size(),
                                  m_model.settings.cues.size()});
    // Whole matches go into a run, so that it may pass its limit by a cluster's
    // occurrences.
    for (; m_cue < cues && m_run.size() < m_runLimit; m_cue++, m_feature = 0) {
      const OccurrenceTable &occ = m_model.cueVSMs[m_cue].m_occurrences;
      const std::vector<InterestPoint> &pts = allPoints[m_cue];
      const MatchList &ml = allMatches[m_cue];
      for (; m_feature < pts.size() && m_feature < ml.size() && m_run.size() < m_runLimit;
           m_feature++, m_match = 0) {
        const InterestPoint &p = pts[m_feature];
        if (std::fabs((float)(p.x - m_hypo.x)) > m_reach ||
            std::fabs((float)(p.y - m_hypo.y)) > m_reach)
          continue;
        const std::vector<ClusterMatch> &matches = ml[m_feature];
        for (; m_match < matches.size() && m_run.size() < m_runLimit; m_match++) {
          const ClusterMatch &m = matches[m_match];
          if (m.cluster < 0 || m.cluster >= occ.numClusters()) continue;
          const std::vector<Occurrence> &list = occ.clusters[(size_t)m.cluster];
          // The match's part of every vote weight, worked out once (the
          // runs are read several times).
          const auto part = std::pow(m.similarity, m_exponents[m_cue]);
          for (const Occurrence &o : list) {
            const float w = part * o.weight / (float)list.size();
            if (!(w > 0) || !std::isfinite(w) || !(o.ratio > 0)) continue;
            m_run.push_back({(float)p.x, (float)p.y, p.scale, m_mirrored ? -o.dx : o.dx, o.dy,
                             o.ratio, w});
          }
        }
        if (m_match < matches.size()) return done(count, false);
      }
      if (m_feature < pts.size() && m_feature < ml.size()) return done(count, false);
    }
    return done(count, first && m_cue >= cues);
  }

 private:
  static constexpr size_t kRun = size_t(1) << 18;
  size_t m_runLimit = kRun;  // a run ends with the match that reaches this many pairs
  // The run made; `whole` when it holds every pair.
  const PoseCorrespondence *done(size_t &count, bool whole) {
    m_whole = whole;
    count = m_run.size();
    return m_run.data();
  }
  const DetectorModel &m_model;
  const Hypothesis m_hypo;
  const float m_reach;
  const bool m_mirrored;
  std::vector<float> m_exponents;
  size_t m_cue = 0, m_feature = 0, m_match = 0;
  bool m_atStart = true, m_whole = false;
  std::vector<PoseCorrespondence> m_run;
};

}  // namespace

std::vector<PoseCorrespondence> DetectorModel::poseCorrespondences(const Hypothesis &hypo,
                                                                   float reach, float expFactor,
                                                                   bool mirrored) const {
  // Room for all of them at once, not by repeated doubling, which held up to
  // three times their size at its peak.
  NearPairs source(*this, hypo, reach, expFactor, mirrored);
  return source.all(posePairBound(hypo, reach, mirrored));
}

ObjectPose DetectorModel::refinePose(Hypothesis &h, ObjectPose *fitted) const {
  const RecoValues &r = settings.reco;
  const float reach = (float)std::max(r.objWidth, r.objHeight) * h.dScale;
  // Up to kHeldPosePairs pairs are made once and held; more (a busy image
  // gives a hypothesis tens of millions) are read run by run, made again
  // for each pass of the fit.
  ObjectPose pose;
  if (posePairBound(h, reach, h.bFlipped) <= kHeldPosePairs) {
    pose = fitObjectPose(h, r.objWidth, r.objHeight,
                         poseCorrespondences(h, reach, r.exponentFactor, h.bFlipped));
  } else {
    NearPairs pairs(*this, h, reach, r.exponentFactor, h.bFlipped);
    pose = fitObjectPose(h, r.objWidth, r.objHeight, pairs);
  }
  // A pose that few features agree with is the noise of their positions
  // (one feature agrees with several of its occurrences at once); one that
  // no more features agree with than with the upright pose tells nothing
  // the votes did not.
  if (fitted) *fitted = pose.upright ? uprightPose(h) : pose;
  if (pose.upright || pose.agreeingFeatures < kMinPoseFeatures ||
      pose.agreeingFeatures <= pose.uprightFeatures)
    return uprightPose(h);
  // The centre moves to where the pose puts the object's; the scale stays
  // the votes' own (MDL scores are normalised by it, and thresholds were
  // set on it), so the box keeps its size.
  const int x = (int)std::lround(h.x + pose.shiftX), y = (int)std::lround(h.y + pose.shiftY);
  pose.shiftX -= (float)(x - h.x);
  pose.shiftY -= (float)(y - h.y);
  h.x = x;
  h.y = y;
  h.nBoxX1 = h.x - h.nBoxWidth / 2;
  h.nBoxY1 = h.y - h.nBoxHeight / 2;
  if (fitted) *fitted = pose;
  return pose;
}
