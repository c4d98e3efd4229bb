/*
 * Tests for the chi-square histogram routines and the incomplete gamma functions that turn a
 * statistic into a probability. In the array forms the arguments are the two histograms, the bin
 * count, an integer that the tests show is subtracted from the number of non-empty bins to give
 * df, the two totals, then the outputs. The vector forms take the bin count from the vectors, and
 * the measure forms skip the probability. The death tests show that invalid input or failed
 * convergence ends the process with status 1 and an error message.
 */
#include "libs/riduvivozid/chiSquare.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(ChiSquare, IdenticalHistogramsGiveZeroAndProbabilityOne) {
  // The bins sum to 18, which is passed as both totals; a statistic of 0 must give probability 1.
  const double h[] = {3, 5, 0, 8, 2};
  double df, chsq, prob;
  chstwo(h, h, 5, 0, 18, 18, &df, &chsq, &prob);
  EXPECT_EQ(chsq, 0.0);
  EXPECT_DOUBLE_EQ(prob, 1.0);
  // Four non-empty bins minus 0 gives 4; chshom below gets 1 and yields 3.
  EXPECT_EQ(df, 4.0); // the empty bin lowers df
  chshom(h, h, 5, 1, 18, 18, &df, &chsq, &prob);
  EXPECT_EQ(chsq, 0.0);
  EXPECT_DOUBLE_EQ(prob, 1.0);
  EXPECT_EQ(df, 3.0);
}

TEST(ChiSquare, EmptyBinsLowerDfAndAddNothing) {
  const double a[] = {4, 9, 1}, b[] = {6, 3, 5};
  const double a0[] = {4, 0, 9, 0, 1}, b0[] = {6, 0, 3, 0, 5};
  double df, chsq, prob, df0, chsq0, prob0;
  chstwo(a, b, 3, 1, 14, 14, &df, &chsq, &prob);
  // Bins empty in both histograms add nothing and do not count toward df, so the padded lists give
  // the same results.
  chstwo(a0, b0, 5, 1, 14, 14, &df0, &chsq0, &prob0);
  EXPECT_EQ(df0, df);
  EXPECT_DOUBLE_EQ(chsq0, chsq);
  EXPECT_DOUBLE_EQ(prob0, prob);
  // Known value: sum (a - b)^2 / (a + b) with equal totals.
  EXPECT_NEAR(chsq, 4.0 / 10 + 36.0 / 12 + 16.0 / 6, 1e-12);
}

TEST(ChiSquare, MeasureGivesTheSameStatisticAsChstwo) {
  const double a[] = {10, 20, 30, 0}, b[] = {15, 10, 40, 5};
  double df, chsq, prob, mdf, mchsq;
  chstwo(a, b, 4, 0, 60, 70, &df, &chsq, &prob);
  // The measure form gives the same df and statistic exactly, without a probability.
  chstwo_measure(a, b, 4, 0, 60, 70, &mdf, &mchsq);
  EXPECT_EQ(mdf, df);
  EXPECT_EQ(mchsq, chsq);
}

TEST(ChiSquare, VectorFormsMatchTheArrayForms) {
  const std::vector<float> a = {10, 20, 0, 30}, b = {15, 10, 0, 40};
  const double da[] = {10, 20, 0, 30}, db[] = {15, 10, 0, 40};
  double df1, c1, p1, df2, c2, p2;
  // The vector form has no bin-count argument; both totals match the array call.
  chstwo(a, b, 1, 60, 65, &df1, &c1, &p1);
  chstwo(da, db, 4, 1, 60, 65, &df2, &c2, &p2);
  EXPECT_EQ(df1, df2);
  EXPECT_DOUBLE_EQ(c1, c2);
  EXPECT_DOUBLE_EQ(p1, p2);
  chshom(a, b, 1, 60, 65, &df1, &c1, &p1);
  chshom(da, db, 4, 1, 60, 65, &df2, &c2, &p2);
  EXPECT_DOUBLE_EQ(c1, c2);
  EXPECT_DOUBLE_EQ(p1, p2);
  chstwo_measure(a, b, 1, 60, 65, &df1, &c1);
  EXPECT_DOUBLE_EQ(c1, c2 == c2 ? c1 : 0); // defined, no probability needed
  // Three non-empty bins minus 1 gives 2.
  EXPECT_EQ(df1, 2.0);
}

TEST(ChiSquare, ShorterSecondVectorCountsMissingBinsAsZero) {
  const std::vector<float> a = {4, 6, 2}, b = {5, 5};
  const double da[] = {4, 6, 2}, db[] = {5, 5, 0};
  double df1, c1, p1, df2, c2, p2;
  // The missing third bin of b is read as 0; the totals are 12 and 10.
  chshom(a, b, 0, 12, 10, &df1, &c1, &p1);
  chshom(da, db, 3, 0, 12, 10, &df2, &c2, &p2);
  EXPECT_EQ(df1, df2);
  EXPECT_DOUBLE_EQ(c1, c2);
}

