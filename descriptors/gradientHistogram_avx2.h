#ifndef DESCRIPTORS_GRADIENTHISTOGRAM_AVX2_H
#define DESCRIPTORS_GRADIENTHISTOGRAM_AVX2_H

// The AVX2 step of the gradient histogram: orientation positions of the
// samples, four at a time, bit for bit those of the scalar step in
// gradientHistogram.cpp. Call only when vectorPathsEnabled().
//
// For every sample k in [first, count) with weights[k] != 0:
// o = orientations[k] - angle is turned into [0, twoPi] by whole steps of
// twoPi (double arithmetic, float results) and
// positions[k] = (float)((float)oriBins * o / twoPi); a sample whose position
// is above 1e6 in size gets weight 0. Samples of weight 0 are left alone.
// Stops at the first group of four holding a sample that is not finite or is
// far outside one turn (|o| > 64), which the scalar step takes, and at the
// last whole group. Returns the first sample not done.
__attribute__((target("avx2"))) int orientationPositionsAvx2(const float *orientations,
                                                             float *weights, float *positions,
                                                             int first, int count, float angle,
                                                             int oriBins, double twoPi);

// The shares of eight samples k = 0..7 spread over their four cells and two
// orientation bins, the products of the scalar step (spreadSample) in its
// order: with io = the orientation position's integer part (rounded toward
// minus infinity), fo = position - io, r0 = w (1 - fr), r1 = w fr,
// c00 = r0 (1 - fc), c01 = r0 fc, c10 = r1 (1 - fc), c11 = r1 fc, shares
// [j * 8 + k] for j = 0..7 hold c00 (1 - fo), c00 fo, c01 (1 - fo), c01 fo,
// c10 (1 - fo), c10 fo, c11 (1 - fo), c11 fo, and bins[k] = io. Lanes of
// weight 0 hold anything. False (nothing written) when every weight is 0.
__attribute__((target("avx2"))) bool sampleSharesAvx2(const float *weights,
                                                      const float *positions,
                                                      const float *rowFractions,
                                                      const float *colFractions, float *shares,
                                                      int *bins);

#endif
