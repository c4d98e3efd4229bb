/*
 * Converts text to numbers without ever failing; input that cannot be read gives 0.
 */
#include "textNumbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

double textToDouble(const QString &text) {
  const QByteArray bytes = text.toLatin1();
  const char *p = bytes.constData();
  const char *end = p + bytes.size();
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
    ++p;
  // from_chars takes no leading '+', and trailing text is ignored, so "+-1" gives 0 and "3.5kg"
  // gives 3.5.
  if (p < end && *p == '+' && p + 1 < end && *(p + 1) != '-')
    ++p;
  double value = 0.0;
  const std::from_chars_result r = std::from_chars(p, end, value);
  if (r.ec != std::errc() || !std::isfinite(value))
    return 0.0;
  return value;
}

long textToLong(const QString &text) {
  const QByteArray bytes = text.toLatin1();
  return std::strtol(bytes.constData(), nullptr, 10);
}
