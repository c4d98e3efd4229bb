// Where on the object a hypothesis' matched features lie, and the pose of
// the object they agree with.
#include <algorithm>
#include <cmath>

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

std::vector<PoseCorrespondence> DetectorModel::poseCorrespondences(const Hypothesis &hypo,
                                                                   float reach, float expFactor,
                                                                   bool mirrored) const {
  std::vector<PoseCorrespondence> pairs;
  // The pairs of a hypothesis are many and several hypotheses are refined
  // at once: room for all of them is made at once, not by repeated
  // doubling, which held up to three times their size at its peak.
  pairs.reserve(posePairBound(hypo, reach, mirrored));
  std::vector<float> exponents(settings.cues.size());
  for (size_t j = 0; j < exponents.size(); j++)
    exponents[j] = (float)(-1.0 / (std::log((double)settings.cues[j].simThreshold) *
                                   (double)expFactor));
  forEachMatchNear(hypo, reach, mirrored,
                   [&](size_t j, const InterestPoint &p, const ClusterMatch &m,
                       const std::vector<Occurrence> &list) {
                     for (const Occurrence &o : list) {
                       const float w =
                           std::pow(m.similarity, exponents[j]) * o.weight / (float)list.size();
                       if (!(w > 0) || !std::isfinite(w) || !(o.ratio > 0)) continue;
                       pairs.push_back({(float)p.x, (float)p.y, p.scale, mirrored ? -o.dx : o.dx,
                                        o.dy, o.ratio, w});
                     }
                   });
  return pairs;
}

ObjectPose DetectorModel::refinePose(Hypothesis &h) const {
  const RecoValues &r = settings.reco;
  const float reach = (float)std::max(r.objWidth, r.objHeight) * h.dScale;
  ObjectPose pose = fitObjectPose(h, r.objWidth, r.objHeight,
                                  poseCorrespondences(h, reach, r.exponentFactor, h.bFlipped));
  // A pose that few features agree with is the noise of their positions
  // (one feature agrees with several of its occurrences at once); one that
  // no more features agree with than with the upright pose tells nothing
  // the votes did not.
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
  return pose;
}
