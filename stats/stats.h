#ifndef STATS_STATS_H
#define STATS_STATS_H

// Distances between descriptors, summary statistics of float lists and the
// chi-square density with its cumulative probability and threshold.
// Descriptors are plain 0-based float arrays with their length passed apart.

#include <vector>

class Matrix;

// ---- descriptor distances ---------------------------------------------------------
float distEuc(float *a, float *b, int n);  // squared Euclidean distance
// Circular-shift pair distances: elements 2k are magnitudes, 2k+1 angles in
// radians in [0, 2 pi).
float distCSift(float *a, float *b, int n);
float distCSift1(float *a, float *b, int n);
float distHistogram(float *a, float *b, int n);  // sum of truncated |a - b|
float distChi(float *a, float *b, int n);
// (x - mu)^T icov (x - mu), d = columns of icov.
float distMahalanobis(float *x, float *mu, Matrix *icov);
// Multivariate normal density with covariance cov; 0 when det(cov) <= 0.
float densityMahalanobis(float *x, float *mu, Matrix *cov);

// ---- statistics of a list of floats -----------------------------------------------
float mean(std::vector<float> &v);
float max(std::vector<float> &v);  // 0 for an empty vector
float min(std::vector<float> &v);  // 0 for an empty vector
float variance(std::vector<float> &v, float m);  // sample variance around m
float stdev(std::vector<float> &v, float m);
void sort(std::vector<float> &v);  // ascending
// The median (mean of the two middle values for an even count, 0 for an
// empty vector); v is replaced by its smaller half (ceil(N/2) smallest
// values) in ascending order when it has at least two elements.
float median(std::vector<float> &v);
// p-quantile of an already sorted v by linear interpolation (indices clamped).
float median2(std::vector<float> &v, float p);
// Percentages of all elements per bin of width (hi - lo) / nbins, for a
// sorted v, up to the bin of the last element below hi.
std::vector<float> hist(std::vector<float> &v, float lo, float hi, int nbins);
float round(float x, int k);  // x rounded to k decimals

// ---- chi-square ---------------------------------------------------------------------
float gamma(float x);            // integer and half-integer arguments
float chi2(float x, float k);    // density with k degrees of freedom
float probChi2(float x, float k);   // P(X <= x) on a 0.1 grid
float thresChi2(float p, float k);  // p-quantile on the same grid

#endif
