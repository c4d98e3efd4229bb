#ifndef RECOGNITION_RUNSTEPS_H
#define RECOGNITION_RUNSTEPS_H

// The arithmetic steps of a recognition run, apart from the window so that
// each can be checked on its own: score ordering, object boxes, overlap
// rejection, and the predictions, similarities and vote weights of the
// top-down resampling.

#include <vector>

#include "recognition/outside/model/codebook.h"
#include "recognition/outside/model/featureVector.h"
#include "recognition/outside/model/recoTypes.h"
#include "recognition/outside/model/regionPrediction.h"
#include "recognition/outside/model/segmentation.h"

// Highest MDL score first by neighbour swaps that only move a strictly
// greater score forward, so equal scores keep their order; the two parallel
// lists move alike.
void sortByMDLScore(std::vector<Hypothesis> &hypos, std::vector<Segmentation> &segs,
                    std::vector<unsigned> &detIdx);

// The hypothesis with the box of a w0 x h0 object at its scale, rounded,
// around its centre.
Hypothesis withObjectBox(Hypothesis h, int w0, int h0);
// The box drawn for it: the object size at its scale, truncated.
void drawnObjectBox(const Hypothesis &h, int w0, int h0, int &left, int &top, int &width,
                    int &height);

// 0.5 * (I / A1 + I / A2) for the intersection I of the two boxes; a box
// without area gives NaN.
float boundingBoxOverlap(const Hypothesis &h1, const Hypothesis &h2);
// Whether h overlaps one of the accepted boxes by at least maxOverlap (a NaN
// overlap never counts).
bool overlapsAccepted(const Hypothesis &h, const std::vector<Hypothesis> &accepted,
                      float maxOverlap);

// Similarity of a sampled feature to a cluster centre: correlation for
// "Patch" features, exp(-SSD / Q) otherwise.
float resampleSimilarity(int featureType, const FeatureVector &f, const FeatureVector &centre,
                         float Q);
// One sampled feature and the centre it meets, with its SSD normaliser Q.
struct SimilarityPair {
  const FeatureVector *feature, *centre;
  float Q;
};
// out[i] = resampleSimilarity(featureType, *pairs[i].feature, *pairs[i].centre,
// pairs[i].Q), bit for bit, for n pairs: runs of four pairs of one length are
// compared side by side (four independent sums, each in the order of one
// comparison), as one long sum waits on its last step.
void resampleSimilarities(int featureType, const SimilarityPair *pairs, size_t n, float *out);
// The exponent P = -1 / (ln R * e) of the match weights.
float matchExponent(float R, float expFactor);
// pow(sim, P) * occurrence weight / normaliser, cut to maxWeight.
float resampledVoteWeight(float sim, float P, float occWeight, float normalizer, float maxWeight);

#endif
