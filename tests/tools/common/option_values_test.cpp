// Number option values: what each tool's syntax accepts and refuses.
#include <gtest/gtest.h>

#include <string>

#include "tools/common/optionValues.h"

namespace {

// One text and whether each of the three syntaxes accepts it; value is compared only where a
// syntax accepts, so refused rows carry 0.
struct FloatCase {
  const char *text;
  bool strict, zerudiv, featcraft;  // accepted under each syntax
  float value;                      // when accepted
};

// Leading blanks pass every syntax and trailing ones only featcraft's; near the float limit the
// syntaxes part by range, "3.402e38" passing only the strict one and "3.2e38" failing only
// featcraft's.
const FloatCase kFloatCases[] = {
    {"500", true, true, true, 500.0f},
    {"-2.5", true, true, true, -2.5f},
    {"1e3", true, true, true, 1000.0f},
    {"0x10", true, true, true, 16.0f},
    {" 5", true, true, true, 5.0f},
    {"5 ", false, false, true, 5.0f},
    {"5\t", false, false, true, 5.0f},
    {"5 x", false, false, false, 0},
    {"", false, false, false, 0},
    {"  ", false, false, false, 0},
    {"abc", false, false, false, 0},
    {"3x", false, false, false, 0},
    {"inf", false, false, false, 0},
    {"nan", false, false, false, 0},
    {"1e40", false, false, false, 0},
    {"1e-400", false, false, false, 0},
    {"3.2e38", true, true, false, 3.2e38f},
    {"-3.2e38", true, true, false, -3.2e38f},
    {"3.402e38", true, false, false, 3.402e38f},
};

// Each text is tried under all three syntaxes in turn, the default-constructed NumberSyntax
// standing for the strict column.
TEST(OptionValues, FloatsUnderEachSyntax) {
  for (const FloatCase &c : kFloatCases) {
    const struct {
      NumberSyntax syntax;
      bool accepted;
    } syntaxes[] = {{NumberSyntax(), c.strict},
                    {kZerudivNumbers, c.zerudiv},
                    {kFeatcraftNumbers, c.featcraft}};
    for (const auto &s : syntaxes) {
      // Starting at 7 lets the next check see that a refusal leaves the destination untouched.
      float value = 7.0f;
      EXPECT_EQ(parseFloatValue(c.text, value, s.syntax), s.accepted) << '"' << c.text << '"';
      EXPECT_EQ(value, s.accepted ? c.value : 7.0f) << '"' << c.text << '"';
    }
  }
}

struct IntCase {
  const char *text;
  bool strict, featcraft;  // zerudiv reads integers as the strict syntax does
  int value;
};

// Values one past the 32-bit range in either direction are refused by every syntax, as are "0x10"
// and "1.5", which the float parser takes.
const IntCase kIntCases[] = {
    {"255", true, true, 255},         {"-3", true, true, -3},
    {" 7", true, true, 7},            {"7 ", false, true, 7},
    {"2147483647", true, true, 2147483647},
    {"2147483648", false, false, 0},  {"-2147483649", false, false, 0},
    {"99999999999999999999", false, false, 0},
    {"3x", false, false, 0},          {"1.5", false, false, 0},
    {"0x10", false, false, 0},        {"", false, false, 0},
};

TEST(OptionValues, IntegersUnderEachSyntax) {
  for (const IntCase &c : kIntCases) {
    const struct {
      NumberSyntax syntax;
      bool accepted;
    } syntaxes[] = {
        {NumberSyntax(), c.strict}, {kZerudivNumbers, c.strict}, {kFeatcraftNumbers, c.featcraft}};
    for (const auto &s : syntaxes) {
      // 42 plays the role 7 plays for floats: an unchanged value shows a refused text wrote
      // nothing.
      int value = 42;
      EXPECT_EQ(parseIntValue(c.text, value, s.syntax), s.accepted) << '"' << c.text << '"';
      EXPECT_EQ(value, s.accepted ? c.value : 42) << '"' << c.text << '"';
    }
  }
}

}  // namespace
