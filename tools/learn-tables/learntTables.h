#ifndef LEARN_TABLES_LEARNTTABLES_H
#define LEARN_TABLES_LEARNTTABLES_H

#include <string>
#include <vector>

#include "tools/learn-tables/trainingSamples.h"

// The learnt descriptor tables as the generator computes them, with the
// variance each basis row explains on the training set.
struct LearntTables {
  std::vector<float> stf_base, dinv_base, mom_base, cf_base;
  std::vector<float> esift_pca_avg, esift_pca_base;  // 300; 200 x 300
  std::vector<float> sc_pca_avg, sc_pca_base;        // 128; 128 x 128
  std::vector<float> avgs, eigs;                     // 3042; 36 x 3042
  std::vector<double> esiftVariance, scVariance, gradientVariance;
  std::vector<std::string> photos;  // training photo names
  size_t regions = 0, patches = 0, gradientPatches = 0;
};

// Learns every table from the samples: scale vectors as 1 / standard
// deviation per dimension, projections as the mean and the leading
// principal components (GLOH on its 204 filled values, the rest 0). False
// when an eigen-decomposition fails.
bool learnTables(const TrainingSamples &samples, int threads, LearntTables &tables);

// The C++ source that defines the tables (descriptors/learntTables.cpp).
// Numbers are written with 9 significant digits, which gives back every
// float exactly, in the "C" number format.
std::string tableSource(const LearntTables &tables);

#endif
