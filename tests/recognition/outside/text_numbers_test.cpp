/*
 * Checks that text reads to its leading number as strtod reads it. Only the C locale's decimal
 * point is taken, and infinities, NaN, overflow and text without a number all give 0; integers are
 * read in base ten.
 */
#include "recognition/outside/io/textNumbers.h"

#include <gtest/gtest.h>

namespace {

TEST(TextNumbers, LeadingNumberLikeStrtodWithoutLocaleOrNonFiniteValues) {
  struct Case {
    const char *text;
    double value;
  };
  const Case cases[] = {
      {"0.257", 0.257}, {"  12.5abc", 12.5}, {"+3", 3},     {"-.5", -0.5}, {"1e3", 1000},
      {"abc", 0},       {"", 0},             {"nan", 0},    {"inf", 0},    {"-INF", 0},
      {"1e999", 0},     {"0,5", 0},          {"+-2", 0},    {"\t7", 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(textToDouble(c.text), c.value);
  }
  EXPECT_FLOAT_EQ(textToFloat("400.7"), 400.7f);
}

TEST(TextNumbers, IntegersInBaseTen) {
  EXPECT_EQ(textToLong("0"), 0);
  EXPECT_EQ(textToLong("12x"), 12);
  EXPECT_EQ(textToLong("x"), 0);
  // A leading zero does not switch to octal: "010" gives 10.
  EXPECT_EQ(textToLong("010"), 10);
}

} // namespace
