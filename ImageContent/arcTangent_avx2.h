#ifndef IMAGECONTENT_ARCTANGENT_AVX2_H
#define IMAGECONTENT_ARCTANGENT_AVX2_H

// The eight-lane part of arcTangents: does all n pairs (the last few padded
// to eight) and returns n. Call only when vectorPathsEnabled().
__attribute__((target("avx2"))) int arcTangentsAvx2(const float *y, const float *x, float *out,
                                                    int n);

// The eight-lane part of gradientMagnitudes: does the first multiple of eight
// of the n pairs and returns how many it did.
__attribute__((target("avx2"))) int gradientMagnitudesAvx2(const float *x, const float *y,
                                                           float *out, int n);

#endif
