// Top-down re-examination of a hypothesis: features are sampled where the
// detector's occurrences predict them, matched to the codebook and turned
// into votes and a segmentation that give the hypothesis its new scores.
#include "redevad.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <iomanip>

#include "ImageContent/parallelFor.h"
#include "ImageContent/report.h"
#include "recognition/outside/model/cueExtraction.h"
#include "recognition/outside/model/regionPrediction.h"
#include "recognition/runSteps.h"

namespace {

// One cue sampled in one pose: the predicted regions, the features sampled
// there and the votes of those that match their occurrence's cluster.
struct CueSample {
  std::vector<InterestPoint> points;
  std::vector<int> clusterIdx, occIdx;
  size_t numFeatures = 0;
  // Per feature its region (so that a vote's feature index names it).
  std::vector<InterestPoint> featurePoints;
  struct Match {
    int feature, cluster, occurrence, tag;
    float weight;
  };
  std::vector<Match> matches;
  float V = 0;
};

}  // namespace

void REDEvad::resampleHypothesis(Hypothesis &hypo, Segmentation &segResult) {
  const RecoGUI *reco = getRecoParams(hypo.nCategory).params();
  if (!reco || !reco->m_bResample) return;
  if (hypo.nCategory < 0 || (size_t)hypo.nCategory >= runDetectors().size()) return;
  Detector &d = runDetectors()[(size_t)hypo.nCategory];
  const int W = run().m_imgGray.width(), H = run().m_imgGray.height();
  std::ostream &out = reportOut();

  // Two poses are sampled: the upright one of the hypothesis and the one
  // the test image's matched features agree with; the one whose samples
  // match better stands.
  const std::vector<ObjectPose> poses =
      resamplingPoses(d->model(), hypo, reco->m_nObjWidth, reco->m_nObjHeight, reco->m_fExpFactor);

  // samples[j][b]: cue j in pose b.
  std::vector<std::vector<CueSample>> samples(d->m_nNumCues);
  std::vector<float> poseScore(poses.size(), 0.0f);
  for (unsigned j = 0; j < d->m_nNumCues; j++) {
    const FeatureCue &cue = d->m_vCues[j];
    const CueValues cueValues = cue.values();
    const int featureType = cue.params() ? cue.params()->m_nFeatureType : cueValues.feature;
    const float regionFactor = cue.params() ? cue.params()->m_fRegionFactor : cueValues.regionFactor;
    const OccurrenceTable &occ = d->m_vVSMs[j].m_occurrences;
    std::vector<CueSample> &perPose = samples[j];
    perPose.resize(poses.size());

    // Regions predicted by every occurrence in every pose, kept where they
    // lie wholly inside the image; sampled together.
    std::vector<InterestPoint> vAll;
    std::vector<size_t> vFirst;
    for (size_t b = 0; b < poses.size(); b++) {
      CueSample &s = perPose[b];
      for (int k = 0; k < occ.numClusters(); k++)
        for (size_t o = 0; o < occ.clusters[(size_t)k].size(); o++) {
          InterestPoint p;
          if (!predictRegionInPose(hypo, poses[b], occ.clusters[(size_t)k][o], regionFactor, W, H, p))
            continue;
          s.points.push_back(p);
          s.clusterIdx.push_back(k);
          s.occIdx.push_back((int)o);
        }
      vFirst.push_back(vAll.size());
      vAll.insert(vAll.end(), s.points.begin(), s.points.end());
    }
    vFirst.push_back(vAll.size());
    std::vector<int> vKept;
    std::vector<FeatureVector> vFeatures;
    if (!vAll.empty())
      cue.getDescriptors(run().m_imgGray, run().m_imgSegMap, vAll, vAll, vKept, vFeatures, false);
    // Sampled like the test image's own features, which are normalised
    // before they meet the codebook (in blocks side by side).
    const size_t kBlock = 256;
    parallelFor((vFeatures.size() + kBlock - 1) / kBlock, [&](size_t block) {
      const auto from = vFeatures.begin() + (std::ptrdiff_t)(block * kBlock);
      const auto to = vFeatures.begin() + (std::ptrdiff_t)std::min(vFeatures.size(), (block + 1) * kBlock);
      std::vector<FeatureVector> part(std::make_move_iterator(from), std::make_move_iterator(to));
      m_codebook.normalizeFeatures(part, featureType);
      std::move(part.begin(), part.end(), from);
    });

    const bool haveBook = j < d->m_vCodebooks.size() && !d->m_vCodebooks[j].isNull();
    std::vector<FeatureVector> vClusters;
    if (haveBook) vClusters = d->m_vCodebooks[j]->getClusters();
    const MatchingSettings *match = d->m_vMatchingParams[j].params();
    const float R = match->m_fSimThreshold;
    const float P = matchExponent(R, reco->m_fExpFactor);
    const size_t nFeatures = std::min(vFeatures.size(), vKept.size());
    // Every feature meets the cluster of the occurrence that predicted its
    // region (side by side); NaN where it cannot.
    std::vector<float> similarity(nFeatures, NAN);
    const size_t kPairBlock = 64;
    parallelFor((nFeatures + kPairBlock - 1) / kPairBlock, [&](size_t block) {
      std::vector<SimilarityPair> pairs;
      std::vector<size_t> of;
      for (size_t i = block * kPairBlock; i < std::min(nFeatures, (block + 1) * kPairBlock); i++) {
        if (vKept[i] < 0 || (size_t)vKept[i] >= vAll.size()) continue;
        const size_t b = (size_t)(std::upper_bound(vFirst.begin(), vFirst.end(), (size_t)vKept[i]) -
                                  vFirst.begin()) - 1;
        const int k = perPose[b].clusterIdx[(size_t)vKept[i] - vFirst[b]];
        if ((size_t)k >= vClusters.size() || vFeatures[i].numDims() != vClusters[(size_t)k].numDims())
          continue;
        const float Q = (float)vFeatures[i].numDims() * match->m_fSSDNormalizer;
        pairs.push_back({&vFeatures[i], &vClusters[(size_t)k], Q});
        of.push_back(i);
      }
      std::vector<float> sims(pairs.size());
      resampleSimilarities(featureType, pairs.data(), pairs.size(), sims.data());
      for (size_t p = 0; p < of.size(); p++) similarity[of[p]] = sims[p];
    });
    for (size_t b = 0; b < poses.size(); b++) {
      CueSample &s = perPose[b];
      // A region described at several dominant orientations is one
      // sample: its best-matching feature votes.
      std::vector<int> bestFeature(s.points.size(), -1);
      std::vector<float> bestSim(s.points.size(), 0.0f);
      for (size_t i = 0; i < nFeatures; i++) {
        const size_t at = (size_t)vKept[i];
        if (vKept[i] < 0 || at < vFirst[b] || at >= vFirst[b + 1]) continue;
        const size_t p = at - vFirst[b];
        const int f = (int)s.numFeatures++;
        s.featurePoints.push_back(s.points[p]);
        const float sim = similarity[i];
        if (!(sim >= R)) continue;
        if (bestFeature[p] < 0 || sim > bestSim[p]) {
          bestFeature[p] = f;
          bestSim[p] = sim;
        }
      }
      for (size_t p = 0; p < s.points.size(); p++) {
        if (bestFeature[p] < 0) continue;
        const int k = s.clusterIdx[p];
        const Occurrence &oc = occ.clusters[(size_t)k][(size_t)s.occIdx[p]];
        const float w = resampledVoteWeight(bestSim[p], P, oc.weight, occ.normalizer[(size_t)k],
                                            reco->m_fMaxVoteWeight);
        s.matches.push_back({bestFeature[p], k, s.occIdx[p], oc.tag, w});
        s.V += w;
      }
      poseScore[b] += s.V;
    }
  }

  size_t chosen = 0;
  for (size_t b = 1; b < poses.size(); b++)
    if (poseScore[b] > poseScore[chosen]) chosen = b;
  // A fitted pose moves the hypothesis to the object's centre and scale.
  hypo = movedToPose(hypo, poses[chosen]);

  float V = 0;
  std::vector<Segmentation> vCueSegs;
  for (unsigned j = 0; j < d->m_nNumCues; j++) {
    const CueSample &s = samples[j][chosen];
    out << "    Processing cue " << j << "..." << std::endl
        << "      Inverting the occurrence file..." << std::endl;
    out << "      Resampling " << s.points.size() << " regions... " << std::flush;
    out << "sampled " << s.numFeatures << " features." << std::endl;
    out << "      Matching to the codebook... " << std::flush;
    std::vector<HoughVote> vVotes;
    for (const CueSample::Match &m : s.matches) {
      vVotes.push_back(HoughVote((float)hypo.x, (float)hypo.y, hypo.dScale, m.weight, 1.0f,
                                 m.feature, m.cluster, m.occurrence, m.tag, (int)j));
      V += m.weight;
    }
    out << " found " << vVotes.size() << " matches." << std::endl;

    out << "      Computing a top-down segmentation..." << std::endl;
    int x0, y0, ww, wh;
    segmentationWindow(hypo, reco->m_nObjWidth, reco->m_nObjHeight, W, H, x0, y0, ww, wh);
    vCueSegs.push_back(d->m_vVSMs[j].drawSegmentationOffset(vVotes, s.featurePoints, (int)j, x0,
                                                            y0, 1.0f, ww, wh, true, 1.0f, false));
  }

  out << "    Combining the cue contributions..." << std::endl;
  Segmentation combined;
  switch (d->m_nCombinationMethod) {
    case 0: combined = add(vCueSegs); break;
    case 1: combined = avg(vCueSegs); break;
    case 2: combined = max(vCueSegs); break;
    default:
      reportErr() << "Error in REDEvad::processTestImgBothDir(): "
                  << "Invalid cue combination method (" << d->m_nCombinationMethod << ")!"
                  << std::endl;
  }
  const float score = d->m_vsm.getMDLScore(combined.getSumPFig(), combined.getSumSegArea(),
                                           hypo.dScale);
  out << "    Updating the hypothesis..." << std::endl;
  hypo.dScoreMDL = score;
  hypo.dScore = V;
  segResult = combined;
}

