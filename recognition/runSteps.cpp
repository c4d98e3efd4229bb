/*
 * Holds the arithmetic of a recognition run between voting and display: ordering hypotheses with
 * their parallel lists, deriving and comparing object boxes, and the similarities and vote weights
 * of the top-down resampling. resampleSimilarities batches four equal-length pairs into unrolled
 * correlation or SSD kernels, each lane summing one pair in index order.
 */
#include "recognition/runSteps.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "recognition/outside/model/recoSettings.h"

void sortByMDLScore(std::vector<Hypothesis> &hypos, std::vector<Segmentation> &segs,
                    std::vector<unsigned> &detIdx) {
  const size_t n = hypos.size();
  // Bubble sort: each pass moves the lowest remaining score to the end, so the next pass scans one
  // pair fewer.
  for (size_t pass = 0; pass + 1 < n; pass++)
    for (size_t j = 0; j + 1 < n - pass; j++)
      if (hypos[j + 1].dScoreMDL > hypos[j].dScoreMDL) {
        std::swap(hypos[j], hypos[j + 1]);
        // segs and detIdx may be shorter than hypos; a swap reaching past their end leaves them
        // alone, so only their overlapping prefix moves with the hypotheses.
        if (j + 1 < segs.size()) std::swap(segs[j], segs[j + 1]);
        if (j + 1 < detIdx.size()) std::swap(detIdx[j], detIdx[j + 1]);
      }
}

Hypothesis withObjectBox(Hypothesis h, int w0, int h0) {
  // floor(x + 0.5) rounds halves up: w0 = 41 at scale 1.5 gives 61.5, so width 62.
  h.nBoxWidth = (int)std::floor(w0 * h.dScale + 0.5);
  h.nBoxHeight = (int)std::floor(h0 * h.dScale + 0.5);
  // Integer halving places the corner: width 62 and x = 100 give left 69, so the box covers
  // columns 69..130.
  h.nBoxX1 = h.x - h.nBoxWidth / 2;
  h.nBoxY1 = h.y - h.nBoxHeight / 2;
  return h;
}

