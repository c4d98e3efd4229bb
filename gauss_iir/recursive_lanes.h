#ifndef GAUSS_IIR_RECURSIVE_LANES_H
#define GAUSS_IIR_RECURSIVE_LANES_H

// The line filter of the recursive Gaussian passes, shared by its scalar
// build (recursive_gauss.cpp) and its AVX2 build (recursive_gauss_avx2.cpp).
// Internal to gauss_iir. The filter runs without the sanitizers' check at
// each load (UNCHECKED_ROW_LOOP, with the functions inlined into it): the
// callers check the rows, outputs and ring it touches whole before it runs
// (recursive_gauss.cpp).

#include "ImageContent/checkedRows.h"

namespace recursive_lanes {

// The 17 coefficients as the pass functions name them, with the sums that
// the border start values use, formed once in double precision.
struct Coefficients {
  double n00p, n11p, n22p, n33p, n11m, n22m, n33m, n44m;
  double d11p, d22p, d33p, d44p, d11m, d22m, d33m, d44m, scale;
  double D, causalGain, n123p, n23p, d234p, d34p;
  double S, E, n234m, n34m, d234m, d34m;
  explicit Coefficients(const float *c)
      : n00p(c[0]), n11p(c[1]), n22p(c[2]), n33p(c[3]), n11m(c[4]), n22m(c[5]), n33m(c[6]),
        n44m(c[7]), d11p(c[8]), d22p(c[9]), d33p(c[10]), d44p(c[11]), d11m(c[12]), d22m(c[13]),
        d33m(c[14]), d44m(c[15]), scale(c[16]) {
    D = d11p + d22p + d33p + d44p;
    causalGain = n00p + n11p + n22p + n33p;
    n123p = n11p + n22p + n33p;
    n23p = n22p + n33p;
    d234p = d22p + d33p + d44p;
    d34p = d33p + d44p;
    S = n11m + n22m + n33m + n44m;
    E = d11m + d22m + d33m + d44m;
    n234m = n22m + n33m + n44m;
    n34m = n33m + n44m;
    d234m = d22m + d33m + d44m;
    d34m = d33m + d44m;
  }
};

// One causal step of the full recursion: y+[i] from x[i] (xi), the inputs
// x[i-1..i-3] (in1..in3) and the outputs y+[i-1..i-4] (out1..out4); x[i]
// goes to in4 and y+[i] to out4 and yi.
UNCHECKED_ROW_LOOP inline __attribute__((always_inline)) void causalStep(
    const float *__restrict xi, float *__restrict yi, const double *__restrict in1,
    const double *__restrict in2, const double *__restrict in3, double *__restrict in4,
    const double *__restrict out1, const double *__restrict out2, const double *__restrict out3,
    double *__restrict out4, int lanes, const Coefficients &k) {
  for (int j = 0; j < lanes; j++) {
    const double xd = xi[j];
    const float v = (float)(k.n00p * xd + k.n11p * in1[j] + k.n22p * in2[j] + k.n33p * in3[j] -
                            k.d11p * out1[j] - k.d22p * out2[j] - k.d33p * out3[j] -
                            k.d44p * out4[j]);
    yi[j] = v;
    in4[j] = xd;
    out4[j] = v;
  }
}

// One anti-causal step of the full recursion: y-[i] from the inputs
// x[i+1..i+4] (in1..in4) and the outputs y-[i+1..i+4] (out1..out4); y-[i]
// goes to out4 and is added to y+[i] in yi, and the next input xn goes to
// in4 (each slot 4 is read before it is overwritten).
UNCHECKED_ROW_LOOP inline __attribute__((always_inline)) void antiCausalStep(
    float *__restrict yi, const float *__restrict xn, const double *__restrict in1,
    const double *__restrict in2, const double *__restrict in3, double *__restrict in4,
    const double *__restrict out1, const double *__restrict out2, const double *__restrict out3,
    double *__restrict out4, int lanes, const Coefficients &k) {
  for (int j = 0; j < lanes; j++) {
    const double m = (float)(k.n11m * in1[j] + k.n22m * in2[j] + k.n33m * in3[j] + k.n44m * in4[j] -
                             k.d11m * out1[j] - k.d22m * out2[j] - k.d33m * out3[j] -
                             k.d44m * out4[j]);
    out4[j] = m;
    in4[j] = xn[j];
    yi[j] = (float)(k.scale * (m + (double)yi[j]));
  }
}

// Filters `lanes` independent lines of n samples at once: sample i of line j
// is x[i * xs + j] and its result goes to y[i * ys + j]. Walking all lines
// sample by sample keeps memory access sequential and lets the lines share
// vector instructions, while each line's arithmetic stays exactly that of the
// recursions: causal outputs y+ are stored as floats in y, anti-causal outputs
// y- are rounded to float, and each y- is added to y+ as soon as it is known.
// The last four inputs and outputs of the recursion are also kept as doubles
// in `ring` (8 * lanes doubles): they are the same float values, converted
// once instead of at each of the four steps that read them. Samples before a
// line count as its first sample and after it as its last, so any n >= 1
// works. x and y must not overlap. The AVX2 build (recursive_gauss_avx2.cpp)
// inlines the same code and does the same arithmetic four lanes wide (no
// fused multiply-add), so results do not depend on which build runs.
template <int FixedLanes>
UNCHECKED_ROW_LOOP inline __attribute__((always_inline)) void filterLanes(
    const float *__restrict x, long xs, float *__restrict y, long ys, int n, int runtimeLanes,
    const Coefficients &k, double *__restrict ring) {
  const int lanes = FixedLanes > 0 ? FixedLanes : runtimeLanes;
  auto X = [&](int i) { return x + (long)i * xs; };
  auto Y = [&](int i) { return y + (long)i * ys; };
  // Four slots of inputs and four of outputs, rotated so that slot 1 is the
  // newest; slot 4 is read before it takes the next value.
  double *in1 = ring, *in2 = ring + lanes, *in3 = ring + 2 * lanes, *in4 = ring + 3 * lanes;
  double *out1 = ring + 4 * lanes, *out2 = ring + 5 * lanes, *out3 = ring + 6 * lanes,
         *out4 = ring + 7 * lanes;
  auto rotate = [](double *&s1, double *&s2, double *&s3, double *&s4) {
    double *oldest = s4;
    s4 = s3;
    s3 = s2;
    s2 = s1;
    s1 = oldest;
  };
  // Causal part: y+[i] into y.
  {
    const float *x0 = X(0);
    float *y0 = Y(0);
    for (int j = 0; j < lanes; j++) y0[j] = (float)((double)x0[j] * k.causalGain / (1.0 + k.D));
  }
  if (n > 1) {
    const float *x0 = X(0), *x1 = X(1);
    const float *y0 = Y(0);
    float *y1 = Y(1);
    for (int j = 0; j < lanes; j++)
      y1[j] = (float)(k.n00p * x1[j] + k.n123p * x0[j] - k.D * y0[j]);
  }
  if (n > 2) {
    const float *x0 = X(0), *x1 = X(1), *x2 = X(2);
    const float *y0 = Y(0), *y1 = Y(1);
    float *y2 = Y(2);
    for (int j = 0; j < lanes; j++)
      y2[j] = (float)(k.n00p * x2[j] + k.n11p * x1[j] + k.n23p * x0[j] - k.d11p * y1[j] - k.d234p * y0[j]);
  }
  if (n > 3) {
    const float *x0 = X(0), *x1 = X(1), *x2 = X(2), *x3 = X(3);
    const float *y0 = Y(0), *y1 = Y(1), *y2 = Y(2);
    float *y3 = Y(3);
    for (int j = 0; j < lanes; j++)
      y3[j] = (float)(k.n00p * x3[j] + k.n11p * x2[j] + k.n22p * x1[j] + k.n33p * x0[j] - k.d11p * y2[j] -
                      k.d22p * y1[j] - k.d34p * y0[j]);
  }
  if (n > 4) {
    const float *x1 = X(3), *x2 = X(2), *x3 = X(1);
    const float *y1 = Y(3), *y2 = Y(2), *y3 = Y(1), *y4 = Y(0);
    for (int j = 0; j < lanes; j++) {
      in1[j] = x1[j];
      in2[j] = x2[j];
      in3[j] = x3[j];
      out1[j] = y1[j];
      out2[j] = y2[j];
      out3[j] = y3[j];
      out4[j] = y4[j];
    }
  }
  for (int i = 4; i < n; i++) {
    causalStep(X(i), Y(i), in1, in2, in3, in4, out1, out2, out3, out4, lanes, k);
    rotate(in1, in2, in3, in4);
    rotate(out1, out2, out3, out4);
  }
  // Anti-causal part from the end; out1..out4 hold y-[i+1..i+4] and in1..in4
  // the inputs x[i+1..i+4] (slot 1 newest).
  auto finish = [&](int i) {
    float *yi = Y(i);
    const double *m = out4;
    for (int j = 0; j < lanes; j++) yi[j] = (float)(k.scale * (m[j] + (double)yi[j]));
    rotate(out1, out2, out3, out4);
  };
  const int e = n - 1;
  const float *L = X(e);
  {
    double *m = out4;
    for (int j = 0; j < lanes; j++) m[j] = (float)((double)L[j] * k.S / (1.0 + k.E));
    finish(e);
  }
  if (e >= 1) {
    double *m = out4;
    const double *p1 = out1;
    for (int j = 0; j < lanes; j++) m[j] = (float)(k.S * L[j] - k.E * p1[j]);
    finish(e - 1);
  }
  if (e >= 2) {
    double *m = out4;
    const float *xa = X(e - 1);
    const double *p1 = out1, *p2 = out2;
    for (int j = 0; j < lanes; j++)
      m[j] = (float)(k.n11m * xa[j] + k.n234m * L[j] - k.d11m * p1[j] - k.d234m * p2[j]);
    finish(e - 2);
  }
  if (e >= 3) {
    double *m = out4;
    const float *xa = X(e - 2), *xb = X(e - 1);
    const double *p1 = out1, *p2 = out2, *p3 = out3;
    for (int j = 0; j < lanes; j++)
      m[j] = (float)(k.n11m * xa[j] + k.n22m * xb[j] + k.n34m * L[j] - k.d11m * p1[j] - k.d22m * p2[j] -
                     k.d34m * p3[j]);
    finish(e - 3);
  }
  if (e >= 4) {
    // Inputs x[n-4..n-1] before the first full step (i = n - 5).
    const float *xa = X(e - 3), *xb = X(e - 2), *xc = X(e - 1);
    for (int j = 0; j < lanes; j++) {
      in1[j] = xa[j];
      in2[j] = xb[j];
      in3[j] = xc[j];
      in4[j] = L[j];
    }
  }
  for (int i = n - 5; i >= 0; i--) {
    // x[i] is the newest input of the next step (unused after i = 0).
    antiCausalStep(Y(i), X(i), in1, in2, in3, in4, out1, out2, out3, out4, lanes, k);
    rotate(in1, in2, in3, in4);
    rotate(out1, out2, out3, out4);
  }
}

}  // namespace recursive_lanes

// The AVX2 builds of filterLanes: any lane count, and sixteen lanes fixed.
// Call only when vectorPathsEnabled().
__attribute__((target("avx2"))) void filterLanesAvx2(const float *x, long xs, float *y, long ys,
                                                     int n, int lanes,
                                                     const recursive_lanes::Coefficients &k,
                                                     double *ring);
__attribute__((target("avx2"))) void filterSixteenLanesAvx2(const float *x, long xs, float *y,
                                                            long ys, int n,
                                                            const recursive_lanes::Coefficients &k,
                                                            double *ring);

// A block of sixteen rows (row stride `stride`, `columns` floats each) to and
// from the lane layout of the line filter: lanes[i * 16 + r] = rows[r * stride + i].
__attribute__((target("avx2"))) void rowsToLanesAvx2(const float *rows, long stride, int columns,
                                                     float *lanes);
__attribute__((target("avx2"))) void lanesToRowsAvx2(const float *lanes, int columns, float *rows,
                                                     long stride);

#endif
