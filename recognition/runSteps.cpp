#include "recognition/runSteps.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "recognition/outside/model/recoSettings.h"

void sortByMDLScore(std::vector<Hypothesis> &hypos, std::vector<Segmentation> &segs,
                    std::vector<unsigned> &detIdx) {
  const size_t n = hypos.size();
  for (size_t pass = 0; pass + 1 < n; pass++)
    for (size_t j = 0; j + 1 < n - pass; j++)
      if (hypos[j + 1].dScoreMDL > hypos[j].dScoreMDL) {
        std::swap(hypos[j], hypos[j + 1]);
        if (j + 1 < segs.size()) std::swap(segs[j], segs[j + 1]);
        if (j + 1 < detIdx.size()) std::swap(detIdx[j], detIdx[j + 1]);
      }
}

Hypothesis withObjectBox(Hypothesis h, int w0, int h0) {
  h.nBoxWidth = (int)std::floor(w0 * h.dScale + 0.5);
  h.nBoxHeight = (int)std::floor(h0 * h.dScale + 0.5);
  h.nBoxX1 = h.x - h.nBoxWidth / 2;
  h.nBoxY1 = h.y - h.nBoxHeight / 2;
  return h;
}

void drawnObjectBox(const Hypothesis &h, int w0, int h0, int &left, int &top, int &width,
                    int &height) {
  width = (int)std::floor(w0 * h.dScale);
  height = (int)std::floor(h0 * h.dScale);
  left = h.x - width / 2;
  top = h.y - height / 2;
}

float boundingBoxOverlap(const Hypothesis &h1, const Hypothesis &h2) {
  const int x0 = std::max(h1.nBoxX1, h2.nBoxX1), y0 = std::max(h1.nBoxY1, h2.nBoxY1);
  const int x1 = std::min(h1.nBoxX1 + h1.nBoxWidth, h2.nBoxX1 + h2.nBoxWidth);
  const int y1 = std::min(h1.nBoxY1 + h1.nBoxHeight, h2.nBoxY1 + h2.nBoxHeight);
  const float inter = (x1 > x0 && y1 > y0) ? (float)(x1 - x0) * (float)(y1 - y0) : 0.0f;
  const float a1 = (float)h1.nBoxWidth * (float)h1.nBoxHeight;
  const float a2 = (float)h2.nBoxWidth * (float)h2.nBoxHeight;
  return 0.5f * (inter / a1 + inter / a2);
}

bool overlapsAccepted(const Hypothesis &h, const std::vector<Hypothesis> &accepted,
                      float maxOverlap) {
  for (const Hypothesis &a : accepted)
    if (boundingBoxOverlap(h, a) >= maxOverlap) return true;
  return false;
}

float resampleSimilarity(int featureType, const FeatureVector &f, const FeatureVector &centre,
                         float Q) {
  return featureType == kFeatPatch ? f.compCorrelation(centre) : expf(-f.compSSD(centre) / Q);
}

float matchExponent(float R, float expFactor) {
  return (float)(-1.0 / (std::log((double)R) * (double)expFactor));
}

float resampledVoteWeight(float sim, float P, float occWeight, float normalizer,
                          float maxWeight) {
  const float w = (float)(std::pow(sim, P) * occWeight * (1.0f / normalizer));
  return w > maxWeight ? maxWeight : w;
}
