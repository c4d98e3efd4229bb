#ifndef TESTS_RECOGNITION_SERIESRAN_H
#define TESTS_RECOGNITION_SERIESRAN_H

#include <string>
#include <vector>

// What a series over the images `names` (each holding the fish, in list
// order) left behind when it ended early: its result list must be the
// names' first entries, each with its boxes, and its text result file must
// hold, for exactly those images, one line per box (no list: no image
// ran). Sets ran to the number of entries listed; empty on success, else
// what is wrong.
std::string checkListedImagesRan(const std::string &listFile, const std::string &textFile,
                                 const std::vector<std::string> &names, unsigned &ran);

#endif
