#ifndef FEATURES_PHOTOMETRIC_AVX2_H
#define FEATURES_PHOTOMETRIC_AVX2_H

// The AVX2 last step of the photometric normalisation (normalize), four
// pixels at a time, bit for bit the scalar loop: each pixel becomes
// min(255, max(0, gain * (p - mean) + 128)) in double, stored as float.
// Returns the count done (all but a last part of fewer than four). Call only
// when vectorPathsEnabled().
__attribute__((target("avx2"))) long stretchPixelsAvx2(float *pixels, long count, double gain,
                                                       double mean);

// The sum, in double, of the pixels of the first h rows and w columns of
// `pixels` where the mask row value is above 0, and their count, when that
// sum is exact: every such value (finite, not subnormal) is a whole multiple
// of the smallest one's unit in the last place and the count times the
// largest stays below 2^53 of those units. Then every partial sum is exact,
// in any order, and equals the scalar loop's running sum. False (sum and
// count unchanged) otherwise. Call only when vectorPathsEnabled().
__attribute__((target("avx2"))) bool exactMaskedSumAvx2(float *const *pixels,
                                                       float *const *mask, int h, int w,
                                                       double &sum, long &count);

#endif
