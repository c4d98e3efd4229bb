#ifndef IMAGECONTENT_ARCTANGENT_AVX2_H
#define IMAGECONTENT_ARCTANGENT_AVX2_H

// The eight-lane part of arcTangents: does the first multiple of eight of the
// n pairs and returns how many it did. Call only when vectorPathsEnabled().
__attribute__((target("avx2"))) int arcTangentsAvx2(const float *y, const float *x, float *out,
                                                    int n);

#endif
