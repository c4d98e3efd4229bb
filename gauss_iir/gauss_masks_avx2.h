#ifndef GAUSS_IIR_GAUSS_MASKS_AVX2_H
#define GAUSS_IIR_GAUSS_MASKS_AVX2_H

// The AVX2 loop of smoothf3Quads: the three window sums in three lanes of one
// register, each lane making the same double products and sums, in the same
// order, as the scalar loop. Call only when vectorPathsEnabled().

// sums[0..2] += the weights of gauss (rows -n..n, entries -n..n around their
// middle) times the a, b and c of the quadruples around column x, row y of a
// row of w quadruples.
__attribute__((target("avx2"))) void quadWindowSumsAvx2(const float *quads, int w, int x, int y,
                                                       int n, const float *const *gauss,
                                                       double sums[3]);

#endif
