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

#endif
