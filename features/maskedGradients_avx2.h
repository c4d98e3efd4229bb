#ifndef FEATURES_MASKEDGRADIENTS_AVX2_H
#define FEATURES_MASKEDGRADIENTS_AVX2_H

// AVX2 steps of the patch gradients under the patch mask
// (GradOriImagesUnderMask), eight columns a step, the same float operations
// as the scalar loops. Call only when vectorPathsEnabled().

// The central differences of an interior row at columns 1 .. w - 2:
// gx[c] = row[c + 1] - row[c - 1], gy[c] = below[c] - above[c]. Does every
// column when w is at least 10 and returns true; nothing (false) otherwise.
__attribute__((target("avx2"))) bool centralDifferencesAvx2(const float *above, const float *row,
                                                            const float *below, float *gx,
                                                            float *gy, int w);

// ori[c] = mask[c] > 0 ? ori[c] : 0 for c in [first, end). Does every column
// when there are at least eight and returns true; nothing (false) otherwise.
__attribute__((target("avx2"))) bool keepUnderMaskAvx2(float *ori, const float *mask, int first,
                                                       int end);

#endif
