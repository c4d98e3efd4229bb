#ifndef DESCRIPTORS_STEERABLESUMS_AVX2_H
#define DESCRIPTORS_STEERABLESUMS_AVX2_H

// The steerable filters' correlations add one product a pixel to a float sum
// per kernel: the product of a float pixel value and a double kernel weight
// is formed in extended precision (64-bit significand), added to the sum in
// extended precision and the result rounded to float. extendedStep is that
// step; the scalar loop and the fallback of the vector loop both use it.
inline float extendedStep(float sum, float value, double weight) {
  return (float)((long double)sum + (long double)value * (long double)weight);
}

// Sixteen sums side by side. A lane a caller does not need is best given
// weight 0 and sum 1, which never leaves the quick test of a step.
const int kSteerableLanes = 16;

// True when the vector loop below may run: the processor has AVX2 and FMA,
// the vector paths are allowed (vectorPathsEnabled), and both the SSE and
// the x87 units round to nearest with neither flushing subnormals (SSE) nor
// a reduced significand (x87), the state the proof of the loop assumes.
bool steerableSumsVectorReady();

// Advances the sixteen float sums over `count` pixels in order: for each
// pixel i and lane u, sums[u] = extendedStep(sums[u], values[i],
// weights[i * 16 + u]), bit for bit. largestWeights[u] is at least every
// |weights[i * 16 + u]| of the call (a larger bound sends more steps the
// slow way, never a wrong one).
//
// Each step is computed as y = fma(value, weight, sum) in double and
// rounded to float on y's bit pattern (half a float's last place added to
// the magnitude, the 29 bits below it cleared: shorter than converting to
// float and back, and on every sum's chain of dependent steps). With z the
// exact s + v k, 2^e the power of two of y's binade and U = 2^(e-52) y's
// last place, |y - z| <= U / 2. The extended step t = round64(s +
// round64(v k)) has |t - z| <= 2^-64 |z| + 2^-64 (1 + 2^-64) |v k|, so
// |t - y| < U (0.5006 + 2^-12 (1 + 2^-60) |v k| / 2^e). Both round to the
// same float when no float midpoint lies within that distance of y. The
// midpoints near y are where the low 29 bits of y's significand read 2^28
// (the one below 2^e lies 2^27 U away), so y is clear when those bits lie
// at least D = 2^15 units from 2^28 and 2^15 exceeds the bound, that is
// when |v k| < 2^26 2^e. With P = |v| k_max and E = ilogb(P), a result
// whose binade reaches 2^(E - 25) qualifies: 2^(E + 1) > P. The test reads
// the bits of y plus 2^28 + D: a bit of 16..28 set (the low 29 bits not
// within [2^28 - D, 2^28 + D) of y's) and an exponent of at least E - 24
// (which may be y's binade plus one, when adding carried into it) and at
// least -125, which keeps y, t and the float among normal floats. The
// float is then those bits with the 29 low ones cleared (the carry of D
// into bit 29 happens only inside the window). A call takes this way only
// when its first sums, its values and count times the largest product are
// at most 2^100 and count at most 2^20, so that no sum of it reaches
// 2^102; otherwise every step is the extended one. A pixel where any of
// the sixteen lanes fails the test is redone lane by lane: the lanes
// failing it take extendedStep from their previous sums (about one lane in
// 8000 on patch-like data, and every step from a zero sum with a zero
// product). Returns the number of lane steps taken the extended way.
__attribute__((target("avx2,fma"))) long steerableSumsAvx2(const float *values,
                                                           const double *weights,
                                                           const double *largestWeights,
                                                           int count, float *sums);

#endif
