#ifndef RECOGNITION_OUTSIDE_TEXTNUMBERS_H
#define RECOGNITION_OUTSIDE_TEXTNUMBERS_H

// Numbers typed into edit fields or given on the command line. Like strtod:
// leading blanks are skipped and the longest leading number is taken, so a
// text that does not start with a number gives 0. The decimal point is always
// '.', whatever the user's locale, and infinities and NaN give 0 so that no
// such value reaches a setting.

#include <QString>

double textToDouble(const QString &text);
inline float textToFloat(const QString &text) { return static_cast<float>(textToDouble(text)); }

// True when the text's leading number is an infinity, NaN or beyond what a
// float holds ("inf", "nan", "1e999"): a setting refuses it rather than
// reading it as 0.
bool textIsNonFinite(const QString &text);

// Like strtol in base 10: the leading integer, 0 when there is none.
long textToLong(const QString &text);

#endif
