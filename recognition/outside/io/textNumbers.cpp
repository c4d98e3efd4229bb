#include "recognition/outside/io/textNumbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// The leading number of the text as from_chars reads it; false when there
// is none. Out-of-range values come back as infinities.
bool leadingNumber(const QString &text, double &value) {
  const QByteArray bytes = text.toLatin1();
  const char *p = bytes.constData();
  const char *end = p + bytes.size();
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
    ++p;
  if (p < end && *p == '+' && p + 1 < end && *(p + 1) != '-')
    ++p;
  value = 0.0;
  const std::from_chars_result r = std::from_chars(p, end, value);
  if (r.ec == std::errc::result_out_of_range) {
    value = (p < end && *p == '-') ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  return r.ec == std::errc();
}

}  // namespace

double textToDouble(const QString &text) {
  double value = 0.0;
  if (!leadingNumber(text, value) || !std::isfinite(value))
    return 0.0;
  return value;
}

bool textIsNonFinite(const QString &text) {
  double value = 0.0;
  if (!leadingNumber(text, value)) return false;
  // A float setting cannot hold more than FLT_MAX either.
  return !std::isfinite(value) || std::fabs(value) > 3.4e38;
}

long textToLong(const QString &text) {
  const QByteArray bytes = text.toLatin1();
  return std::strtol(bytes.constData(), nullptr, 10);
}
