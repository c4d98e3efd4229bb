#ifndef LEARN_TABLES_TABLECHECK_H
#define LEARN_TABLES_TABLECHECK_H

#include <ostream>
#include <string>
#include <vector>

#include "tools/learn-tables/trainingSamples.h"

// Checks of the compiled-in tables (descriptors/learntTables.cpp) against
// the training samples they were learnt from: means equal to the training
// means, orthonormal rows, decreasing variance along the rows, unit
// variance after scaling, GLOH entries 204..299 zero. Writes a line per
// check and returns the number of failed checks.
int checkAgainstTraining(const TrainingSamples &samples, std::ostream &report);

// Per-dimension variance of the scaled short descriptors on other photos
// (reported, not judged).
void reportHeldOutVariance(const TrainingSamples &heldOut, std::ostream &report);

// Mutual-nearest-neighbour matching of each photo against its exact
// 90-degree rotation and against its half-size copy, with the compiled
// tables and with random orthonormal bases (or unit scales): the share of
// correct mutual nearest neighbours among the patches that have a
// counterpart at the same place and scale, over all the photos.
void reportMatching(const std::vector<std::string> &photos, std::ostream &report);

#endif
