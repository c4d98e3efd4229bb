// Top-down re-examination of a hypothesis: features are sampled where the
// detector's occurrences predict them, matched to the codebook and turned
// into votes and a segmentation that give the hypothesis its new scores.
#include "redevad.h"

#include <cmath>
#include <iomanip>

#include "ImageContent/report.h"
#include "recognition/runSteps.h"

void REDEvad::resampleHypothesis(Hypothesis &hypo, Segmentation &segResult) {
  const RecoGUI *reco = getRecoParams(hypo.nCategory).params();
  if (!reco || !reco->m_bResample) return;
  if (hypo.nCategory < 0 || (size_t)hypo.nCategory >= m_vDetectors.size()) return;
  Detector &d = m_vDetectors[(size_t)hypo.nCategory];
  const int W = m_imgGray.width(), H = m_imgGray.height();
  std::ostream &out = reportOut();

  float V = 0;
  std::vector<Segmentation> vCueSegs;
  for (unsigned j = 0; j < d->m_nNumCues; j++) {
    out << "    Processing cue " << j << "..." << std::endl
        << "      Inverting the occurrence file..." << std::endl;
    const FeatureCue &cue = d->m_vCues[j];
    const CueValues cueValues = cue.values();
    const int featureType = cue.params() ? cue.params()->m_nFeatureType : cueValues.feature;
    const float regionFactor = cue.params() ? cue.params()->m_fRegionFactor : cueValues.regionFactor;
    const VSM &cueVSM = d->m_vVSMs[j];
    const OccurrenceTable &occ = cueVSM.m_occurrences;

    // Regions predicted by every occurrence, kept where they lie wholly
    // inside the image.
    std::vector<InterestPoint> vPoints;
    std::vector<int> vClusterIdx, vOccIdx;
    for (int k = 0; k < occ.numClusters(); k++)
      for (size_t o = 0; o < occ.clusters[(size_t)k].size(); o++) {
        InterestPoint p;
        if (!predictRegion(hypo, occ.clusters[(size_t)k][o], regionFactor, W, H, p)) continue;
        vPoints.push_back(p);
        vClusterIdx.push_back(k);
        vOccIdx.push_back((int)o);
      }
    out << "      Resampling " << vPoints.size() << " regions... " << std::flush;

    std::vector<int> vKept;
    std::vector<FeatureVector> vFeatures;
    if (!vPoints.empty())
      cue.getDescriptors(m_imgGray, m_imgSegMap, vPoints, vPoints, vKept, vFeatures, false);
    // Sampled like the test image's own features, which are normalised
    // before they meet the codebook.
    m_codebook.normalizeFeatures(vFeatures, featureType);
    out << "sampled " << vFeatures.size() << " features." << std::endl;

    out << "      Matching to the codebook... " << std::flush;
    std::vector<HoughVote> vVotes;
    // The point of each feature (feature i describes vPoints[vKept[i]]), so
    // that a vote's feature index names its own region in the segmentation.
    std::vector<InterestPoint> vFeaturePoints;
    const bool haveBook = j < d->m_vCodebooks.size() && !d->m_vCodebooks[j].isNull();
    if (!vFeatures.empty() && haveBook && vKept.size() >= vFeatures.size()) {
      const std::vector<FeatureVector> vClusters = d->m_vCodebooks[j]->getClusters();
      const MatchingSettings *match = d->m_vMatchingParams[j].params();
      const int D = vFeatures[0].numDims();
      const float Q = (float)D * match->m_fSSDNormalizer;
      const float R = match->m_fSimThreshold;
      const float P = matchExponent(R, reco->m_fExpFactor);
      for (size_t i = 0; i < vFeatures.size(); i++) {
        const int p = vKept[i];
        if (p < 0 || (size_t)p >= vClusterIdx.size()) continue;
        vFeaturePoints.resize(i + 1);
        vFeaturePoints[i] = vPoints[(size_t)p];
        const int k = vClusterIdx[(size_t)p];
        if ((size_t)k >= vClusters.size() || vFeatures[i].numDims() != vClusters[(size_t)k].numDims())
          continue;
        const Occurrence &oc = occ.clusters[(size_t)k][(size_t)vOccIdx[(size_t)p]];
        const float sim = resampleSimilarity(featureType, vFeatures[i], vClusters[(size_t)k], Q);
        if (!(sim >= R)) continue;
        const float w = resampledVoteWeight(sim, P, oc.weight, occ.normalizer[(size_t)k],
                                            reco->m_fMaxVoteWeight);
        vVotes.push_back(HoughVote((float)hypo.x, (float)hypo.y, hypo.dScale, w, 1.0f,
                                   (int)i, k, vOccIdx[(size_t)p], oc.tag, (int)j));
        V += w;
      }
    }
    out << " found " << vVotes.size() << " matches." << std::endl;

    out << "      Computing a top-down segmentation..." << std::endl;
    int x0, y0, ww, wh;
    segmentationWindow(hypo, reco->m_nObjWidth, reco->m_nObjHeight, W, H, x0, y0, ww, wh);
    vCueSegs.push_back(cueVSM.drawSegmentationOffset(vVotes, vFeaturePoints, (int)j, x0, y0, 1.0f,
                                                     ww, wh, true, 1.0f, false));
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

void REDEvad::countPatches(Hypothesis &hypo, unsigned nIdx,
                           const std::vector<HoughVote> &vSupporting) {
  if (nIdx >= m_vvPoints.size()) return;
  const std::vector<InterestPoint> &points = m_vvPoints[nIdx];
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
