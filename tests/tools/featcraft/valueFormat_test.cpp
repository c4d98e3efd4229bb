// Descriptor values are written exactly as the stream's default format
// writes them, whatever path the writer takes for them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <vector>

#include "features/featureFiles.h"

namespace {

TEST(DescriptorValueFormat, MatchesTheStreamDefaultFormat) {
  const std::vector<float> values = {0.0f,      -0.0f,       1.0f,      -5.0f,      255.0f,
                                     999999.0f, 1000000.0f,  -999999.0f, 123456.0f, 2.5f,
                                     0.1f,      123456.7f,   1e-7f,     3e10f,      -1e6f,
                                     16777216.0f, 8388607.5f, 4e5f};
  std::ostringstream expected, written;
  expected.imbue(std::locale::classic());
  written.imbue(std::locale::classic());
  for (float v : values) expected << ' ' << v;
  writeDescriptorValues(written, values.data(), (int)values.size(), false);
  EXPECT_EQ(written.str(), expected.str());

  std::ostringstream expectedTrailing, writtenTrailing;
  for (float v : values) expectedTrailing << v << ' ';
  writeDescriptorValues(writtenTrailing, values.data(), (int)values.size(), true);
  EXPECT_EQ(writtenTrailing.str(), expectedTrailing.str());
  EXPECT_NE(written.str().find(" -0 "), std::string::npos);
  EXPECT_NE(written.str().find(" 1e+06 "), std::string::npos);
}

}  // namespace
