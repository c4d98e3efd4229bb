#ifndef VOZIROZOV_IMAGEADDITIONS_AVX2_H
#define VOZIROZOV_IMAGEADDITIONS_AVX2_H

// One output row of the clamped affine warp, eight pixels per step with AVX2
// while all eight source positions (colU[col] + rowU, colV[col] + rowV) lie
// inside the source of last column F and last row G; the values are those
// of the scalar sample bit for bit. `plane` is the source plane of row stride
// `stride`. colU and colV are readable up to width rounded up to eight, the
// padding repeating the last position. Returns the first column not done:
// the caller samples the next eight itself and calls again for the rest.
// Call only when vectorPathsEnabled().
__attribute__((target("avx2"))) int sampleClampedRowAvx2(const float *plane, int stride,
                                                         const float *colU, const float *colV,
                                                         float rowU, float rowV, float F,
                                                         float G, float *out, int width);

#endif
