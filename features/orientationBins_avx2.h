#ifndef FEATURES_ORIENTATIONBINS_AVX2_H
#define FEATURES_ORIENTATIONBINS_AVX2_H

// The AVX2 bins of the dominant-orientation histogram (Corner::
// computeHistAngle), four orientations at a time, bit for bit those of the
// scalar orientationHistogramBin: (int)((o + pi + 0.001) * bins / (2 pi)) in
// double, clamped to [0, bins - 1]. Fills bins[0 .. count) except for a
// last part of fewer than four; returns the count done. Call only when
// vectorPathsEnabled().
__attribute__((target("avx2"))) int orientationHistogramBinsAvx2(const float *orientations,
                                                                 int *bins, int count,
                                                                 int binCount);

#endif
