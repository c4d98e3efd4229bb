// Eight single-precision atan2 values at a time with the float operations of
// the C library's atan2f (the classic argument reduction of |y / x| to five
// intervals, an eleven-term odd polynomial and head/tail constants), so that
// each lane gives the library's result bit for bit. Only ordinary pairs are
// done here; arcTangents leaves the others to std::atan2.

#include "ImageContent/arcTangent_avx2.h"

#include <cmath>

#include <immintrin.h>

namespace {

// atan(0.5), atan(1), atan(1.5) and atan(inf) as a float head and a tail.
alignas(32) const float kAtanHead[8] = {4.6364760399e-01f, 7.8539812565e-01f, 9.8279368877e-01f,
                                        1.5707962513e+00f, 0.0f, 0.0f, 0.0f, 0.0f};
alignas(32) const float kAtanTail[8] = {5.0121582440e-09f, 3.7748947079e-08f, 3.4473217170e-08f,
                                        7.5497894159e-08f, 0.0f, 0.0f, 0.0f, 0.0f};
// Coefficients of atan(r) = r - r (c0 z + c1 z^2 + ... + c10 z^11), z = r^2.
const float kAtanPoly[11] = {3.3333334327e-01f,  -2.0000000298e-01f, 1.4285714924e-01f,
                             -1.1111110449e-01f, 9.0908870101e-02f,  -7.6918758452e-02f,
                             6.6610731184e-02f,  -5.8335702866e-02f, 4.9768779427e-02f,
                             -3.6531571299e-02f, 1.6285819933e-02f};
const float kPi = 3.1415927410e+00f;
const float kPiTail = -8.7422776573e-08f;

__attribute__((target("avx2"))) inline __m256i bitsOf(__m256 v) { return _mm256_castps_si256(v); }
__attribute__((target("avx2"))) inline __m256 floatsOf(__m256i v) { return _mm256_castsi256_ps(v); }
__attribute__((target("avx2"))) inline __m256 constant(float v) { return _mm256_set1_ps(v); }
__attribute__((target("avx2"))) inline __m256i above(__m256i v, int limit) {
  return _mm256_cmpgt_epi32(v, _mm256_set1_epi32(limit));
}
__attribute__((target("avx2"))) inline __m256i below(__m256i v, int limit) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(limit), v);
}

// atan(t) for t = |y / x| in [2^-29, 2^25), the library's steps: the
// interval picks the reduction (none below 7/16; then around 0.5, 1, 1.5 and
// infinity), the polynomial is evaluated on the reduced value r and the
// reduction's angle added back as head and tail.
__attribute__((target("avx2"))) inline __m256 atanOrdinary(__m256 t) {
  const __m256i bits = bitsOf(t);
  const __m256 reduced = floatsOf(above(bits, 0x3edfffff));  // t >= 7/16
  const __m256i past1 = above(bits, 0x3f2fffff);             // t >= 11/16
  const __m256i past2 = above(bits, 0x3f97ffff);             // t >= 19/16
  const __m256i past3 = above(bits, 0x401bffff);             // t >= 39/16
  const __m256 one = constant(1.0f);
  // r = (2t - 1) / (2 + t), (t - 1) / (t + 1), (t - 1.5) / (1 + 1.5 t), -1 / t
  // by interval, or t / 1 = t below 7/16.
  __m256 num = _mm256_sub_ps(_mm256_mul_ps(constant(2.0f), t), one);
  __m256 den = _mm256_add_ps(constant(2.0f), t);
  num = _mm256_blendv_ps(num, _mm256_sub_ps(t, one), floatsOf(past1));
  den = _mm256_blendv_ps(den, _mm256_add_ps(t, one), floatsOf(past1));
  num = _mm256_blendv_ps(num, _mm256_sub_ps(t, constant(1.5f)), floatsOf(past2));
  den = _mm256_blendv_ps(den, _mm256_add_ps(one, _mm256_mul_ps(constant(1.5f), t)),
                         floatsOf(past2));
  num = _mm256_blendv_ps(num, constant(-1.0f), floatsOf(past3));
  den = _mm256_blendv_ps(den, t, floatsOf(past3));
  num = _mm256_blendv_ps(t, num, reduced);
  den = _mm256_blendv_ps(one, den, reduced);
  const __m256 r = _mm256_div_ps(num, den);

  const __m256 z = _mm256_mul_ps(r, r), w = _mm256_mul_ps(z, z);
  // Horner in w for the even and the odd coefficients separately.
  __m256 odd = constant(kAtanPoly[10]);
  for (int k = 8; k >= 0; k -= 2) odd = _mm256_add_ps(constant(kAtanPoly[k]), _mm256_mul_ps(w, odd));
  __m256 even = constant(kAtanPoly[9]);
  for (int k = 7; k >= 1; k -= 2)
    even = _mm256_add_ps(constant(kAtanPoly[k]), _mm256_mul_ps(w, even));
  const __m256 s = _mm256_add_ps(_mm256_mul_ps(z, odd), _mm256_mul_ps(w, even));
  const __m256 rs = _mm256_mul_ps(r, s);

  // Interval index 0..3 of the reduced lanes selects head and tail.
  const __m256i index =
      _mm256_sub_epi32(_mm256_sub_epi32(_mm256_setzero_si256(), past1), _mm256_add_epi32(past2, past3));
  const __m256 head = _mm256_permutevar8x32_ps(_mm256_load_ps(kAtanHead), index);
  const __m256 tail = _mm256_permutevar8x32_ps(_mm256_load_ps(kAtanTail), index);
  const __m256 near = _mm256_sub_ps(r, rs);
  const __m256 far = _mm256_sub_ps(head, _mm256_sub_ps(_mm256_sub_ps(rs, tail), r));
  return _mm256_blendv_ps(near, far, reduced);
}

}  // namespace

