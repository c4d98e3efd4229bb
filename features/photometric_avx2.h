#ifndef FEATURES_PHOTOMETRIC_AVX2_H
#define FEATURES_PHOTOMETRIC_AVX2_H

// The AVX2 last step of the photometric normalisation (normalize), four
// pixels at a time, bit for bit the scalar loop: each pixel becomes
// min(255, max(0, gain * (p - mean) + 128)) in double, stored as float.
// Returns the count done (all but a last part of fewer than four). Call only
// when vectorPathsEnabled().
__attribute__((target("avx2"))) long stretchPixelsAvx2(float *pixels, long count, double gain,
                                                       double mean);

#endif
