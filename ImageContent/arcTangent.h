#ifndef IMAGECONTENT_ARCTANGENT_H
#define IMAGECONTENT_ARCTANGENT_H

// Arc tangents of many gradient pairs at once: out[i] = std::atan2(y[i], x[i])
// for i < n, bit for bit. With the vector paths enabled (vectorPaths.h) the
// ordinary pairs are done eight at a time by the same float operations as the
// C library's single-precision atan2; zeros, infinities, NaNs and extreme
// ratios go to std::atan2 itself. out may be y or x.
void arcTangents(const float *y, const float *x, float *out, int n);

// Gradient magnitudes: out[i] = std::sqrt(x[i] * x[i] + y[i] * y[i]) for
// i < n, bit for bit (eight at a time with the vector paths). out may be y
// or x.
void gradientMagnitudes(const float *x, const float *y, float *out, int n);

#endif
