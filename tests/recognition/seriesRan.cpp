#include "seriesRan.h"

#include "recognition/outside/io/imgDescrList.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

#include <map>
#include <sstream>

std::string checkListedImagesRan(const std::string &listFile, const std::string &textFile,
                                 const std::vector<std::string> &names, unsigned &ran) {
  ran = 0;
  // No list at all: no image ran (the run wrote none).
  ImgDescrList list;
  std::string error;
  if (fileExists(listFile) && !list.load(listFile, error))
    return "the result list does not read back: " + error;
  if (list.size() > names.size()) return "the result list has more entries than the series";
  // Lines per image number, as the first column of results.txt gives it.
  std::map<int, unsigned> lines;
  std::istringstream text(readFile(textFile));
  for (std::string line; std::getline(text, line);) {
    int image = -1;
    if (!(std::istringstream(line) >> image) || image < 0) return "a text line without image: " + line;
    lines[image]++;
  }
  for (unsigned i = 0; i < list.size(); ++i) {
    if (list[i].m_sName != names[i])
      return "entry " + std::to_string(i) + " is '" + list[i].m_sName + "', not '" + names[i] + "'";
    // Every image holds the fish: an entry without a box is one listed
    // without having run.
    if (list[i].m_vRects.empty()) return "entry " + std::to_string(i) + " has no box";
    if (lines[(int)i] != list[i].m_vRects.size())
      return "image " + std::to_string(i) + ": " + std::to_string(list[i].m_vRects.size()) +
             " boxes, " + std::to_string(lines[(int)i]) + " text lines";
  }
  for (const auto &image : lines)
    if (image.first >= (int)list.size())
      return "text lines of image " + std::to_string(image.first) + ", which the list leaves out";
  ran = list.size();
  return "";
}
