#ifndef GAUSS_IIR_FIXED_KERNELS_AVX2_H
#define GAUSS_IIR_FIXED_KERNELS_AVX2_H

// The AVX2 loops of the fixed-kernel filters, four positions per step. Every
// lane makes the same double products and sums, in the same order, as the
// scalar loops, so the results are the same bit for bit. Each returns the
// first position it did not do (the caller finishes the line with the scalar
// loop); `count` taps from 1 to 9 are done, other counts are left whole to the
// caller. Call only when vectorPathsEnabled().

// out[j] = sum over t of weights[t] * line[j + offsets[t]], j from begin on
// below end.
__attribute__((target("avx2"))) int interiorOfLineAvx2(const float *line, float *out, int begin,
                                                       int end, const int *offsets,
                                                       const double *weights, int count);

// out[x] = sum over t of weights[t] * rows[t][x], x from 0 on below w.
__attribute__((target("avx2"))) int weightedRowsAvx2(const float *const *rows,
                                                     const double *weights, int count, float *out,
                                                     int w);

// The taps of one output row of a pass along y over a small plane: the sum
// over t of weight[t] times row index[t] of the input, started from 0.0 when
// fromZero, else from the first product.
struct PlaneRowTaps {
  int count;
  bool fromZero;
  int index[16];
  double weight[16];
};

// rows output rows (at most 32) of a plane whose rows are `vectors` (1 to 8)
// groups of four floats, row j made by taps[j] over the as many rows of in.
// Does every position.
__attribute__((target("avx2"))) void smallPlanePassAvx2(const float *in, float *out, int vectors,
                                                       int rows, const PlaneRowTaps *taps);

// to = the transpose of the rows x cols floats at from (both multiples of
// four), rows fromStride and toStride floats apart.
__attribute__((target("avx2"))) void transposeBlocksAvx2(const float *from, int rows, int cols,
                                                        float *to, int toStride);

// The gradient products of h rows of w (at least 8) pixels, rows `stride`
// floats apart in dx and dy, as quadruples (dx dx, dx dy, dy dy, 0) in row
// order, w per row: the same float products as one pixel at a time.
__attribute__((target("avx2"))) void productQuadsAvx2(const float *dx, const float *dy, int stride,
                                                     int h, int w, float *quads);

#endif