namespace {

// Eight pairs; out may be y or x.
__attribute__((target("avx2"))) inline void arcTangentsOfEight(const float *y, const float *x,
                                                               float *out) {
  const __m256i magnitudeBits = _mm256_set1_epi32(0x7fffffff);
  const __m256i signBit = _mm256_set1_epi32((int)0x80000000u);
  const __m256 vy = _mm256_loadu_ps(y), vx = _mm256_loadu_ps(x);
  const __m256i iy = _mm256_and_si256(bitsOf(vy), magnitudeBits);
  const __m256i ix = _mm256_and_si256(bitsOf(vx), magnitudeBits);
  const __m256 t = _mm256_div_ps(floatsOf(iy), floatsOf(ix));
  const __m256i it = bitsOf(t);
  const __m256i k = _mm256_srai_epi32(_mm256_sub_epi32(iy, ix), 23);
  // Ordinary: x and y finite and non-zero, x not exactly 1 (the library
  // takes atan(y) directly there), exponents at most 60 apart and
  // 2^-29 <= |y / x| < 2^25 (no shortcut of the library applies).
  __m256i ordinary = _mm256_and_si256(above(ix, 0), below(ix, 0x7f800000));
  ordinary = _mm256_and_si256(ordinary, _mm256_and_si256(above(iy, 0), below(iy, 0x7f800000)));
  ordinary = _mm256_andnot_si256(_mm256_cmpeq_epi32(bitsOf(vx), _mm256_set1_epi32(0x3f800000)),
                                 ordinary);
  ordinary = _mm256_and_si256(ordinary, _mm256_and_si256(above(k, -61), below(k, 61)));
  ordinary =
      _mm256_and_si256(ordinary, _mm256_and_si256(above(it, 0x30ffffff), below(it, 0x4c000000)));
  const int ordinaryLanes = _mm256_movemask_ps(floatsOf(ordinary));
  if (ordinaryLanes == 0) {
    for (int l = 0; l < 8; l++) out[l] = std::atan2(y[l], x[l]);
    return;
  }
  const __m256 a = atanOrdinary(t);
  // Quadrants: a, -a for y < 0; pi - (a - tail) and (a - tail) - pi for x < 0.
  const __m256 shifted = _mm256_sub_ps(a, constant(kPiTail));
  const __m256 left = _mm256_blendv_ps(_mm256_sub_ps(constant(kPi), shifted),
                                       _mm256_sub_ps(shifted, constant(kPi)), vy);
  const __m256 right =
      floatsOf(_mm256_xor_si256(bitsOf(a), _mm256_and_si256(bitsOf(vy), signBit)));
  const __m256 result = _mm256_blendv_ps(right, left, vx);
  if (ordinaryLanes == 0xff) {
    _mm256_storeu_ps(out, result);
    return;
  }
  // Keep the inputs of the other lanes before storing over them.
  alignas(32) float ys[8], xs[8];
  _mm256_store_ps(ys, vy);
  _mm256_store_ps(xs, vx);
  _mm256_storeu_ps(out, result);
  for (int l = 0; l < 8; l++)
    if (!(ordinaryLanes >> l & 1)) out[l] = std::atan2(ys[l], xs[l]);
}

}  // namespace

__attribute__((target("avx2"))) int arcTangentsAvx2(const float *y, const float *x, float *out,
                                                    int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) arcTangentsOfEight(y + i, x + i, out + i);
  if (i < n) {
    // The last few pairs padded to eight with an ordinary pair.
    float ys[8], xs[8], results[8];
    for (int l = 0; l < 8; l++) {
      ys[l] = i + l < n ? y[i + l] : 1.0f;
      xs[l] = i + l < n ? x[i + l] : 2.0f;
    }
    arcTangentsOfEight(ys, xs, results);
    for (; i < n; i++) out[i] = results[i % 8];
  }
  return n;
}

// Products, sum and square root are single IEEE operations in each lane,
// as in the scalar expression.
__attribute__((target("avx2"))) int gradientMagnitudesAvx2(const float *x, const float *y,
                                                           float *out, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 vx = _mm256_loadu_ps(x + i), vy = _mm256_loadu_ps(y + i);
    _mm256_storeu_ps(out + i, _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(vx, vx),
                                                           _mm256_mul_ps(vy, vy))));
  }
  return i;
}