double REDEvad::resamplingBytes(const Hypothesis &hypo) {
  if (hypo.nCategory < 0 || (size_t)hypo.nCategory >= runDetectors().size()) return 0;
  Detector &d = runDetectors()[(size_t)hypo.nCategory];
  // Every occurrence predicts a region in each of two poses, each region
  // is described at five places, mostly once per place; its features are
  // held by the description and by their matching form.
  const double kRegionsPerOccurrence = 2, kPlaces = 5, kCopies = 2;
  double bytes = 0;
  for (unsigned j = 0; j < d->m_nNumCues && j < d->m_vVSMs.size(); j++) {
    const FeatureCue &cue = d->m_vCues[j];
    const int featureType = cue.params() ? cue.params()->m_nFeatureType : cue.values().feature;
    const OccurrenceTable &occ = d->m_vVSMs[j].m_occurrences;
    double occurrences = 0;
    for (int k = 0; k < occ.numClusters(); k++) occurrences += (double)occ.clusters[(size_t)k].size();
    const double featureBytes = featureDimension(featureType) * sizeof(float) + 64.0;
    bytes += occurrences * kRegionsPerOccurrence * kPlaces * kCopies * featureBytes;
  }
  return bytes;
}

void REDEvad::countPatches(Hypothesis &hypo, unsigned nIdx,
                           const std::vector<HoughVote> &vSupporting) {
  if (nIdx >= run().m_vvPoints.size()) return;
  const std::vector<InterestPoint> &points = run().m_vvPoints[nIdx];
  std::vector<bool> contributing(points.size(), false);
  for (const HoughVote &v : vSupporting)
    if (v.getFeatureIdx() >= 0 && (size_t)v.getFeatureIdx() < points.size())
      contributing[(size_t)v.getFeatureIdx()] = true;
  int contrib = 0;
  for (bool c : contributing) contrib += c ? 1 : 0;

  const int hw = (int)std::floor((hypo.nBoxWidth / 2) * 1.1 + 0.5);
  const int hh = (int)std::floor((hypo.nBoxHeight / 2) * 1.1 + 0.5);
  int total = 0;
  for (const InterestPoint &p : points)
    if (hypo.x - hw <= p.x && p.x <= hypo.x + hw && hypo.y - hh <= p.y && p.y <= hypo.y + hh)
      total++;
  float score = 0;
  for (const HoughVote &v : vSupporting) score += v.getWeight();

  // Floating-point share: an empty box gives inf or nan, not a division trap.
  std::ostream &out = reportOut();
  out << "        cue " << nIdx << ": score=" << std::setprecision(4) << score
      << ", #contrib=" << contrib << "/" << total << " (" << std::setprecision(3)
      << 100.0f * (float)contrib / (float)total << "%)" << std::endl;
}
