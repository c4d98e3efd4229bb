// Descriptor values are written exactly as the stream's default format
// writes them, whatever path the writer takes for them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <vector>

#include "features/featureFiles.h"

namespace {

// The values cover a signed zero, 999999 against 1000000 (where the default six digits switch to
// exponent form, hence `1e+06`), 0.1 that has no exact float, 123456.7 that rounds to 123457, and
// 2^24.
TEST(DescriptorValueFormat, MatchesTheStreamDefaultFormat) {
  const std::vector<float> values = {0.0f,      -0.0f,       1.0f,      -5.0f,      255.0f,
                                     999999.0f, 1000000.0f,  -999999.0f, 123456.0f, 2.5f,
                                     0.1f,      123456.7f,   1e-7f,     3e10f,      -1e6f,
                                     16777216.0f, 8388607.5f, 4e5f};
  std::ostringstream expected, written;
  // The classic locale keeps digit grouping out of both streams.
  expected.imbue(std::locale::classic());
  written.imbue(std::locale::classic());
  for (float v : values) expected << ' ' << v;
  // As the expected text shows, false puts a space before each value, and true, below, puts one
  // after it.
  writeDescriptorValues(written, values.data(), (int)values.size(), false);
  EXPECT_EQ(written.str(), expected.str());

  std::ostringstream expectedTrailing, writtenTrailing;
  for (float v : values) expectedTrailing << v << ' ';
  writeDescriptorValues(writtenTrailing, values.data(), (int)values.size(), true);
  EXPECT_EQ(writtenTrailing.str(), expectedTrailing.str());
  EXPECT_NE(written.str().find(" -0 "), std::string::npos);
  EXPECT_NE(written.str().find(" 1e+06 "), std::string::npos);
}

// Many values of every magnitude, more than the writer buffers at once, and
// doubles through writeNumber; a stream set to another format keeps it.
TEST(DescriptorValueFormat, RandomValuesAndOtherStreamFormats) {
  std::mt19937 random(5);
  std::vector<float> values;
  while (values.size() < 5000) {
    const uint32_t bits = random();
    float v;
    memcpy(&v, &bits, sizeof v);
    // Bits of random values become floats, and non-finite ones are skipped. Even positions keep
    // only round(v / 1000), a whole number, so both whole and fractional values appear.
    if (std::isfinite(v)) values.push_back(values.size() % 2 ? v : std::round(v / 1e3f));
  }
  std::ostringstream expected, written;
  for (float v : values) expected << v << ' ';
  writeDescriptorValues(written, values.data(), (int)values.size(), true);
  EXPECT_EQ(written.str(), expected.str());

  std::ostringstream expectedDoubles, writtenDoubles;
  for (int i = 0; i < 5000; i++) {
    // A signed 32-bit-range integer scaled by 2^-100 through 2^99.
    const double v = std::ldexp((double)random() - 2147483648.0, (int)(random() % 200) - 100);
    expectedDoubles << v << ' ';
    writeNumber(writtenDoubles, v);
    writtenDoubles << ' ';
  }
  EXPECT_EQ(writtenDoubles.str(), expectedDoubles.str());

  std::ostringstream fixedExpected, fixedWritten;
  for (std::ostringstream *s : {&fixedExpected, &fixedWritten}) *s << std::fixed << std::setprecision(2);
  for (float v : {2.5f, 1e6f, 0.125f}) fixedExpected << ' ' << v;
  fixedExpected << 3.0625;
  writeDescriptorValues(fixedWritten, std::vector<float>{2.5f, 1e6f, 0.125f}.data(), 3, false);
  writeNumber(fixedWritten, 3.0625);
  EXPECT_EQ(fixedWritten.str(), fixedExpected.str());
  // Fixed form with two decimals turns 0.125 into 0.12 and 3.0625 into 3.06. `writeNumber` adds no
  // separator, so the two join as "0.123.06".
  EXPECT_EQ(fixedWritten.str(), " 2.50 1000000.00 0.123.06");
}

}  // namespace
