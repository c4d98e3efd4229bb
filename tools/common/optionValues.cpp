/*
 * Parses option values with strtod or strtol and accepts one only when the whole argument was
 * consumed, no range error occurred and the result fits the target type; a refused value leaves
 * the target untouched.
 */
#include "tools/common/optionValues.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {
// True when nothing (or, where allowed, only blanks) follows the number.
bool onlyEndFollows(const char *end, const NumberSyntax &syntax) {
  if (syntax.trailingBlanks)
    while (*end == ' ' || *end == '\t') end++;
  return *end == '\0';
}
}  // namespace

bool parseFloatValue(const char *text, float &value, const NumberSyntax &syntax) {
  char *end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  // end == text means no digits were read, as for "abc"; errno is cleared just before the call, so
  // ERANGE can only come from this conversion.
  if (end == text || errno == ERANGE || !onlyEndFollows(end, syntax)) return false;
  if (!std::isfinite(v) || std::fabs(v) > syntax.largestFloat) return false;
  value = (float)v;
  return true;
}

bool parseIntValue(const char *text, int &value, const NumberSyntax &syntax) {
  char *end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE || !onlyEndFollows(end, syntax)) return false;
  // long can be wider than int, so 3000000000 can pass strtol yet is refused here.
  if (v < INT_MIN || v > INT_MAX) return false;
  value = (int)v;
  return true;
}
