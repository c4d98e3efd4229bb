#ifndef RECOGNITION_DIRENTRIES_H
#define RECOGNITION_DIRENTRIES_H

// Directory listings and two small command-line drivers that print what the
// listing and keyword functions find.

#include <string>
#include <vector>

// The subdirectories of sDir ("." and ".." left out, hidden ones kept), in
// the order the system returns them. False (list empty) when the directory
// cannot be opened. The working directory is never changed: every entry is
// examined as sDir/name, and entries whose status cannot be read are skipped.
bool getSubDirs(std::string sDir, std::vector<std::string> &vNames);

// The entries of sDir that are not directories and do not begin with ".",
// with the same rules as getSubDirs.
bool getDirEntries(std::string sDir, std::vector<std::string> &vNames);

// argv[1]: a directory; prints its getDirEntries names one per line.
void testGetDirEntries(int argc, char **argv);

// argv[1]: a keyword file; prints its type and entries, then the items of
// the value of key "CLASSES".
void testKeyWords(int argc, char **argv);

#endif
