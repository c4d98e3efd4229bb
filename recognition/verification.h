#ifndef RECOGNITION_VERIFICATION_H
#define RECOGNITION_VERIFICATION_H

// The arithmetic of the silhouette verification: the template scales
// searched for a hypothesis, the rating of a chamfer match, the figure
// support of the best match and the candidate report.

#include "recognition/outside/model/chamferMatching.h"
#include "recognition/outside/model/opGrayImage.h"

// Seven template scales from 0.8 x min(1, r) to 1.2 x max(1, r), with r the
// tight box's height over the hypothesis box's height (r that is not a
// positive number counts as 1).
struct ScaleRange {
  float minS, maxS, step;
};
ScaleRange verificationScales(int tightHeight, int hypoHeight);

// Combined score of a match: 2 alpha (50 - chamf) + 100 (1 - alpha) bh.
float combinedScore(float chamf, float bh, float alpha);

// Normalised Bhattacharyya coefficient: the raw sum over sqrt(sumSeg) and
// sqrt(sumMask); 0 when either sum is 0 (nothing to compare).
float normalisedBhattacharyya(double raw, double sumSeg, double sumMask);

// Sum of sqrt(img x mask) with the mask's corner (0, 0) at (shiftX, shiftY)
// clamped into img; the last row and column of the clamped rectangle are
// not summed.
double bhattacharyyaSum(const OpGrayImage &img, const OpGrayImage &mask, int shiftX, int shiftY);

// Figure support under a mask placed at (left, top) with the box (left, top,
// width, height) clipped to the image: where the mask is set and the figure
// probability beats the ground probability, the figure probability adds to
// sumFig and 1 to sumArea.
void figureSupport(const OpGrayImage &mask, const OpGrayImage &pFig, const OpGrayImage &pGnd,
                   int left, int top, int width, int height, double &sumFig, double &sumArea);

// Score of the figure support: w sumFig + (1 - w) sumArea.
float supportScore(double sumFig, double sumArea, float w);

// The first five candidates of the set, numbered, one line each.
void printTopCandidates(const CandidateSet &set);

#endif
