#ifndef DESCRIPTORS_ORIENTATIONVOTES_AVX2_H
#define DESCRIPTORS_ORIENTATIONVOTES_AVX2_H

// The AVX2 step of the dominant-orientation histogram (computeHistAngles),
// bit for bit the scalar step in pipeline.cpp. Call only when
// vectorPathsEnabled().
//
// For the pixels k in [first, end) of one row, four at a time and in order:
// a pixel with magnitude m > 1 (finite) and mask weight w > 0 votes with
// f = (float)((float)(orientation + pi) * bins / twoPi) (double arithmetic),
// b = floor(f), t = f - b: hist[b] += m (1 - t) w and
// hist[b + 1] += m t w, the bins wrapping at `bins` (f = bins is bin 0).
// Stops at the first group of four holding a voting pixel whose f lies
// outside [0, bins] (not finite, or an orientation outside about
// [-pi, pi]), which the scalar step takes, and at the last whole group.
// Returns the first pixel not done.
__attribute__((target("avx2"))) int orientationVotesAvx2(const float *magnitude,
                                                         const float *orientation,
                                                         const float *mask, int first, int end,
                                                         float *hist, int bins, double twoPi);

#endif