void drawnObjectBox(const Hypothesis &h, int w0, int h0, int &left, int &top, int &width,
                    int &height) {
  // Truncated, unlike withObjectBox: 41 at scale 1.5 gives 61 here and 62 there.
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
  // The mean of the shares of each box covered: a 10 x 10 box inside a 20 x 20 box gives 0.5 * (1
  // + 0.25) = 0.625.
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

namespace {

const size_t kSideBySide = 4;

// Four correlations in FeatureVector::compCorrelation's arithmetic. The
// lanes are written out, so that every sum stays in a register.
void correlationsSideBySide(const float *const *a, const float *const *b, size_t n, float *out) {
  const float *a0 = a[0], *a1 = a[1], *a2 = a[2], *a3 = a[3];
  const float *b0 = b[0], *b1 = b[1], *b2 = b[2], *b3 = b[3];
  double ma0 = 0, ma1 = 0, ma2 = 0, ma3 = 0, mb0 = 0, mb1 = 0, mb2 = 0, mb3 = 0;
  for (size_t i = 0; i < n; ++i) {
    ma0 += a0[i];
    mb0 += b0[i];
    ma1 += a1[i];
    mb1 += b1[i];
    ma2 += a2[i];
    mb2 += b2[i];
    ma3 += a3[i];
    mb3 += b3[i];
  }
  // n is at least 1 here, since resampleSimilarities batches only non-empty vectors.
  ma0 /= n, ma1 /= n, ma2 /= n, ma3 /= n;
  mb0 /= n, mb1 /= n, mb2 /= n, mb3 /= n;
  double sab0 = 0, saa0 = 0, sbb0 = 0, sab1 = 0, saa1 = 0, sbb1 = 0;
  double sab2 = 0, saa2 = 0, sbb2 = 0, sab3 = 0, saa3 = 0, sbb3 = 0;
  for (size_t i = 0; i < n; ++i) {
    const double x0 = a0[i] - ma0, y0 = b0[i] - mb0;
    const double x1 = a1[i] - ma1, y1 = b1[i] - mb1;
    const double x2 = a2[i] - ma2, y2 = b2[i] - mb2;
    const double x3 = a3[i] - ma3, y3 = b3[i] - mb3;
    sab0 += x0 * y0, saa0 += x0 * x0, sbb0 += y0 * y0;
    sab1 += x1 * y1, saa1 += x1 * x1, sbb1 += y1 * y1;
    sab2 += x2 * y2, saa2 += x2 * x2, sbb2 += y2 * y2;
    sab3 += x3 * y3, saa3 += x3 * x3, sbb3 += y3 * y3;
  }
  auto ratio = [](double sab, double saa, double sbb) {
    // A constant vector has no spread, so its correlation is set to 0 instead of dividing by zero.
    return (saa <= 0 || sbb <= 0) ? 0.0f : static_cast<float>(sab / std::sqrt(saa * sbb));
  };
  out[0] = ratio(sab0, saa0, sbb0);
  out[1] = ratio(sab1, saa1, sbb1);
  out[2] = ratio(sab2, saa2, sbb2);
  out[3] = ratio(sab3, saa3, sbb3);
}

// Four sums of squared differences in FeatureVector::compSSD's arithmetic.
void ssdsSideBySide(const float *const *a, const float *const *b, size_t n, float *out) {
  const float *a0 = a[0], *a1 = a[1], *a2 = a[2], *a3 = a[3];
  const float *b0 = b[0], *b1 = b[1], *b2 = b[2], *b3 = b[3];
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  for (size_t i = 0; i < n; ++i) {
    // The difference of two floats, in float, as compSSD takes it.
    const double d0 = a0[i] - b0[i], d1 = a1[i] - b1[i], d2 = a2[i] - b2[i], d3 = a3[i] - b3[i];
    s0 += d0 * d0, s1 += d1 * d1, s2 += d2 * d2, s3 += d3 * d3;
  }
  out[0] = static_cast<float>(s0);
  out[1] = static_cast<float>(s1);
  out[2] = static_cast<float>(s2);
  out[3] = static_cast<float>(s3);
}

}  // namespace

void resampleSimilarities(int featureType, const SimilarityPair *pairs, size_t n, float *out) {
  size_t i = 0;
  while (i < n) {
    const size_t dims = pairs[i].feature->getData().size();
    // The first feature's length sets the batch; fewer than four pairs left, an empty feature, or
    // any mismatched feature or centre falls back to a single pair.
    bool same = dims > 0 && i + kSideBySide <= n;
    for (size_t l = 0; l < kSideBySide && same; l++)
      same = pairs[i + l].feature->getData().size() == dims &&
             pairs[i + l].centre->getData().size() == dims;
    if (!same) {
      // After a single pair the scan restarts at the next pair: lengths 8, 8, 6, 8, 8, 8, 8 with n
      // = 7 handle pairs 0, 1 and 2 singly and pairs 3 to 6 as one batch.
      out[i] = resampleSimilarity(featureType, *pairs[i].feature, *pairs[i].centre, pairs[i].Q);
      i++;
      continue;
    }
    const float *a[kSideBySide], *b[kSideBySide];
    for (size_t l = 0; l < kSideBySide; l++) {
      a[l] = pairs[i + l].feature->getData().data();
      b[l] = pairs[i + l].centre->getData().data();
    }
    if (featureType == kFeatPatch) {
      correlationsSideBySide(a, b, dims, out + i);
    } else {
      float ssd[kSideBySide];
      ssdsSideBySide(a, b, dims, ssd);
      for (size_t l = 0; l < kSideBySide; l++) out[i + l] = expf(-ssd[l] / pairs[i + l].Q);
    }
    i += kSideBySide;
  }
}

float matchExponent(float R, float expFactor) {
  // In double: R = 0.5 and expFactor 2 give -1 / (-0.693 * 2), about 0.721.
  return (float)(-1.0 / (std::log((double)R) * (double)expFactor));
}

float resampledVoteWeight(float sim, float P, float occWeight, float normalizer,
                          float maxWeight) {
  // sim 0.9, P 1, occurrence weight 2 and normaliser 4 give 0.45, kept unless it exceeds
  // maxWeight.
  const float w = (float)(std::pow(sim, P) * occWeight * (1.0f / normalizer));
  return w > maxWeight ? maxWeight : w;
}
