// The arithmetic steps of the recognition run: ordering, boxes, overlap,
// predicted regions, similarities and vote weights.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "recognition/runSteps.h"
#include "tests/recognition/hypothesisAt.h"

namespace {

// Only the box is set; the centre, scale and scores keep their defaults.
Hypothesis box(int left, int top, int width, int height) {
  Hypothesis h;
  h.nBoxX1 = left;
  h.nBoxY1 = top;
  h.nBoxWidth = width;
  h.nBoxHeight = height;
  return h;
}

// Sorting is by descending dScoreMDL and stable: the scores 2, 3, 2, 5, 3 give the indices 3, 1,
// 4, 0, 2. The ties 1 before 4 and 0 before 2 keep their input order, and segs and det are
// permuted alike, as x0 and 10 + i show.
TEST(RunSteps, EqualScoresKeepTheirOrderAndTheListsMoveAlike) {
  const float scores[] = {2, 3, 2, 5, 3};
  std::vector<Hypothesis> hypos;
  std::vector<Segmentation> segs;
  std::vector<unsigned> det;
  for (unsigned i = 0; i < 5; i++) {
    Hypothesis h;
    h.dScoreMDL = scores[i];
    h.nTag = (int)i;
    hypos.push_back(h);
    segs.push_back(Segmentation((int)i, 0, 1, 1, 10, 10));
    det.push_back(10 + i);
  }
  sortByMDLScore(hypos, segs, det);
  const int expected[] = {3, 1, 4, 0, 2};
  for (unsigned k = 0; k < 5; k++) {
    EXPECT_EQ(hypos[k].nTag, expected[k]) << k;
    EXPECT_EQ(segs[k].x0, expected[k]) << k;
    EXPECT_EQ(det[k], 10u + (unsigned)expected[k]) << k;
  }
}

// The expected values match the mean of the intersection's share of each box. For the nested pair,
// 100 of 100 and 100 of 400 give (1 + 0.25) / 2 = 0.625. Boxes that only touch at an edge share
// nothing, and a zero-width box gives 0/0, NaN.
TEST(RunSteps, BoxOverlaps) {
  struct Case {
    Hypothesis a, b;
    float overlap;
  } cases[] = {
      {box(0, 0, 10, 10), box(5, 5, 10, 10), 0.25f},
      {box(0, 0, 10, 10), box(10, 0, 10, 10), 0.0f},
      {box(5, 5, 10, 10), box(0, 0, 20, 20), 0.625f},
      {box(0, 0, 10, 10), box(0, 0, 10, 10), 1.0f},
  };
  for (const Case &c : cases) {
    EXPECT_FLOAT_EQ(boundingBoxOverlap(c.a, c.b), c.overlap);
    EXPECT_FLOAT_EQ(boundingBoxOverlap(c.b, c.a), c.overlap);
  }
  EXPECT_TRUE(std::isnan(boundingBoxOverlap(box(0, 0, 0, 10), box(0, 0, 10, 10))));
}

// At an overlap of exactly 0.25 the box counts as overlapping only if the maximum is at most 0.25.
// A NaN overlap never counts, even with a maximum of 0.
TEST(RunSteps, OverlapAtTheMaximumRejectsANaNOverlapNever) {
  const std::vector<Hypothesis> accepted{box(0, 0, 10, 10)};
  EXPECT_TRUE(overlapsAccepted(box(5, 5, 10, 10), accepted, 0.25f));
  EXPECT_FALSE(overlapsAccepted(box(5, 5, 10, 10), accepted, 0.2501f));
  EXPECT_FALSE(overlapsAccepted(box(0, 0, 0, 10), accepted, 0.0f));
}

TEST(RunSteps, StoredAndDrawnObjectBoxes) {
  struct Case {
    float scale;
    int w0, h0, width, height, drawnWidth, drawnHeight;
  } cases[] = {
      {1.5f, 64, 128, 96, 192, 96, 192},
      {0.75f, 41, 81, 31, 61, 30, 60},
  };
  for (const Case &c : cases) {
    const Hypothesis h = withObjectBox(hypothesisAt(100, 200, c.scale), c.w0, c.h0);
    EXPECT_EQ(h.nBoxWidth, c.width);
    EXPECT_EQ(h.nBoxHeight, c.height);
    EXPECT_EQ(h.nBoxX1, 100 - c.width / 2);
    EXPECT_EQ(h.nBoxY1, 200 - c.height / 2);
    int left, top, width, height;
    drawnObjectBox(h, c.w0, c.h0, left, top, width, height);
    EXPECT_EQ(width, c.drawnWidth);
    EXPECT_EQ(height, c.drawnHeight);
    EXPECT_EQ(left, 100 - c.drawnWidth / 2);
    EXPECT_EQ(top, 200 - c.drawnHeight / 2);
  }
}

TEST(RunSteps, PredictedRegionsInsideTheImage) {
  Occurrence o;
  o.dx = -10.25f;
  o.dy = 4.75f;
  o.ratio = 1.5f;
  struct Case {
    Hypothesis hypo;
    int W, H;
    bool kept;
  } cases[] = {
      {hypothesisAt(100, 80, 2.0f), 90, 100, true},   // x + r = 89, y + r = 99
      {hypothesisAt(100, 80, 2.0f), 89, 100, false},  // x + r = W
      {hypothesisAt(100, 80, 2.0f), 90, 99, false},   // y + r = H
      {hypothesisAt(29, 80, 2.0f), 200, 200, true},   // x - r = 0
      {hypothesisAt(28, 80, 2.0f), 200, 200, false},  // x - r = -1
  };
  for (const Case &c : cases) {
    InterestPoint p;
    EXPECT_EQ(predictRegion(c.hypo, o, 3.0f, c.W, c.H, p), c.kept) << c.hypo.x << " " << c.W;
  }
  InterestPoint p;
  ASSERT_TRUE(predictRegion(hypothesisAt(100, 80, 2.0f), o, 3.0f, 90, 100, p));
  EXPECT_EQ(p.x, 80);
  EXPECT_EQ(p.y, 90);
  EXPECT_FLOAT_EQ(p.scale, 3.0f);
  EXPECT_FLOAT_EQ(p.l1, 3.0f);
  EXPECT_FLOAT_EQ(p.l2, 3.0f);
  EXPECT_FLOAT_EQ(p.value, 1.0f);
  Occurrence wild = o;
  wild.dx = INFINITY;
  // An infinite offset is refused even in an image large enough for any finite one.
  EXPECT_FALSE(predictRegion(hypothesisAt(100, 80, 2.0f), wild, 3.0f, 1000, 1000, p));
}

TEST(RunSteps, SimilarityByFeatureType) {
  FeatureVector a(3), b(3);
  a[0] = 1, a[1] = 2, a[2] = 3;
  b[0] = 2, b[1] = 4, b[2] = 7;
  // "Patch" correlates; every other type compares by SSD.
  EXPECT_FLOAT_EQ(resampleSimilarity(kFeatPatch, a, b, 4.0f), a.compCorrelation(b));
  // The SSD is 1 + 4 + 16 = 21, and the similarity is exp(-SSD / Q) with Q = 4; identical vectors
  // give 1.
  EXPECT_FLOAT_EQ(resampleSimilarity(kFeatSIFT, a, b, 4.0f), expf(-21.0f / 4.0f));
  EXPECT_FLOAT_EQ(resampleSimilarity(kFeatGLOH, a, a, 4.0f), 1.0f);
}

// The pairs are compared four at a time where four in a row share a length:
// every similarity must be the one a single comparison gives, bit for bit,
// whatever its neighbours (runs broken by other lengths, constant vectors).
TEST(RunSteps, SimilaritiesSideBySideAreThoseOfSinglePairs) {
  // Fixed seed, so the same vectors are drawn on every run.
  std::mt19937 random(11);
  std::normal_distribution<float> noise(0.5f, 0.3f);
  auto vectorOf = [&](int n) {
    FeatureVector v(n);
    for (int i = 0; i < n; i++) v[i] = noise(random);
    return v;
  };
  // Runs of four 961-long vectors are broken by a 128, followed by a run of 3-long vectors and a
  // trailing pair of 128s.
  const int lengths[] = {961, 961, 961, 961, 961, 128, 961, 961, 961, 961, 3, 3, 3, 3, 128, 128};
  std::vector<FeatureVector> features, centres;
  for (int n : lengths) {
    features.push_back(vectorOf(n));
    centres.push_back(vectorOf(n));
  }
  features[2] = FeatureVector(961, 0.25f);  // no spread: correlation 0
  centres[7] = features[7];                 // the same vector: SSD 0
  std::vector<SimilarityPair> pairs;
  for (size_t i = 0; i < features.size(); i++)
    pairs.push_back({&features[i], &centres[i], (float)features[i].numDims() * 0.003f});
  for (int type : {(int)kFeatPatch, (int)kFeatSIFT}) {
    SCOPED_TRACE(type);
    std::vector<float> together(pairs.size());
    resampleSimilarities(type, pairs.data(), pairs.size(), together.data());
    for (size_t i = 0; i < pairs.size(); i++) {
      const float alone = resampleSimilarity(type, features[i], centres[i], pairs[i].Q);
      // memcmp demands identical bits, so even a last-bit rounding difference from grouped
      // arithmetic fails.
      EXPECT_EQ(std::memcmp(&alone, &together[i], sizeof alone), 0)
          << i << ": " << alone << " " << together[i];
    }
  }
}

TEST(RunSteps, MatchExponentAndWeightCap) {
  // Doubling the second argument halves the exponent; with 0.5 and 1 it is 1 / ln 2.
  EXPECT_NEAR(matchExponent(0.5f, 1.0f), 1.0 / std::log(2.0), 1e-6);
  EXPECT_NEAR(matchExponent(0.5f, 2.0f), 0.5 / std::log(2.0), 1e-6);
  const float P = matchExponent(0.5f, 1.0f);
  // The first weight is 0.5^P / 2, under its cap of 10; the second comes out at its last argument,
  // 1.5.
  EXPECT_FLOAT_EQ(resampledVoteWeight(0.5f, P, 1.0f, 2.0f, 10.0f), std::pow(0.5f, P) / 2.0f);
  EXPECT_FLOAT_EQ(resampledVoteWeight(1.0f, P, 5.0f, 1.0f, 1.5f), 1.5f);
}

// The window is 1.75 times the 64x128 object box, 112x224, centred, so 200 - 56 = 144 and 200 -
// 112 = 88. Near the top left it is moved inside the image; at the bottom right it ends at the
// image's 640x480 edge, giving 640 - 544 = 96 and 480 - 288 = 192.
TEST(RunSteps, SegmentationWindows) {
  struct Case {
    Hypothesis hypo;
    int x0, y0, width, height;
  } cases[] = {
      {hypothesisAt(200, 200, 1.0f), 144, 88, 112, 224},
      {hypothesisAt(30, 50, 1.0f), 0, 0, 112, 224},     // cut at the top left: moved, not shrunk
      {hypothesisAt(600, 400, 1.0f), 544, 288, 96, 192},  // cut at the bottom right
  };
  for (const Case &c : cases) {
    int x0, y0, w, h;
    segmentationWindow(c.hypo, 64, 128, 640, 480, x0, y0, w, h);
    EXPECT_EQ(x0, c.x0);
    EXPECT_EQ(y0, c.y0);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
}

}  // namespace
