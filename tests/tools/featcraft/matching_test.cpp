// Matching quality: the Hessian-affine SIFT features of a photo and of its
// exact 90-degree rotation, matched by nearest-neighbour descriptor, must
// mostly pair the same image structure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "ImageContent/imageContent.h"
#include "featcraftRun.h"
#include "features/corner.h"
#include "features/featureFiles.h"
#include "tests/support/synthetic.h"

namespace {

float squaredDistance(const CornerDescriptor *a, const CornerDescriptor *b) {
  float sum = 0;
  for (int k = 0; k < a->size && k < b->size; k++) {
    float d = a->vec[k] - b->vec[k];
    sum += d * d;
  }
  return sum;
}

// Share of the features of `original` whose nearest descriptor in `rotated`
// lies where the rotation puts them (within 3 pixels).
double correctMatchRate(const FeatureList &original, const FeatureList &rotated, int height) {
  int correct = 0;
  for (const CornerDescriptor *a : original) {
    const CornerDescriptor *best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    for (const CornerDescriptor *b : rotated) {
      float d = squaredDistance(a, b);
      if (d < bestDistance) {
        bestDistance = d;
        best = b;
      }
    }
    if (!best) continue;
    const double expectedX = height - 1 - a->y, expectedY = a->x;
    if (std::hypot(best->x - expectedX, best->y - expectedY) < 3.0) correct++;
  }
  return original.empty() ? 0.0 : (double)correct / (double)original.size();
}

TEST(FeatcraftMatching, HessianAffineSiftSurvivesAQuarterTurn) {
  std::string dir = scratchDirWithPhoto();
  int width = 0, height = 0;
  ASSERT_TRUE(synthetic::writeQuarterTurnPgm(dir + "/a.png", dir + "/r.pgm", width, height));
  ASSERT_EQ(runFeatcraft(dir, {"-i", "a.png", "-hesaff", "-sift", "-o2", "a"}).status, 0);
  ASSERT_EQ(runFeatcraft(dir, {"-i", "r.pgm", "-hesaff", "-sift", "-o2", "r"}).status, 0);
  FeatureList original, rotated;
  loadCorners2((dir + "/a").c_str(), original, 0);
  loadCorners2((dir + "/r").c_str(), rotated, 0);
  ASSERT_GT(original.size(), 50u);
  ASSERT_GT(rotated.size(), 50u);
  double rate = correctMatchRate(original, rotated, height);
  std::printf("correct nearest-neighbour matches: %.1f%% of %zu features\n", 100 * rate,
              original.size());
  RecordProperty("correct_match_percent", (int)std::lround(100 * rate));
  EXPECT_GT(rate, 0.6);
  deleteCorners(original);
  deleteCorners(rotated);
}

}  // namespace
