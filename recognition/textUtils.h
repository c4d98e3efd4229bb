#ifndef RECOGNITION_TEXTUTILS_H
#define RECOGNITION_TEXTUTILS_H

// Small text helpers of revovav: blank-separated item lists and keyword
// files (a type word, then one "key=value" entry per line holding "=").

#include <string>
#include <vector>

struct KeyWord {
  std::string key;
  std::string value;
};

// Splits at single blanks; a run of blanks counts as one separator, a
// leading blank gives an empty first item and trailing blanks an empty last
// one. Tabs are ordinary characters.
std::vector<std::string> extractListItems(std::string text);

// The value of the first entry whose key equals sKey exactly; sValue is left
// alone when there is none.
bool keyWordDefined(std::string sKey, std::vector<KeyWord> &vKeyWords, std::string &sValue);

// Reads a keyword file: the first word is its type; key and value are the
// text before and after the first "=", untrimmed. False (type and list
// empty) when the file cannot be opened.
bool readKeyWords(std::string sFileName, std::string &sType, std::vector<KeyWord> &vKeyWords);

#endif
