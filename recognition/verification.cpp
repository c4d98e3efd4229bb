/*
 * Provides the numeric steps of silhouette verification as free functions that share no state.
 * verificationScales gives the template scales to search. combinedScore blends a chamfer distance
 * with a Bhattacharyya coefficient. normalisedBhattacharyya scales a raw sum such as
 * bhattacharyyaSum returns. supportScore weighs the two sums that figureSupport fills.
 * printTopCandidates writes the leading entries of a candidate set to the report stream.
 */
#include "recognition/verification.h"

#include "ImageContent/report.h"

#include <algorithm>
#include <cmath>

ScaleRange verificationScales(int tightHeight, int hypoHeight) {
  float r = (float)tightHeight / (float)hypoHeight;
  // A hypoHeight of 0 makes r infinite, or NaN when both heights are 0, and a negative height
  // makes it negative; each case falls back to 1, giving scales 0.8 to 1.2.
  if (!(r > 0.0f) || !std::isfinite(r)) r = 1.0f;
  ScaleRange s;
  s.minS = 0.8f * std::min(1.0f, r);
  s.maxS = 1.2f * std::max(1.0f, r);
  // Six steps span the seven scales. Heights 90 and 100 give r = 0.9, minS = 0.72, maxS = 1.2 and
  // step = 0.08.
  s.step = (s.maxS - s.minS) / 6.0f;
  return s;
}

float combinedScore(float chamf, float bh, float alpha) {
  // A chamfer distance above 50 makes its term negative. With alpha 0.5, chamf 10 and bh 0.8 the
  // score is 40 + 40 = 80.
  return 2.0f * alpha * (50.0f - chamf) + 100.0f * (1.0f - alpha) * bh;
}

float normalisedBhattacharyya(double raw, double sumSeg, double sumMask) {
  if (!(sumSeg > 0.0) || !(sumMask > 0.0)) return 0.0f;
  return (float)(raw * std::sqrt(1.0 / sumSeg) * std::sqrt(1.0 / sumMask));
}

double bhattacharyyaSum(const OpGrayImage &img, const OpGrayImage &mask, int shiftX, int shiftY) {
  const int w = img.width(), h = img.height();
  if (w == 0 || h == 0) return 0.0;
  // Clamping both corners keeps every read inside img even for shifts off the image; the loops
  // also stop at the mask's own size.
  auto clampX = [&](int v) { return std::max(0, std::min(w - 1, v)); };
  auto clampY = [&](int v) { return std::max(0, std::min(h - 1, v)); };
  const int x0 = clampX(shiftX), y0 = clampY(shiftY);
  const int x1 = clampX(shiftX + mask.width() - 1), y1 = clampY(shiftY + mask.height() - 1);
  double sum = 0.0;
  for (int y = y0, my = 0; y < y1 && my < mask.height(); y++, my++)
    for (int x = x0, mx = 0; x < x1 && mx < mask.width(); x++, mx++) {
      const double p = (double)img(x, y) * (double)mask(mx, my);
      // Products of zero or below add nothing, which keeps sqrt away from negative values.
      if (p > 0.0) sum += std::sqrt(p);
    }
  return sum;
}

void figureSupport(const OpGrayImage &mask, const OpGrayImage &pFig, const OpGrayImage &pGnd,
                   int left, int top, int width, int height, double &sumFig, double &sumArea) {
  sumFig = 0.0;
  sumArea = 0.0;
  // Only the area covered by both probability maps is read.
  const int w = std::min(pFig.width(), pGnd.width()), h = std::min(pFig.height(), pGnd.height());
  if (w == 0 || h == 0) return;
  auto clampX = [&](int v) { return std::max(0, std::min(w - 1, v)); };
  auto clampY = [&](int v) { return std::max(0, std::min(h - 1, v)); };
  const int xs = clampX(left), ys = clampY(top);
  const int xe = clampX(left + width), ye = clampY(top + height);
  // A pixel counts only where the mask is positive and the figure probability strictly exceeds the
  // ground probability; ties count as ground.
  for (int y = ys, my = 0; y < ye && my < mask.height(); y++, my++)
    for (int x = xs, mx = 0; x < xe && mx < mask.width(); x++, mx++)
      if (mask(mx, my) > 0.0f && pFig(x, y) > pGnd(x, y)) {
        sumFig += pFig(x, y);
        sumArea += 1.0;
      }
}

float supportScore(double sumFig, double sumArea, float w) {
  // With w 0.5, sumFig 30 and sumArea 40 the score is 15 + 20 = 35.
  return (float)(w * sumFig + (1.0 - w) * sumArea);
}

void printTopCandidates(const CandidateSet &set) {
  int pos = 1;
  // Stops after five entries or at the set's end, whichever comes first; an empty set prints
  // nothing.
  for (auto it = set.begin(); it != set.end() && pos <= 5; ++it, ++pos) {
    reportOut() << "      " << pos << ". ";
    it->print();
  }
}
