/*
 * Writes a detector file whose every cue points at the same one-cluster codebook and
 * single-occurrence table, which are saved next to it in dir.
 */
#include "testDetector.h"

#include <gtest/gtest.h>

#include "recognition/outside/model/detectorModel.h"
#include "recognition/outside/model/recoSettings.h"

// A detector file with the given cues, each with a one-cluster codebook.
std::string writeDetector(const std::string &dir, const std::string &name,
                          const std::vector<CueSpec> &cues, bool flipped, float minSavings,
                          float weight) {
  DetectorFile f;
  f.det.category = name;
  f.det.pose = "side";
  f.det.flipped = flipped;
  f.reco.minSavings = minSavings;
  f.reco.weightPFig = weight;
  for (const CueSpec &c : cues) {
    CueValues v;
    v.extractor = c.extractor;
    v.feature = c.feature;
    v.minScale = c.minScale;
    v.maxScale = c.maxScale;
    v.codebookFile = "one.codebook";
    v.occurrenceFile = "one.occurrences";
    f.cues.push_back(v);
  }
  std::string error;
  Codebook book;
  // The codebook has a single centre made of 128 values, each 0.1.
  book.centres.push_back(FeatureValues(128, 0.1f));
  OccurrenceTable occ;
  occ.clusters = {{Occurrence()}};
  occ.normalizer = {1.0f};
  // A failed save marks the running test as failed, but the path is returned either way.
  EXPECT_TRUE(book.save(dir + "/one.codebook", error) && occ.save(dir + "/one.occurrences", error) &&
              writeDetectorFile(dir + "/" + name + ".det", f, error))
      << error;
  return dir + "/" + name + ".det";
}

std::string writeOneCueDetector(const std::string &dir) {
  // A single Hessian-Laplace/SIFT cue covering scales 0.5 to 2.
  return writeDetector(dir, "one", {{kExtHesLap, kFeatSIFT, 0.5f, 2.0f}});
}
