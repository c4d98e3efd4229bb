#ifndef TOOLS_COMMON_OPTIONVALUES_H
#define TOOLS_COMMON_OPTIONVALUES_H

// Numbers given as option values ("-thres 500", "-c 255"). The whole argument
// must be the number: strtod / strtol syntax in the "C" locale (leading
// blanks allowed), finite, within range. A value that is refused leaves the
// target unchanged, so the caller can report it and keep its default.

#include <cfloat>

// The two details in which the tools' number options differ; the defaults
// are the strict form for new tools.
struct NumberSyntax {
  bool trailingBlanks = false;       // spaces and tabs after the number are accepted
  double largestFloat = FLT_MAX;     // floats of larger magnitude are refused
};

// zerudiv: no trailing blanks, floats up to 3.4e38.
const NumberSyntax kZerudivNumbers{false, 3.4e38};
// featcraft: trailing blanks accepted, floats up to 3.0e38.
const NumberSyntax kFeatcraftNumbers{true, 3.0e38};

// A finite decimal (or strtod hexadecimal) number that fits a float.
bool parseFloatValue(const char *text, float &value, const NumberSyntax &syntax = NumberSyntax());

// A base-10 integer in the range of int.
bool parseIntValue(const char *text, int &value, const NumberSyntax &syntax = NumberSyntax());

#endif
