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
// weight 0 and sum 1, which never leaves the quick test of a whole step.
const int kSteerableLanes = 16;

// True when the vector loop below may run: the processor has AVX2 and FMA,
// the vector paths are allowed (vectorPathsEnabled), and both the SSE and
// the x87 units round to nearest with neither flushing subnormals (SSE) nor
// a reduced significand (x87), the state the proof of the loop assumes.
bool steerableSumsVectorReady();

// Advances the sixteen float sums over `count` pixels in order: for each
// pixel i and lane u, sums[u] = extendedStep(sums[u], values[i],
// weights[i * 16 + u]), bit for bit.
//
// Each step is computed as y = fma(value, weight, sum) in double and
// rounded to float. With z the exact s + v k, |y - z| <= 2^-53 2^e (2^e the
// power of two of y's binade, a round-to-nearest of z) and the extended
// path's t = round64(s + round64(v k)) has |t - z| <= 2^-64 (|v k| (1 +
// 2^-64) + |z|) < 2^-62 2^e + 2^-63.9 |s| (|v k| <= |z| + |s|, |z| <
// 2.0001 2^e), so |t - y| < 2^-52 2^e + 2^-63 |s|. Both round to the same
// float when no float midpoint (halfway between neighbouring floats) lies
// within that distance of y. With f = the float nearest y and r = y - f
// (exact), the nearest midpoint is at least 2^(e-24) - |r| away, so a step
// is taken as it stands when
//   |r| + 2^-51 2^e + 2^-62 |s| - 2^-24 2^e < 0,   2^-125 <= 2^e <= 2^126
// as computed in double by two fused multiply-adds: each error term is
// twice its bound, which covers both roundings (a rounding keeps the sign,
// and moves a result at most 2^-53 of itself), and the range keeps y, t and
// f among normal floats below 2^127, where f is y's 24 leading bits rounded
// (a tie, r = 2^(e-24), fails the test). A step is also taken when y and s
// are both zero: the extended step then gives the same signed zero (an
// exact zero sum, or a product too small for either format, whose sign both
// keep). Any other lane -- near a midpoint, not finite, large, subnormal or
// tiny -- is redone with extendedStep from its previous sum. Returns the
// number of lane steps redone so.
__attribute__((target("avx2,fma"))) long steerableSumsAvx2(const float *values,
                                                           const double *weights, int count,
                                                           float *sums);

#endif
