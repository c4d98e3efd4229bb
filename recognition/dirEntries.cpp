/*
 * Lists a directory through opendir and readdir, filtering each entry by the kind stat reports,
 * and offers two drivers that print what the listing and keyword functions find.
 */
#include "recognition/dirEntries.h"

#include "ImageContent/report.h"
#include "recognition/textUtils.h"

#include <dirent.h>
#include <sys/stat.h>

namespace {

// Lists sDir, keeping the entries for which keep(name, isDirectory) holds.
template <class Keep> bool listDirectory(const std::string &sDir, std::vector<std::string> &vNames,
                                         Keep keep) {
  // Cleared first, so a directory that cannot be opened leaves the list empty.
  vNames.clear();
  DIR *dir = opendir(sDir.c_str());
  if (!dir) {
    reportErr() << "Error: Cannot open directory '" << sDir << "'!" << std::endl;
    return false;
  }
  while (const dirent *entry = readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat status;
    // stat follows symbolic links, so a link to a directory counts as a directory, and a link to a
    // missing file is skipped.
    if (stat((sDir + "/" + name).c_str(), &status) != 0) continue;
    if (keep(name, S_ISDIR(status.st_mode))) vNames.push_back(name);
  }
  closedir(dir);
  return true;
}

} // namespace

bool getSubDirs(std::string sDir, std::vector<std::string> &vNames) {
  return listDirectory(sDir, vNames, [](const std::string &name, bool isDir) {
    return isDir && name != "." && name != "..";
  });
}

bool getDirEntries(std::string sDir, std::vector<std::string> &vNames) {
  return listDirectory(sDir, vNames, [](const std::string &name, bool isDir) {
    // The leading-dot test drops "." and ".." as well as hidden files.
    return !isDir && !name.empty() && name[0] != '.';
  });
}

void testGetDirEntries(int argc, char **argv) {
  if (argc < 2) return;
  std::vector<std::string> vNames;
  // When the directory cannot be opened, listDirectory's error message is the only output.
  if (!getDirEntries(argv[1], vNames)) return;
  for (const std::string &name : vNames) reportOut() << name << std::endl;
}

void testKeyWords(int argc, char **argv) {
  if (argc < 2) return;
  std::string sType;
  std::vector<KeyWord> vKeyWords;
  if (readKeyWords(argv[1], sType, vKeyWords)) {
    reportOut() << "Type: " << sType << std::endl;
    reportOut() << "Keywords: " << std::endl;
    for (const KeyWord &k : vKeyWords) {
      reportOut() << "  Key:   " << k.key << std::endl;
      reportOut() << "  Value: " << k.value << std::endl;
    }
  }
  // This lookup runs whether or not readKeyWords succeeded.
  std::string sValue;
  if (keyWordDefined("CLASSES", vKeyWords, sValue)) {
    reportOut() << "Key 'CLASSES' defined with value '" << sValue << "'." << std::endl;
    for (const std::string &item : extractListItems(sValue))
      reportOut() << "  Item: " << item << std::endl;
  } else {
    reportOut() << "Key 'CLASSES' not defined." << std::endl;
  }
}
