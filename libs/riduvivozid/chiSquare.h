#ifndef LIBS_RIDUVIVOZID_CHISQUARE_H
#define LIBS_RIDUVIVOZID_CHISQUARE_H

// Tests comparing two histograms: the two-sample chi-square statistic for
// unequal totals (chstwo), the chi-square homogeneity test (chshom) and the
// Cressie-Read power-divergence test (powerdiv), with degrees of freedom and
// significance probability from the incomplete gamma function.
//
// A bin that is 0 in both histograms is skipped and lowers the degrees of
// freedom (nbins - knstrn at the start) by one. Invalid gamma arguments, a
// forbidden lambda or a series that does not converge print their message on
// standard error and end the process with status 1.

#include <vector>

void chstwo(const double *bins1, const double *bins2, int nbins, int knstrn, double total1,
            double total2, double *df, double *chsq, double *prob);
void chstwo_measure(const double *bins1, const double *bins2, int nbins, int knstrn,
                    double total1, double total2, double *df, double *chsq);
void chshom(const double *bins1, const double *bins2, int nbins, int knstrn, double total1,
            double total2, double *df, double *chsq, double *prob);
// lambda 1 is Pearson's chi-square, 2/3 the Cressie-Read choice; 0 and -1
// are not allowed.
void powerdiv(const double *bins1, const double *bins2, int nbins, int knstrn, double lambda,
              double total1, double total2, double *df, double *stat, double *prob);

// Vector forms: the bin count is the size of bins1. Bins missing from a
// shorter bins2 count as 0.
void chstwo(std::vector<float> bins1, std::vector<float> bins2, int knstrn, double total1,
            double total2, double *df, double *chsq, double *prob);
void chstwo_measure(std::vector<float> bins1, std::vector<float> bins2, int knstrn,
                    double total1, double total2, double *df, double *chsq);
void chshom(std::vector<float> bins1, std::vector<float> bins2, int knstrn, double total1,
            double total2, double *df, double *chsq, double *prob);

// Q(a, x), the upper regularised incomplete gamma function (a > 0, x >= 0).
double gammq(double a, double x);
// P(a, x) by its series into gamser, ln Gamma(a) into gln.
void gser(double *gamser, double a, double x, double *gln);
// Q(a, x) by its continued fraction into gammcf, ln Gamma(a) into gln.
void gcf(double *gammcf, double a, double x, double *gln);
// ln Gamma(x) for x > 0 (Lanczos series).
double gammln(double x);
// Prints the error lines on standard error and returns.
void nrerror(const char *message);

#endif
