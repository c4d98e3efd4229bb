/*
 * Splits blank-separated text and reads key=value files into a KeyWord list, which keyWordDefined
 * then searches in file order, so the earliest of two equal keys wins.
 */
#include "recognition/textUtils.h"

#include <fstream>
#include <iostream>

std::vector<std::string> extractListItems(std::string text) {
  std::vector<std::string> items;
  std::string::size_type begin = 0;
  for (;;) {
    const std::string::size_type blank = text.find(' ', begin);
    if (blank == std::string::npos) break;
    items.push_back(text.substr(begin, blank - begin));
    begin = text.find_first_not_of(' ', blank);
    // Past the last blank run nothing is left, and pointing at the end makes the final substr give
    // an empty item: "a  b " yields "a", "b" and "" as begin goes 0, 3, then 5.
    if (begin == std::string::npos) begin = text.size();
  }
  items.push_back(text.substr(begin));
  return items;
}

bool keyWordDefined(std::string sKey, std::vector<KeyWord> &vKeyWords, std::string &sValue) {
  for (const KeyWord &k : vKeyWords)
    if (k.key == sKey) {
      sValue = k.value;
      return true;
    }
  return false;
}

namespace {

void addEntry(const std::string &line, std::vector<KeyWord> &list) {
  const std::string::size_type eq = line.find('=');
  if (eq == std::string::npos) return;
  list.push_back(KeyWord{line.substr(0, eq), line.substr(eq + 1)});
}

}  // namespace

bool readKeyWords(std::string sFileName, std::string &sType, std::vector<KeyWord> &vKeyWords) {
  sType.clear();
  vKeyWords.clear();
  std::ifstream file(sFileName.c_str());
  if (!file) {
    std::cerr << "Error in extractKeyWords(): Couldn't open file '" << sFileName << "'!"
              << std::endl;
    return false;
  }
  file >> sType;
  std::string line;
  while (std::getline(file, line)) addEntry(line, vKeyWords);
  return true;
}
