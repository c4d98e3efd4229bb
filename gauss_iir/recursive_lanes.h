#ifndef GAUSS_IIR_RECURSIVE_LANES_H
#define GAUSS_IIR_RECURSIVE_LANES_H

// The line filter of the recursive Gaussian passes, shared by its scalar
// build (recursive_gauss.cpp) and its AVX2 build (recursive_gauss_avx2.cpp).
// Internal to gauss_iir.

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

// Filters `lanes` independent lines of n samples at once: sample i of line j
// is x[i * xs + j] and its result goes to y[i * ys + j]. Walking all lines
// sample by sample keeps memory access sequential and lets the lines share
// vector instructions, while each line's arithmetic stays exactly that of the
// recursions: causal outputs y+ are stored as floats in y, anti-causal outputs
// y- as floats in a ring of the last four (ring: 4 * lanes floats), and each
// y- is added to y+ as soon as it is known. Samples before a line count as its
// first sample and after it as its last, so any n >= 1 works. x and y must
// not overlap. The AVX2 build (recursive_gauss_avx2.cpp) inlines the same
// code and does the same arithmetic four lanes wide (no fused multiply-add),
// so results do not depend on which build runs.
template <int FixedLanes>
inline __attribute__((always_inline)) void filterLanes(
    const float *__restrict x, long xs, float *__restrict y, long ys, int n, int runtimeLanes,
    const Coefficients &k, float *__restrict ring) {
  const int lanes = FixedLanes > 0 ? FixedLanes : runtimeLanes;
  auto X = [&](int i) { return x + (long)i * xs; };
  auto Y = [&](int i) { return y + (long)i * ys; };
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
  for (int i = 4; i < n; i++) {
    const float *xi = X(i), *x1 = X(i - 1), *x2 = X(i - 2), *x3 = X(i - 3);
    const float *y1 = Y(i - 1), *y2 = Y(i - 2), *y3 = Y(i - 3), *y4 = Y(i - 4);
    float *yi = Y(i);
    for (int j = 0; j < lanes; j++)
      yi[j] = (float)(k.n00p * xi[j] + k.n11p * x1[j] + k.n22p * x2[j] + k.n33p * x3[j] - k.d11p * y1[j] -
                      k.d22p * y2[j] - k.d33p * y3[j] - k.d44p * y4[j]);
  }
  // Anti-causal part from the end; m1..m4 hold y-[i+1..i+4] (m1 newest).
  float *m1 = ring, *m2 = ring + lanes, *m3 = ring + 2 * lanes, *m4 = ring + 3 * lanes;
  auto finish = [&](int i, float *__restrict m) {
    float *yi = Y(i);
    for (int j = 0; j < lanes; j++) yi[j] = (float)(k.scale * ((double)m[j] + (double)yi[j]));
    float *oldest = m4;
    m4 = m3;
    m3 = m2;
    m2 = m1;
    m1 = oldest;
  };
  const int e = n - 1;
  const float *L = X(e);
  {
    float *m = m4;
    for (int j = 0; j < lanes; j++) m[j] = (float)((double)L[j] * k.S / (1.0 + k.E));
    finish(e, m);
  }
  if (e >= 1) {
    float *m = m4;
    const float *p1 = m1;
    for (int j = 0; j < lanes; j++) m[j] = (float)(k.S * L[j] - k.E * p1[j]);
    finish(e - 1, m);
  }
  if (e >= 2) {
    float *m = m4;
    const float *xa = X(e - 1);
    const float *p1 = m1, *p2 = m2;
    for (int j = 0; j < lanes; j++)
      m[j] = (float)(k.n11m * xa[j] + k.n234m * L[j] - k.d11m * p1[j] - k.d234m * p2[j]);
    finish(e - 2, m);
  }
  if (e >= 3) {
    float *m = m4;
    const float *xa = X(e - 2), *xb = X(e - 1);
    const float *p1 = m1, *p2 = m2, *p3 = m3;
    for (int j = 0; j < lanes; j++)
      m[j] = (float)(k.n11m * xa[j] + k.n22m * xb[j] + k.n34m * L[j] - k.d11m * p1[j] - k.d22m * p2[j] -
                     k.d34m * p3[j]);
    finish(e - 3, m);
  }
  for (int i = n - 5; i >= 0; i--) {
    float *m = m4;  // y-[i+4] is read before its slot takes y-[i]
    const float *xa = X(i + 1), *xb = X(i + 2), *xc = X(i + 3), *xd = X(i + 4);
    const float *p1 = m1, *p2 = m2, *p3 = m3;
    for (int j = 0; j < lanes; j++)
      m[j] = (float)(k.n11m * xa[j] + k.n22m * xb[j] + k.n33m * xc[j] + k.n44m * xd[j] - k.d11m * p1[j] -
                     k.d22m * p2[j] - k.d33m * p3[j] - k.d44m * m[j]);
    finish(i, m);
  }
}

}  // namespace recursive_lanes

// The AVX2 builds of filterLanes: any lane count, and sixteen lanes fixed.
// Call only when vectorPathsEnabled().
__attribute__((target("avx2"))) void filterLanesAvx2(const float *x, long xs, float *y, long ys,
                                                     int n, int lanes,
                                                     const recursive_lanes::Coefficients &k,
                                                     float *ring);
__attribute__((target("avx2"))) void filterSixteenLanesAvx2(const float *x, long xs, float *y,
                                                            long ys, int n,
                                                            const recursive_lanes::Coefficients &k,
                                                            float *ring);

#endif
