// Learns the descriptor tables from training photos and checks them.
//
//   learn-tables learn <training folder> <output .cpp>
//       writes the table source learnt from the folder's .png photos
//   learn-tables check <training folder> [held-out photo ...]
//       checks the compiled-in tables against the training photos and
//       reports their behaviour on the held-out photos
//
// Every result is deterministic: photos are read in name order, the
// samples keep their order and the numerics use no randomness (the random
// bases of the matching report come from a fixed seed).

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tools/learn-tables/learntTables.h"
#include "tools/learn-tables/tableCheck.h"
#include "tools/learn-tables/trainingSamples.h"

namespace {

int usage() {
  std::cerr << "usage: learn-tables learn <training folder> <output .cpp>\n"
               "       learn-tables check <training folder> [held-out photo ...]"
            << std::endl;
  return 2;
}

bool training(const std::string &folder, std::vector<std::string> &photos,
              TrainingSamples &samples) {
  photos = listPhotos(folder);
  if (photos.empty()) {
    std::cerr << "no .png photos in " << folder << std::endl;
    return false;
  }
  return collectSamples(photos, samples, true);
}

int learn(const std::string &folder, const std::string &output) {
  LearntTables tables;
  TrainingSamples samples;
  if (!training(folder, tables.photos, samples)) return 1;
  std::cerr << samples.regions << " regions, " << samples.gloh.count() << " patches, "
            << samples.gradientPca.count() << " gradient patches" << std::endl;
  // The covariance work is split over the cores; the result does not depend
  // on the number of threads (LEARN_TABLES_THREADS overrides it).
  int threads = (int)std::max(1u, std::thread::hardware_concurrency());
  if (const char *forced = std::getenv("LEARN_TABLES_THREADS")) threads = std::max(1, std::atoi(forced));
  if (!learnTables(samples, threads, tables)) {
    std::cerr << "the eigen-decomposition did not converge" << std::endl;
    return 1;
  }
  std::ofstream out(output, std::ios::binary);
  out << tableSource(tables);
  out.close();
  if (!out) {
    std::cerr << "cannot write " << output << std::endl;
    return 1;
  }
  std::cerr << "wrote " << output << std::endl;
  return 0;
}

int check(const std::string &folder, const std::vector<std::string> &heldOut) {
  std::vector<std::string> photos;
  TrainingSamples samples;
  if (!training(folder, photos, samples)) return 1;
  std::cout << "training photos: " << samples.gloh.count() << " patches\n";
  const int failures = checkAgainstTraining(samples, std::cout);
  if (!heldOut.empty()) {
    TrainingSamples other;
    if (!collectSamples(heldOut, other, false)) return 1;
    reportHeldOutVariance(other, std::cout);
    reportMatching(heldOut, std::cout);
  }
  std::cout << (failures == 0 ? "all table checks passed" : "table checks FAILED") << std::endl;
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "learn") return learn(args[1], args[2]);
  if (args.size() >= 2 && args[0] == "check")
    return check(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  return usage();
}