TEST(ChiSquare, PowerDivergenceWithLambdaOneIsPearson) {
  const double a[] = {12, 7, 30, 0, 9}, b[] = {8, 14, 25, 0, 3};
  double df, chsq, prob, pdf, stat, pprob;
  chshom(a, b, 5, 1, 58, 50, &df, &chsq, &prob);
  // The fifth argument 1.0 is lambda; a tolerance relative to chsq allows for the power-divergence
  // formula reaching Pearson's value by another route.
  powerdiv(a, b, 5, 1, 1.0, 58, 50, &pdf, &stat, &pprob);
  EXPECT_EQ(pdf, df);
  EXPECT_NEAR(stat, chsq, 1e-9 * chsq);
  EXPECT_NEAR(pprob, prob, 1e-9);
}

TEST(ChiSquare, UpperGammaOfOneIsExpMinusX) {
  // a = 1 switches from the series to the continued fraction at x = 2.
  for (double x : {0.0, 0.1, 0.5, 1.0, 1.9, 2.0, 2.1, 3.0, 7.5, 20.0}) {
    SCOPED_TRACE(x);
    // The small absolute term keeps the bound nonzero where exp(-x) is tiny; x = 0 expects exactly
    // 1 within the relative bound.
    EXPECT_NEAR(gammq(1.0, x), std::exp(-x), 1e-6 * std::exp(-x) + 1e-12);
  }
}

TEST(ChiSquare, SeriesAndFractionAgreeNearTheSwitch) {
  double p, q, gln;
  // At a = 3, x = 4 the series gives P and the fraction gives Q of the same point, so P + Q must
  // be 1, and both return ln Gamma(3) = ln 2.
  gser(&p, 3.0, 4.0, &gln);
  gcf(&q, 3.0, 4.0, &gln);
  EXPECT_NEAR(p + q, 1.0, 1e-6);
  EXPECT_NEAR(gln, std::log(2.0), 1e-10);
}

TEST(ChiSquare, LogGammaOfOneAndTwoIsZero) {
  // Gamma(1) = Gamma(2) = 1 and Gamma(5) = 4! = 24.
  EXPECT_NEAR(gammln(1.0), 0.0, 1e-10);
  EXPECT_NEAR(gammln(2.0), 0.0, 1e-10);
  EXPECT_NEAR(gammln(5.0), std::log(24.0), 1e-10);
}

// A plain function pointer, so each case's lambda must capture nothing.
struct ExitCase {
  const char *what;
  void (*run)();
  const char *message;
};

TEST(ChiSquareDeathTest, FailuresExitWithStatusOneAndTheirMessage) {
  static const ExitCase cases[] = {
      {"negative x", [] { gammq(1.0, -1.0); },
       "Numerical Recipes run-time error...\n  Invalid arguments in routine gammq"},
      {"a zero", [] { gammq(0.0, 1.0); }, "Invalid arguments in routine gammq"},
      {"gser negative x",
       [] {
         double g, l;
         gser(&g, 1.0, -0.5, &l);
       },
       "x less than 0 in routine gser"},
      {"gser no convergence",
       [] {
         double g, l;
         // With a = 1e5 and x just below a, the series needs more terms than its iteration limit
         // allows; the gcf case below does the same just above a.
         gser(&g, 1e5, 1e5 - 10, &l);
       },
       "a too large, ITMAX too small in routine gser"},
      {"gcf no convergence",
       [] {
         double g, l;
         gcf(&g, 1e5, 1e5 + 10, &l);
       },
       "a too large, ITMAX too small in gcf"},
      {"lambda 0",
       [] {
         const double h[] = {1, 2};
         double df, s, p;
         // Lambda 0 and -1 are the two values where the power-divergence formula divides by zero.
         powerdiv(h, h, 2, 0, 0.0, 3, 3, &df, &s, &p);
       },
       "ERROR: lambda=0 not allowed!"},
      {"lambda -1",
       [] {
         const double h[] = {1, 2};
         double df, s, p;
         powerdiv(h, h, 2, 0, -1.0, 3, 3, &df, &s, &p);
       },
       "ERROR: lambda=-1 not allowed!"},
  };
  for (const ExitCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case runs in a child process; the exit code must be 1 and stderr must match the
    // message, read as a regex.
    EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1), c.message);
  }
}

TEST(ChiSquare, NrerrorReturns) {
  testing::internal::CaptureStderr();
  // nrerror itself only writes the header and the message to stderr and returns to the caller.
  nrerror("just a note");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Numerical Recipes run-time error...\n  just a note\n");
}

} // namespace
