/*
 * Computes chi-square style statistics that compare two sets of binned counts, along with their
 * tail probabilities. Each statistic routine sums a per-bin term through sumOverUsedBins, which
 * skips bins that are empty in both sets and lowers the degrees of freedom for each one skipped.
 * The vector overloads copy the float bins into double arrays through BinPair and forward to the
 * pointer forms. Probabilities come from gammq(df / 2, stat / 2), which picks gser or gcf
 * depending on x; both rely on gammln. Failures in the gamma routines print through nrerror and
 * end the process with exit status 1.
 */
#include "chiSquare.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const int ITMAX = 100;      // iterations of the series and the continued fraction
const double EPS = 3.0e-7;  // relative accuracy
const double FPMIN = 1.0e-30; // near the smallest double, keeps the fraction finite

// Ends the process after nrerror prints the message, so a failed gamma routine never returns to
// its caller.
[[noreturn]] void fail(const char *message) {
  nrerror(message);
  std::exit(1);
}

// Bins past the end of a shorter vector read as 0.
double binAt(const std::vector<float> &bins, size_t j) {
  return j < bins.size() ? bins[j] : 0.0;
}

// The sum of term(b1, b2) over the bins where either count is not 0; the
// degrees of freedom start at nbins - knstrn and lose one per bin that is
// empty in both.
template <class Term>
void sumOverUsedBins(const double *bins1, const double *bins2, int nbins, int knstrn, double *df,
                     double *sum, Term term) {
  *df = nbins - knstrn;
  *sum = 0.0;
  // Example: nbins 5, knstrn 1 and two bins that are 0 in both sets give df 5 - 1 - 2 = 2.
  // Skipping those bins also keeps every denominator b1 + b2 above 0 for non-negative counts.
  for (int j = 0; j < nbins; ++j) {
    const double b1 = bins1[j], b2 = bins2[j];
    if (b1 == 0.0 && b2 == 0.0) {
      --*df;
      continue;
    }
    *sum += term(b1, b2);
  }
}

// The chstwo statistic shared by chstwo and chstwo_measure.
void chstwoStatistic(const double *bins1, const double *bins2, int nbins, int knstrn,
                     double total1, double total2, double *df, double *chsq) {
  // The square-root ratios weight each count by the other set's total, so unequal totals are
  // compared on one scale. With total1 == total2 both ratios are 1, and a bin with counts 3 and 1
  // adds (3 - 1)^2 / 4 = 1.
  const double ratio12 = std::sqrt(total2 / total1);
  const double ratio21 = std::sqrt(total1 / total2);
  sumOverUsedBins(bins1, bins2, nbins, knstrn, df, chsq, [&](double b1, double b2) {
    const double t = ratio12 * b1 - ratio21 * b2;
    return t * t / (b1 + b2);
  });
}

// The vector forms copy their bins into arrays of nbins = size of bins1.
struct BinPair {
  // The second vector is cut or padded with zeros to the first one's length, so the first vector
  // alone sets nbins.
  BinPair(const std::vector<float> &a, const std::vector<float> &b)
      : first(a.begin(), a.end()), second(a.size()) {
    for (size_t j = 0; j < a.size(); ++j)
      second[j] = binAt(b, j);
  }
  int count() const { return static_cast<int>(first.size()); }
  std::vector<double> first, second;
};

} // namespace

void chstwo(const double *bins1, const double *bins2, int nbins, int knstrn, double total1,
            double total2, double *df, double *chsq, double *prob) {
  chstwoStatistic(bins1, bins2, nbins, knstrn, total1, total2, df, chsq);
  *prob = gammq(0.5 * *df, 0.5 * *chsq);
}

void chstwo_measure(const double *bins1, const double *bins2, int nbins, int knstrn,
                    double total1, double total2, double *df, double *chsq) {
  chstwoStatistic(bins1, bins2, nbins, knstrn, total1, total2, df, chsq);
}

void chshom(const double *bins1, const double *bins2, int nbins, int knstrn, double total1,
            double total2, double *df, double *chsq, double *prob) {
  sumOverUsedBins(bins1, bins2, nbins, knstrn, df, chsq, [&](double b1, double b2) {
    // p is the pooled share of the bin; e1 and e2 are the counts each set would hold under that
    // share.
    const double p = (b1 + b2) / (total1 + total2);
    const double e1 = total1 * p, e2 = total2 * p;
    return (b1 - e1) * (b1 - e1) / e1 + (b2 - e2) * (b2 - e2) / e2;
  });
  *prob = gammq(0.5 * *df, 0.5 * *chsq);
}

