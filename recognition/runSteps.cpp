#include "recognition/runSteps.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "recognition/outside/recoSettings.h"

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

bool predictRegion(const Hypothesis &hypo, const Occurrence &occ, float regionFactor, int W,
                   int H, InterestPoint &region) {
  const float fx = roundf(hypo.dScale * occ.dx + (float)hypo.x);
  const float fy = roundf(hypo.dScale * occ.dy + (float)hypo.y);
  return placeRegion(fx, fy, occ.ratio * hypo.dScale, regionFactor, W, H, region);
}

bool placeRegion(float fx, float fy, float s, float regionFactor, int W, int H,
                 InterestPoint &region) {
  const float fr = roundf(s * regionFactor);
  // Predictions that are not finite or far outside cannot name a pixel.
  const float far = 1e8f;
  if (!(std::fabs(fx) < far && std::fabs(fy) < far && std::fabs(fr) < far)) return false;
  const int x = (int)fx, y = (int)fy, r = (int)fr;
  if (x - r < 0 || y - r < 0 || x + r >= W || y + r >= H) return false;
  region = InterestPoint();
  region.x = x;
  region.y = y;
  region.scale = s;
  region.value = 1.0f;
  region.angle = 0.0f;
  region.l1 = s;
  region.l2 = s;
  return true;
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

void segmentationWindow(const Hypothesis &hypo, int objWidth, int objHeight, int W, int H,
                        int &x0, int &y0, int &width, int &height) {
  const int bw = (int)std::floor(objWidth * hypo.dScale * 1.75 + 0.5);
  const int bh = (int)std::floor(objHeight * hypo.dScale * 1.75 + 0.5);
  x0 = hypo.x - bw / 2;
  y0 = hypo.y - bh / 2;
  if (x0 <= 0) x0 = 0;
  if (y0 <= 0) y0 = 0;
  width = std::min(W - x0, bw);
  height = std::min(H - y0, bh);
}