void powerdiv(const double *bins1, const double *bins2, int nbins, int knstrn, double lambda,
              double total1, double total2, double *df, double *stat, double *prob) {
  // Both values are rejected because the final factor 2 / (lambda + lambda^2) has a zero
  // denominator at each of them.
  if (lambda == 0.0 || lambda == -1.0) {
    *stat = 0.0;
    std::fprintf(stderr, "ERROR: lambda=%g not allowed!\n", lambda);
    std::exit(1);
  }
  sumOverUsedBins(bins1, bins2, nbins, knstrn, df, stat, [&](double b1, double b2) {
    const double p = (b1 + b2) / (total1 + total2);
    return (std::pow(b1 / (total1 * p), lambda) - 1.0) * b1 +
           (std::pow(b2 / (total2 * p), lambda) - 1.0) * b2;
  });
  *stat *= 2.0 / (lambda + lambda * lambda);
  *prob = gammq(0.5 * *df, 0.5 * *stat);
}

void chstwo(std::vector<float> bins1, std::vector<float> bins2, int knstrn, double total1,
            double total2, double *df, double *chsq, double *prob) {
  const BinPair b(bins1, bins2);
  chstwo(b.first.data(), b.second.data(), b.count(), knstrn, total1, total2, df, chsq, prob);
}

void chstwo_measure(std::vector<float> bins1, std::vector<float> bins2, int knstrn,
                    double total1, double total2, double *df, double *chsq) {
  const BinPair b(bins1, bins2);
  chstwo_measure(b.first.data(), b.second.data(), b.count(), knstrn, total1, total2, df, chsq);
}

void chshom(std::vector<float> bins1, std::vector<float> bins2, int knstrn, double total1,
            double total2, double *df, double *chsq, double *prob) {
  const BinPair b(bins1, bins2);
  chshom(b.first.data(), b.second.data(), b.count(), knstrn, total1, total2, df, chsq, prob);
}

double gammq(double a, double x) {
  if (x < 0.0 || a <= 0.0)
    fail("Invalid arguments in routine gammq");
  double g, gln;
  // Below a + 1 the series of gser is used and its result is subtracted from 1; otherwise gcf
  // gives the returned value directly. Example: a = 2, x = 1 takes the series.
  if (x < a + 1.0) {
    gser(&g, a, x, &gln);
    return 1.0 - g;
  }
  gcf(&g, a, x, &gln);
  return g;
}

void gser(double *gamser, double a, double x, double *gln) {
  *gln = gammln(a);
  if (x <= 0.0) {
    if (x < 0.0)
      fail("x less than 0 in routine gser");
    *gamser = 0.0;
    return;
  }
  double ap = a;
  double del = 1.0 / a;
  double sum = del;
  // Each term is the previous one times x / (a + n). The loop stops once a term falls below EPS
  // times the running sum, and running through ITMAX terms without that ends the process.
  for (int n = 1; n <= ITMAX; ++n) {
    ap += 1.0;
    del *= x / ap;
    sum += del;
    if (std::fabs(del) < std::fabs(sum) * EPS) {
      *gamser = sum * std::exp(-x + a * std::log(x) - *gln);
      return;
    }
  }
  fail("a too large, ITMAX too small in routine gser");
}

void gcf(double *gammcf, double a, double x, double *gln) {
  *gln = gammln(a);
  double b = x + 1.0 - a;
  // c starts at 1 / FPMIN, and d and c are raised to FPMIN whenever they come near zero, so the
  // updates below never divide by zero.
  double c = 1.0 / FPMIN;
  double d = 1.0 / b;
  double h = d;
  int i = 1;
  for (; i <= ITMAX; ++i) {
    const double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < FPMIN)
      d = FPMIN;
    c = b + an / c;
    if (std::fabs(c) < FPMIN)
      c = FPMIN;
    d = 1.0 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1.0) < EPS)
      break;
  }
  // i passes ITMAX only when the loop ran out without the break, that is, when no step's factor
  // came within EPS of 1.
  if (i > ITMAX)
    fail("a too large, ITMAX too small in gcf");
  *gammcf = std::exp(-x + a * std::log(x) - *gln) * h;
}

// Returns the log value that gser and gcf subtract in their exponent. Through gammq the argument a
// is always above 0, since gammq rejects a <= 0 first.
double gammln(double x) {
  static const double cof[6] = {76.18009172947146,     -86.50532032941677,
                                24.01409824083091,     -1.231739572450155,
                                0.1208650973866179e-2, -0.5395239384953e-5};
  double y = x;
  double tmp = x + 5.5;
  tmp -= (x + 0.5) * std::log(tmp);
  double ser = 1.000000000190015;
  for (int j = 0; j < 6; ++j)
    ser += cof[j] / ++y;
  return std::log(2.5066282746310005 * ser / x) - tmp;
}

void nrerror(const char *message) {
  std::fprintf(stderr, "Numerical Recipes run-time error...\n  %s\n", message);
}
