// Cue extraction over the project's detectors and descriptors.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <random>
#include <memory>
#include <thread>

#include "features/featureFiles.h"
#include "recognition/outside/model/codebook.h"
#include "recognition/outside/model/cueExtraction.h"
#include "recognition/outside/model/greyPlane.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

namespace {

const std::string kFish = TEST_DATA_DIR "/fish_128x96.png";
const std::string kHappyFish = TEST_DATA_DIR "/HappyFish.png";

CueValues cueOf(int extractor, int feature) {
  CueValues c;
  c.extractor = extractor;
  c.feature = feature;
  c.minScale = 0;
  c.maxScale = 1e6f;
  return c;
}

FloatPlane fish() {
  FloatPlane p;
  std::string error;
  EXPECT_TRUE(loadGreyPlane(kFish, p, error)) << error;
  return p;
}

TEST(Cues, HesAffSiftRegionsAreFeatcraftsAndSilent) {
  const std::string dir = scratchDir();
  std::filesystem::copy_file(kFish, dir + "/a.png");
  const ToolRun run = runTool(TEST_BINARY_DIR "/tools/featcraft/featcraft", dir,
                              {"-hesaff", "-sift", "-i", "a.png", "-o2", "a.txt"});
  ASSERT_EQ(run.status, 0) << run.output;
  FeatureList expected;
  loadCorners2((dir + "/a.txt").c_str(), expected, 0);
  ASSERT_GT(expected.size(), 20u);

  CueExtraction got;
  std::string error;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // At featcraft's own threshold.
  const bool ok = extractCue(fish(), cueOf(kExtHesAff, kFeatSIFT), true, got, error,
                             kFeatcraftResponseFactor);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(ok) << error;
  ASSERT_EQ(got.points.size(), expected.size());
  ASSERT_EQ(got.patches.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    const CornerDescriptor &e = *expected[i];
    EXPECT_EQ(got.points[i].x, (int)std::lround(e.x)) << i;
    EXPECT_EQ(got.points[i].y, (int)std::lround(e.y)) << i;
    EXPECT_NEAR(got.points[i].scale, e.cornerScale, 1e-4 * e.cornerScale) << i;
    EXPECT_FLOAT_EQ(got.points[i].value, 1.0f);
    EXPECT_GE(got.points[i].l1, got.points[i].l2);
    ASSERT_EQ((int)got.features[i].size(), e.size) << i;
    for (int j = 0; j < e.size; j++)
      EXPECT_NEAR(got.features[i][(size_t)j], e.vec[j], 1e-5 * std::fabs(e.vec[j]) + 1e-6);
    EXPECT_EQ(got.patches[i].width, kCuePatchSize);
  }
  deleteCorners(expected);
}

// The regions outside the cue's scale range are left out, and those inside
// keep exactly the features (and order) they have in the full extraction,
// whether the detector describes them itself (HesAff) or the cue extraction
// describes them afterwards (the others).
TEST(Cues, ScaleRangeKeepsOnlyRegionsInside) {
  for (int extractor : {kExtHesAff, kExtMSER, kExtHesLap, kExtLDoG, kExtUniform}) {
    SCOPED_TRACE(kExtractorNames[extractor]);
    CueValues c = cueOf(extractor, kFeatSIFT);
    CueExtraction all, some;
    std::string error;
    ASSERT_TRUE(extractCue(fish(), c, false, all, error));
    c.minScale = 3;
    c.maxScale = 6;
    ASSERT_TRUE(extractCue(fish(), c, false, some, error));
    std::vector<size_t> inside;
    for (size_t i = 0; i < all.points.size(); i++)
      if (all.points[i].scale >= 3 && all.points[i].scale <= 6) inside.push_back(i);
    ASSERT_EQ(some.points.size(), inside.size());
    EXPECT_GT(inside.size(), 0u);
    EXPECT_LT(inside.size(), all.points.size());
    for (size_t k = 0; k < inside.size(); k++) {
      const InterestPoint &p = some.points[k], &q = all.points[inside[k]];
      EXPECT_TRUE(p.x == q.x && p.y == q.y && p.scale == q.scale && p.angle == q.angle) << k;
      EXPECT_EQ(some.features[k], all.features[inside[k]]) << k;
    }
  }
}

// A uniform grid region is described over the disc of three times its
// scale: none reaches past the border (patches of repeated border rows
// look alike in every photo and voted for objects along the border), while
// the grid still covers the image's inside at every scale that fits.
TEST(Cues, UniformGridRegionsLieInsideTheImage) {
  const FloatPlane image = fish();
  CueExtraction ex;
  std::string error;
  ASSERT_TRUE(extractCue(image, cueOf(kExtUniform, kFeatSIFT), false, ex, error)) << error;
  ASSERT_GT(ex.points.size(), 20u);
  float smallest = 1e9f, largest = 0;
  for (const InterestPoint &p : ex.points) {
    const float m = 3 * p.scale;
    EXPECT_GE(p.x - m, -0.5f) << p.x << " " << p.scale;
    EXPECT_GE(p.y - m, -0.5f) << p.y << " " << p.scale;
    EXPECT_LE(p.x + m, image.width - 0.5f) << p.x << " " << p.scale;
    EXPECT_LE(p.y + m, image.height - 0.5f) << p.y << " " << p.scale;
    smallest = std::min(smallest, p.scale);
    largest = std::max(largest, p.scale);
  }
  EXPECT_EQ(smallest, 4.0f);
  EXPECT_GE(largest, 8.0f);
}

TEST(Cues, MirroredPointsMapBackIntoTheImage) {
  const FloatPlane image = fish();
  const CueValues c = cueOf(kExtHesLap, kFeatSIFT);
  CueExtraction direct, mirrored;
  std::string error;
  ASSERT_TRUE(extractCue(image, c, false, direct, error)) << error;
  // The mirror image's mirror is the image: the same regions, x mapped back.
  ASSERT_TRUE(extractCueMirrored(mirrorPlane(image), c, mirrored, error)) << error;
  ASSERT_EQ(mirrored.points.size(), direct.points.size());
  ASSERT_GT(direct.points.size(), 0u);
  for (size_t i = 0; i < direct.points.size(); i++) {
    EXPECT_EQ(mirrored.points[i].x, image.width - 1 - direct.points[i].x);
    EXPECT_EQ(mirrored.points[i].y, direct.points[i].y);
    EXPECT_EQ(mirrored.features[i], direct.features[i]);
  }
}

TEST(Cues, FeatureTypesAndMissingOnes) {
  const struct {
    int extractor, feature;
    int dimension;  // 0: refused as not available
  } cases[] = {
      {kExtHesAff, kFeatPatch, kCuePatchSize * kCuePatchSize},
      {kExtHarLap, kFeatGLOH, 128},
      {kExtEdgeLap, kFeatSIFT, 128},
      {kExtMSER, kFeatSIFT, 128},
      {kExtHesAff, kFeatSURF64, 64},
      {kExtSURF, kFeatSURF128, 128},
      {kExtSURF, kFeatPatch2, 225},
      {kExtHarLap, kFeatPatch3, 225},
      {13, kFeatSIFT, 0},  // outside the name tables
      {kExtHesAff, 14, 0},
  };
  FloatPlane photo;
  std::string loadError;
  ASSERT_TRUE(loadGreyPlane(kHappyFish, photo, loadError)) << loadError;
  for (const auto &c : cases) {
    CueExtraction out;
    std::string error;
    const bool ok = extractCue(photo, cueOf(c.extractor, c.feature), false, out, error);
    if (c.dimension == 0) {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find("not available"), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(ok) << error;
    ASSERT_FALSE(out.features.empty()) << c.extractor;
    EXPECT_EQ((int)out.features[0].size(), c.dimension);
    EXPECT_EQ(out.features.size(), out.points.size());
  }
}

// The share of the image's own features that the description of their
// regions, given by centre and scale only, reproduces: some feature of the
// region within the matching similarity exp(-SSD / (D q)) >= R.
float reproducedShare(const FloatPlane &image, const CueValues &cue) {
  CueExtraction own;
  std::string error;
  EXPECT_TRUE(extractCue(image, cue, false, own, error)) << error;
  std::vector<int> kept;
  std::vector<FeatureValues> described;
  EXPECT_TRUE(describePoints(image, cue, own.points, kept, described, error)) << error;
  EXPECT_EQ(kept.size(), described.size());
  normalizeFeatureValues(own.features);
  normalizeFeatureValues(described);
  int reproduced = 0;
  for (size_t i = 0; i < own.points.size(); i++) {
    float best = 0;
    for (size_t f = 0; f < described.size(); f++)
      if (kept[f] == (int)i)
        best = std::max(best, featureSimilarity(own.features[i], described[f], cue.feature,
                                                (float)own.features[i].size() * 0.002f));
    if (best >= 0.7f) reproduced++;
  }
  EXPECT_GT(own.points.size(), 10u);
  return own.points.empty() ? 0.0f : (float)reproduced / (float)own.points.size();
}

TEST(Cues, GivenRegionsAreDescribedAsTheCueDescribesItsOwn) {
  FloatPlane image;
  std::string error;
  ASSERT_TRUE(loadGreyPlane(kHappyFish, image, error)) << error;
  const struct {
    int extractor;
    float least;  // share of the own features reproduced at least
  } cases[] = {{kExtHesLap, 0.95f}, {kExtHarLap, 0.95f}, {kExtHesAff, 0.7f}, {kExtHarAff, 0.7f}};
  for (const auto &c : cases)
    EXPECT_GE(reproducedShare(image, cueOf(c.extractor, kFeatSIFT)), c.least) << c.extractor;
}

TEST(Cues, DescribingGivenRegionsSaysWhichWereKept) {
  const FloatPlane image = fish();
  std::vector<InterestPoint> points = {InterestPoint{64, 48, 4.0f, 1, 0, 4, 4},
                                       InterestPoint{30, 30, 0.0f, 1, 0, 0, 0},
                                       InterestPoint{50, 40, 6.0f, 1, 0, 6, 6},
                                       InterestPoint{-500, 40, 6.0f, 1, 0, 6, 6}};
  std::vector<int> kept;
  std::vector<FeatureValues> features;
  std::string error;
  ASSERT_TRUE(describePoints(image, cueOf(kExtHesLap, kFeatSIFT), points, kept, features, error));
  ASSERT_FALSE(kept.empty());
  ASSERT_EQ(features.size(), kept.size());
  // Scale 0 describes nothing; a region has one feature per orientation,
  // so an index may repeat, in the order of the regions.
  for (size_t i = 0; i < kept.size(); i++) {
    EXPECT_NE(kept[i], 1);
    if (i > 0) {
      EXPECT_GE(kept[i], kept[i - 1]);
    }
    EXPECT_EQ(features[i].size(), 128u);
  }
  EXPECT_FALSE(describePoints(image, cueOf(99, kFeatSIFT), points, kept, features, error));
  EXPECT_NE(error.find("not available"), std::string::npos);
}

// describePoints in a thread of its own, which never described anything
// before: what it keeps per thread cannot reach the result.
void describeInNewThread(const FloatPlane &image, const CueValues &cue,
                         const std::vector<InterestPoint> &points, std::vector<int> &kept,
                         std::vector<FeatureValues> &features) {
  std::thread([&] {
    std::string error;
    EXPECT_TRUE(describePoints(image, cue, points, kept, features, error)) << error;
  }).join();
}

// An image's region descriptions are kept per cue while other cues are
// described: what comes back must be what a thread that never described
// anything makes.
TEST(Cues, DescriptionsKeptBetweenCuesAreThoseMadeAfresh) {
  const FloatPlane image = fish();
  std::vector<InterestPoint> points;
  for (int i = 0; i < 12; i++)
    points.push_back(InterestPoint{30 + 5 * i, 40 + (i % 3) * 6, 3.0f + 0.5f * (float)i, 1, 0, 3, 3});
  // Places that yield nothing (outside the image) among those that do.
  points.insert(points.begin() + 3, InterestPoint{-500, 40, 4.0f, 1, 0, 3, 3});
  points.push_back(InterestPoint{30, 5000, 4.0f, 1, 0, 3, 3});
  const CueValues a = cueOf(kExtHesLap, kFeatPatch), b = cueOf(kExtHarLap, kFeatSIFT);
  struct Described {
    std::vector<int> kept;
    std::vector<FeatureValues> features;
  };
  auto describe = [&](const CueValues &cue, const std::vector<InterestPoint> &which) {
    Described d;
    std::string error;
    EXPECT_TRUE(describePoints(image, cue, which, d.kept, d.features, error)) << error;
    return d;
  };
  Described freshA, freshB;
  std::thread([&] {
    freshA = describe(a, points);
    freshB = describe(b, points);
  }).join();
  ASSERT_FALSE(freshA.features.empty());
  // Half the regions first, the other cue, then all regions: half come
  // from what was kept.
  describe(a, std::vector<InterestPoint>(points.begin(), points.begin() + 6));
  describe(b, points);
  const Described again = describe(a, points);
  EXPECT_EQ(std::count(freshA.kept.begin(), freshA.kept.end(), 3), 0);
  EXPECT_EQ(again.kept, freshA.kept);
  EXPECT_EQ(again.features, freshA.features);
  const Described againB = describe(b, points);
  EXPECT_EQ(againB.features, freshB.features);
}

// Regions predicted at one pixel with nearby scales share places that are
// described once (an affine region's place on its pyramid level): each
// region must still get what it gets described alone, by a thread that
// never described anything.
TEST(Cues, RegionsSharingPlacesGetWhatEachGetsAlone) {
  const FloatPlane image = fish();
  std::vector<InterestPoint> points;
  for (float scale : {3.0f, 3.05f, 3.1f, 3.6f, 5.0f, 3.0f}) {
    const int x = points.size() == 5 ? 61 : 60;  // the last one a pixel aside
    points.push_back(InterestPoint{x, 45, scale, 1, 0, scale, scale});
  }
  for (const CueValues &cue : {cueOf(kExtHesAff, kFeatSIFT), cueOf(kExtHarAff, kFeatPatch),
                               cueOf(kExtHesLap, kFeatSIFT)}) {
    SCOPED_TRACE(cue.extractor);
    std::vector<int> kept, keptAlone;
    std::vector<FeatureValues> features, featuresAlone;
    describeInNewThread(image, cue, points, kept, features);
    for (size_t i = 0; i < points.size(); i++) {
      std::vector<int> k;
      std::vector<FeatureValues> f;
      describeInNewThread(image, cue, {points[i]}, k, f);
      for (size_t n = 0; n < f.size(); n++) keptAlone.push_back((int)i);
      featuresAlone.insert(featuresAlone.end(), f.begin(), f.end());
    }
    ASSERT_FALSE(features.empty());
    EXPECT_EQ(kept, keptAlone);
    EXPECT_EQ(features, featuresAlone);
  }
}

// The threads that resample the hypotheses of one image share its
// descriptions: threads describing the same places at once, in different
// orders and partly from what the others kept, must each get what a thread
// alone gets.
TEST(Cues, ThreadsDescribingOneImageAtOnceGetWhatOneGetsAlone) {
  const FloatPlane image = fish();
  std::vector<InterestPoint> points;
  for (int i = 0; i < 40; i++) {
    const float scale = 2.5f + 0.25f * (float)(i % 9);
    points.push_back(InterestPoint{25 + 2 * i, 35 + (i % 5) * 4, scale, 1, 0, scale, scale});
  }
  for (const CueValues &cue : {cueOf(kExtHesAff, kFeatSIFT), cueOf(kExtHesLap, kFeatPatch)}) {
    SCOPED_TRACE(cue.extractor);
    // Per point, what a thread that never described anything gets.
    std::vector<std::vector<FeatureValues>> alone(points.size());
    {
      std::vector<int> kept;
      std::vector<FeatureValues> features;
      describeInNewThread(image, cue, points, kept, features);
      for (size_t f = 0; f < kept.size(); f++) alone[(size_t)kept[f]].push_back(features[f]);
    }
    const size_t kThreads = 4;
    std::vector<std::vector<std::vector<FeatureValues>>> got(kThreads);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; t++)
      threads.emplace_back([&, t] {
        // Each thread its own order of the points: a rotation, and the
        // first part once more after the whole.
        std::vector<size_t> order;
        for (size_t i = 0; i < points.size(); i++) order.push_back((i + 7 * t) % points.size());
        for (size_t i = 0; i < points.size() / 2; i++) order.push_back(order[i]);
        std::vector<InterestPoint> mine;
        for (size_t i : order) mine.push_back(points[i]);
        std::vector<int> kept;
        std::vector<FeatureValues> features;
        std::string threadError;
        EXPECT_TRUE(describePoints(image, cue, mine, kept, features, threadError)) << threadError;
        got[t].assign(mine.size(), {});
        for (size_t f = 0; f < kept.size(); f++) got[t][(size_t)kept[f]].push_back(features[f]);
        std::vector<std::vector<FeatureValues>> byPoint(points.size());
        for (size_t k = 0; k < order.size(); k++) {
          if (k >= points.size()) {
            EXPECT_EQ(got[t][k], got[t][k - points.size()]);
            continue;
          }
          byPoint[order[k]] = got[t][k];
        }
        got[t] = byPoint;
      });
    for (std::thread &th : threads) th.join();
    size_t described = 0;
    for (const std::vector<FeatureValues> &f : alone) described += f.empty() ? 0 : 1;
    EXPECT_GT(described, points.size() / 2);
    for (size_t t = 0; t < kThreads; t++) EXPECT_EQ(got[t], alone) << t;
  }
}

// A headless run prepares the describing of its image (copy, sampler,
// pyramid) in another thread, from a plane equal to the run's: the run's
// threads must then get what a thread that prepared nothing gets.
TEST(Cues, DescribingPreparedByAnotherThreadGivesWhatDescribingAloneGives) {
  const FloatPlane image = fish();
  std::vector<InterestPoint> points;
  for (int i = 0; i < 16; i++) {
    const float scale = 2.5f + 0.5f * (float)(i % 5);
    points.push_back(InterestPoint{30 + 4 * i, 40 + (i % 4) * 5, scale, 1, 0, scale, scale});
  }
  for (const CueValues &cue : {cueOf(kExtHesAff, kFeatSIFT), cueOf(kExtHesLap, kFeatPatch)}) {
    SCOPED_TRACE(cue.extractor);
    std::vector<int> kept, keptPrepared;
    std::vector<FeatureValues> features, featuresPrepared;
    describeInNewThread(image, cue, points, kept, features);
    std::shared_ptr<void> prepared;
    std::thread([&] { prepared = prepareDescribing(image, cue); }).join();
    ASSERT_TRUE(prepared);
    const FloatPlane equal = image;  // another plane of the same pixels
    describeInNewThread(equal, cue, points, keptPrepared, featuresPrepared);
    ASSERT_FALSE(features.empty());
    EXPECT_EQ(keptPrepared, kept);
    EXPECT_EQ(featuresPrepared, features);
  }
  EXPECT_FALSE(prepareDescribing(FloatPlane(8, 8), cueOf(kExtHesAff, kFeatSIFT)));
}

// A headless run's extraction made ahead matches its features as they come:
// the image's own once they are described, the fine octave's a block at a
// time (affine extractors) or at the end. Its matches must be those of the
// features it gives, scaled to unit length and matched at once, also when the
// matcher gives none to the first askings, as before the codebook is read
// (those features matched at the end). The image's own regions and the fine
// octave's blocks ask in either order.
TEST(Cues, MatchedAlongTheExtractionGivesTheMatchesOfItsFeatures) {
  FloatPlane image;
  std::string error;
  ASSERT_TRUE(loadGreyPlane(kHappyFish, image, error)) << error;
  const struct {
    int extractor, feature;
    bool mirrored;
    int from, to;  // the matcher gives none to its askings from .. to - 1
  } cases[] = {{kExtHesAff, kFeatSIFT, false, 0, 0}, {kExtHarAff, kFeatSIFT, true, 0, 0},
               {kExtHesAff, kFeatSIFT, false, 0, 1}, {kExtHesAff, kFeatSIFT, false, 0, 3},
               {kExtHesLap, kFeatSIFT, false, 0, 0}, {kExtHesAff, kFeatPatch, false, 0, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(kExtractorNames[c.extractor]) + "/" + kFeatureNames[c.feature] +
                 (c.mirrored ? " mirrored" : "") + " none " + std::to_string(c.from) + ".." +
                 std::to_string(c.to));
    CueValues cue = cueOf(c.extractor, c.feature);
    cue.simThreshold = c.feature == kFeatPatch ? 0.9f : 0.6f;
    cue.ssdNormalizer = 0.004f;
    CueExtraction plain;
    ASSERT_TRUE(c.mirrored ? extractCueMirrored(image, cue, plain, error, 1.0f, true)
                           : extractCue(image, cue, false, plain, error, 1.0f, true))
        << error;
    std::vector<FeatureValues> unit = plain.features;
    normalizeFeatureValues(unit);
    ASSERT_GT(unit.size(), 40u);
    std::vector<FeatureValues> centres;
    for (size_t i = 0; i < unit.size(); i += 7) centres.push_back(unit[i]);
    const MatchList expected =
        matchToCodebook(unit, centres, cue.feature, cue.simThreshold, cue.ssdNormalizer);
    auto matcher = std::make_shared<const CodebookMatcher>(centres, cue.feature, cue.simThreshold,
                                                           cue.ssdNormalizer);
    std::atomic<int> asked{0};
    MatchesAlong along;
    along.matcher = [&]() -> std::shared_ptr<const CodebookMatcher> {
      const int n = asked++;
      return n >= c.from && n < c.to ? nullptr : matcher;
    };
    CueExtraction ex;
    ASSERT_TRUE(c.mirrored
                    ? extractCueMirrored(image, cue, ex, error, 1.0f, true, nullptr, &along)
                    : extractCue(image, cue, false, ex, error, 1.0f, true, nullptr, &along))
        << error;
    EXPECT_EQ(ex.features, plain.features);
    ASSERT_EQ(along.used, matcher);
    ASSERT_EQ(along.matches.size(), expected.size());
    size_t matched = 0;
    for (size_t i = 0; i < expected.size(); i++) {
      ASSERT_EQ(along.matches[i].size(), expected[i].size()) << i;
      for (size_t k = 0; k < expected[i].size(); k++) {
        EXPECT_EQ(along.matches[i][k].cluster, expected[i][k].cluster);
        EXPECT_EQ(along.matches[i][k].similarity, expected[i][k].similarity);
      }
      matched += expected[i].empty() ? 0 : 1;
    }
    EXPECT_GT(matched, centres.size());
    EXPECT_TRUE(matcher->sameAs(std::vector<FeatureValues>(centres), cue.feature,
                                cue.simThreshold, cue.ssdNormalizer));
  }
}

// Matching the features as they are described (make-detector's runs on a
// busy photo) must give the points and matches of an extraction whose
// features are all kept, scaled to unit length and matched at once: the
// extractors whose records are taken as they are described, one that
// describes as it finds (HesAff), regions with several orientations
// (uniform), the fine octave and the mirror image.
TEST(Cues, MatchedAsDescribedGivesTheMatchesOfTheKeptFeatures) {
  FloatPlane image;
  std::string error;
  ASSERT_TRUE(loadGreyPlane(kHappyFish, image, error)) << error;
  const struct {
    int extractor, feature;
    bool mirrored, fineOctave;
    float R;
  } cases[] = {{kExtHarHesLap, kFeatPatch, false, false, 0.9f},
               {kExtEdgeLap, kFeatPatch, false, false, 0.9f},
               {kExtUniform, kFeatPatch, true, false, 0.8f},
               {kExtHesAff, kFeatPatch, false, false, 0.9f},
               {kExtHesLap, kFeatSIFT, false, true, 0.6f},
               {kExtMSER, kFeatSIFT, true, false, 0.6f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(kExtractorNames[c.extractor]) + "/" + kFeatureNames[c.feature] +
                 (c.mirrored ? " mirrored" : ""));
    CueValues cue = cueOf(c.extractor, c.feature);
    cue.simThreshold = c.R;
    cue.ssdNormalizer = 0.004f;
    CueExtraction all;
    ASSERT_TRUE(c.mirrored ? extractCueMirrored(image, cue, all, error, 1.0f, c.fineOctave)
                           : extractCue(image, cue, false, all, error, 1.0f, c.fineOctave))
        << error;
    normalizeFeatureValues(all.features);
    ASSERT_GT(all.features.size(), 40u);
    // Every seventh feature a centre: each of those matches itself, others
    // match some and miss others.
    std::vector<FeatureValues> centres;
    for (size_t i = 0; i < all.features.size(); i += 7) centres.push_back(all.features[i]);
    const MatchList expected =
        matchToCodebook(all.features, centres, cue.feature, cue.simThreshold, cue.ssdNormalizer);
    const CodebookMatcher matcher(centres, cue.feature, cue.simThreshold, cue.ssdNormalizer);
    std::vector<InterestPoint> points;
    MatchList matches;
    ASSERT_TRUE(extractCueMatched(image, cue, c.mirrored, matcher, points, matches, error, 1.0f,
                                  c.fineOctave))
        << error;
    ASSERT_EQ(points.size(), all.points.size());
    ASSERT_EQ(matches.size(), expected.size());
    size_t matched = 0;
    for (size_t i = 0; i < points.size(); i++) {
      const InterestPoint &a = points[i], &b = all.points[i];
      EXPECT_TRUE(a.x == b.x && a.y == b.y && a.scale == b.scale && a.angle == b.angle &&
                  a.l1 == b.l1 && a.l2 == b.l2)
          << i;
      ASSERT_EQ(matches[i].size(), expected[i].size()) << i;
      for (size_t k = 0; k < matches[i].size(); k++) {
        EXPECT_EQ(matches[i][k].cluster, expected[i][k].cluster);
        EXPECT_EQ(matches[i][k].similarity, expected[i][k].similarity);
      }
      matched += matches[i].empty() ? 0 : 1;
    }
    EXPECT_GT(matched, centres.size());
  }
}

// Features handed over one by one are those describePoints copies out, in
// its order for every point.
TEST(Cues, DescribedFeaturesHandedOverAreThoseCopiedOut) {
  const FloatPlane image = fish();
  std::vector<InterestPoint> points;
  for (int i = 0; i < 30; i++) {
    const float scale = 2.5f + 0.3f * (float)(i % 7);
    points.push_back(InterestPoint{20 + 3 * i, 30 + (i % 4) * 8, scale, 1, 0, scale, scale});
  }
  points.push_back(InterestPoint{-500, 40, 4.0f, 1, 0, 3, 3});
  for (const CueValues &cue : {cueOf(kExtHarHesLap, kFeatPatch), cueOf(kExtHesAff, kFeatSIFT)}) {
    SCOPED_TRACE(cue.extractor);
    std::string error;
    std::vector<int> kept;
    std::vector<FeatureValues> features;
    ASSERT_TRUE(describePoints(image, cue, points, kept, features, error)) << error;
    std::vector<std::vector<FeatureValues>> copied(points.size()), handed(points.size());
    for (size_t f = 0; f < kept.size(); f++) copied[(size_t)kept[f]].push_back(features[f]);
    ASSERT_TRUE(describePointsEach(
        image, cue, points,
        [&](size_t p, const float *values, size_t n) {
          handed[p].push_back(FeatureValues(values, values + n));
        },
        error))
        << error;
    EXPECT_GT(kept.size(), points.size());
    EXPECT_EQ(handed, copied);
    EXPECT_FALSE(describePointsEach(image, cueOf(99, kFeatSIFT), points,
                                    [](size_t, const float *, size_t) {}, error));
  }
}

TEST(GreyPlanes, RescaleKeepsAConstantAndFailsCleanly) {
  FloatPlane p(10, 8, 100.0f);
  const FloatPlane half = rescalePlane(p, 0.5f), big = rescalePlane(p, 1.5f);
  EXPECT_EQ(half.width, 5);
  EXPECT_EQ(big.height, 12);
  for (float v : half.px) EXPECT_FLOAT_EQ(v, 100.0f);
  for (float v : big.px) EXPECT_FLOAT_EQ(v, 100.0f);
  FloatPlane out;
  std::string error;
  EXPECT_FALSE(loadGreyPlane("/nonexistent.png", out, error));
  EXPECT_NE(error.find("/nonexistent.png"), std::string::npos);
}

}  // namespace

namespace {

// Clustering sees features in matching form: squared distances of Patch
// features follow their correlation, those of the other types their SSD.
TEST(Cues, MatchingFormFollowsTheMatchingMeasure) {
  const FeatureValues a = {10, 12, 15, 11, 30, 9}, b = {20, 25, 28, 21, 50, 22};
  for (int type : {(int)kFeatPatch, (int)kFeatSIFT}) {
    SCOPED_TRACE(type);
    std::vector<FeatureValues> f = {a, b};
    matchingForm(f, type);
    double lengthA = 0, meanA = 0;
    for (float v : f[0]) {
      lengthA += (double)v * v;
      meanA += v;
    }
    EXPECT_NEAR(lengthA, 1.0, 1e-5);
    if (type == kFeatPatch) {
      EXPECT_NEAR(meanA, 0.0, 1e-5);
      EXPECT_NEAR(sumSquaredDifference(f[0], f[1]), 2 * (1 - correlation(a, b)), 1e-5);
    } else {
      EXPECT_GT(meanA, 0.5);
    }
  }
  std::vector<FeatureValues> flat = {FeatureValues(5, 7.0f)};
  matchingForm(flat, kFeatPatch);
  for (float v : flat[0]) EXPECT_EQ(v, 0.0f);
}

// Vectors are scaled to unit length four at a time where four in a row
// share a length: each must come out as it does alone.
TEST(Cues, NormalisingSideBySideScalesEachVectorAsAlone) {
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0f, 2.0f);
  const int lengths[] = {961, 961, 961, 961, 961, 128, 128, 128, 128, 961, 961, 961};
  std::vector<FeatureVector> features;
  for (int n : lengths) {
    FeatureVector v(n);
    for (int i = 0; i < n; i++) v[i] = noise(random);
    features.push_back(v);
  }
  features[6] = FeatureVector(128, 0.0f);  // nothing to scale
  Codebook book;
  std::vector<FeatureVector> together = features;
  book.normalizeFeatures(together, kFeatSIFT);
  for (size_t i = 0; i < features.size(); i++) {
    std::vector<FeatureVector> alone = {features[i]};
    book.normalizeFeatures(alone, kFeatSIFT);
    EXPECT_EQ(alone[0].getData(), together[i].getData()) << i;
  }
  double length = 0;
  for (float v : together[0].getData()) length += (double)v * v;
  EXPECT_NEAR(length, 1.0, 1e-5);
  EXPECT_EQ(together[6].getData(), features[6].getData());
}

}  // namespace

namespace {

struct MatchCase {
  int type;
  float R, q;
};

// matchToCodebook must list exactly the clusters, and the similarities, that
// comparing each pair with featureSimilarity gives.
void expectEveryPairsMatches(const std::vector<FeatureValues> &features,
                             const std::vector<FeatureValues> &centres,
                             std::initializer_list<MatchCase> cases) {
  for (const MatchCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.R << " " << c.q);
    const MatchList matches = matchToCodebook(features, centres, c.type, c.R, c.q);
    ASSERT_EQ(matches.size(), features.size());
    size_t listed = 0;
    for (size_t i = 0; i < features.size(); i++) {
      std::vector<ClusterMatch> expected;
      for (size_t k = 0; k < centres.size(); k++) {
        if (centres[k].size() != features[i].size()) continue;
        const float sim = featureSimilarity(features[i], centres[k], c.type,
                                            (float)features[i].size() * c.q);
        if (sim >= c.R) expected.push_back(ClusterMatch{(int)k, sim});
      }
      ASSERT_EQ(matches[i].size(), expected.size()) << "feature " << i;
      for (size_t m = 0; m < expected.size(); m++) {
        EXPECT_EQ(matches[i][m].cluster, expected[m].cluster);
        EXPECT_EQ(matches[i][m].similarity, expected[m].similarity);
      }
      listed += expected.size();
    }
    // Neither everything nor nothing matched, so the cut-off was exercised.
    EXPECT_GT(listed, 0u);
    EXPECT_LT(listed, features.size() * centres.size());
  }
}

// The matcher centres each vector once and stops a sum of squares early.
TEST(Cues, CodebookMatchingListsWhatEachPairGives) {
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  const size_t dimension = 100;
  std::vector<FeatureValues> centres(40, FeatureValues(dimension));
  for (FeatureValues &c : centres)
    for (float &v : c) v = noise(random);
  // A constant centre (no correlation) and, breaking a run of equal ones, a
  // centre of another size.
  centres[3] = FeatureValues(dimension, 0.5f);
  centres[20].pop_back();
  std::vector<FeatureValues> features;
  for (const FeatureValues &c : centres)
    for (float spread : {0.05f, 0.3f, 1.0f}) {  // near, farther and unrelated
      FeatureValues f = c;
      for (float &v : f) v += spread * noise(random);
      features.push_back(f);
    }
  features.push_back(FeatureValues(dimension - 1, 1.0f));  // another size: no match
  features.push_back(FeatureValues());
  expectEveryPairsMatches(features, centres,
                          {MatchCase{kFeatPatch, 0.9f, 0}, MatchCase{kFeatPatch, 0.5f, 0},
                           MatchCase{kFeatSIFT, 0.9f, 0.05f}, MatchCase{kFeatSIFT, 0.3f, 0.1f},
                           MatchCase{kFeatSIFT, 0.05f, 0.5f}});
  // A pair whose similarity is the threshold itself is listed, and one a
  // float step below it is not, whatever shortcut the matching takes.
  const float q = 0.05f;
  for (size_t i : {0u, 1u, 2u}) {
    const float Q = (float)features[i].size() * q;
    const float R = featureSimilarity(features[i], centres[0], kFeatSIFT, Q);
    ASSERT_GT(R, 0.0f) << i;
    auto listsCentre0 = [&](float threshold) {
      const MatchList m = matchToCodebook({features[i]}, centres, kFeatSIFT, threshold, q);
      for (const ClusterMatch &c : m[0])
        if (c.cluster == 0) return true;
      return false;
    };
    EXPECT_TRUE(listsCentre0(R)) << i;
    EXPECT_FALSE(listsCentre0(std::nextafter(R, 2.0f))) << i;
  }
}

// Patches vary smoothly, so the bound from their cells' means and
// remainders lies close to the correlation and turns most pairs away:
// smooth 31 x 31 patches (a few waves and a little noise) near, around and
// far from the centres, and a few of another length, must be listed as
// comparing every pair gives, and a pair at the threshold itself is listed
// while a float step above it is not.
TEST(Cues, PatchMatchingOfSmoothPatchesListsWhatEachPairGives) {
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  const int side = 31;
  auto smooth = [&] {
    FeatureValues v((size_t)(side * side), 0.0f);
    for (int wave = 0; wave < 4; wave++) {
      const float fx = 0.3f * uniform(random), fy = 0.3f * uniform(random);
      const float phase = 6.28f * uniform(random), amplitude = noise(random);
      for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
          v[(size_t)(y * side + x)] += amplitude * std::cos(fx * x + fy * y + phase);
    }
    for (float &f : v) f += 0.05f * noise(random);
    return v;
  };
  std::vector<FeatureValues> centres;
  for (int k = 0; k < 48; k++) centres.push_back(smooth());
  centres[5] = FeatureValues(side * side, 2.0f);  // flat: no correlation
  std::vector<FeatureValues> features;
  for (const FeatureValues &c : centres)
    for (float mix : {0.1f, 0.4f, 0.7f, 1.0f}) {
      const FeatureValues other = smooth();
      FeatureValues f = c;
      for (size_t i = 0; i < f.size(); i++) f[i] = (1 - mix) * c[i] + mix * other[i];
      features.push_back(f);
    }
  features.push_back(FeatureValues(100, 1.0f));
  expectEveryPairsMatches(features, centres,
                          {MatchCase{kFeatPatch, 0.9f, 0}, MatchCase{kFeatPatch, 0.7f, 0},
                           MatchCase{kFeatPatch, 0.98f, 0}, MatchCase{kFeatPatch, 1e-5f, 0}});
  for (size_t i : {0u, 1u, 5u, 9u}) {
    const float R = featureSimilarity(features[i], centres[i / 4], kFeatPatch, 0);
    ASSERT_GT(R, 0.0f) << i;
    auto listsCentre = [&](float threshold) {
      const MatchList m = matchToCodebook({features[i]}, centres, kFeatPatch, threshold, 0);
      for (const ClusterMatch &c : m[0])
        if (c.cluster == (int)(i / 4)) return true;
      return false;
    };
    EXPECT_TRUE(listsCentre(R)) << i;
    EXPECT_FALSE(listsCentre(std::nextafter(R, 2.0f))) << i;
  }
}

// Unit vectors of non-negative values, as SIFT gives, most pairs far apart:
// the bound from the norms of blocks of values turns most pairs away before
// their values are compared. A length that is no multiple of the blocks, a
// few features of another length, and a first centre of another length
// (which then compares every pair value by value).
TEST(Cues, CodebookMatchingOfUnitVectorsListsWhatEachPairGives) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  auto unit = [](FeatureValues v) {
    double sum = 0;
    for (float &x : v) {
      x = std::max(x, 0.0f);
      sum += (double)x * x;
    }
    for (float &x : v) x = (float)(x / std::sqrt(sum));
    return v;
  };
  const size_t dimension = 130;
  std::vector<FeatureValues> centres(70, FeatureValues(dimension));
  for (FeatureValues &c : centres) {
    for (float &v : c) v = uniform(random) < 0.7f ? 0.0f : uniform(random);
    c = unit(c);
  }
  centres[45] = unit(FeatureValues(dimension - 2, 1.0f));
  std::vector<FeatureValues> features;
  for (const FeatureValues &c : centres)
    for (float spread : {0.01f, 0.03f, 0.06f, 0.5f}) {
      FeatureValues f = c;
      for (float &v : f) v += spread * noise(random);
      features.push_back(unit(f));
    }
  const std::initializer_list<MatchCase> cases = {MatchCase{kFeatSIFT, 0.7f, 0.004f},
                                                   MatchCase{kFeatSIFT, 0.95f, 0.004f},
                                                   MatchCase{kFeatSIFT, 0.5f, 0.01f}};
  expectEveryPairsMatches(features, centres, cases);
  std::swap(centres[0], centres[45]);
  expectEveryPairsMatches(features, centres, cases);
}

}  // namespace

// The DoG extractors' regions turn with the image: on the image turned a
// quarter (pixels exactly rotated), the region found at the turned place
// and scale of a region of the image is described as that region was (71
// of 121 and 84 of 147 on the painting). With the positions half a pyramid
// pixel off no region had a counterpart there; with the detector's angle
// taken in the wrong sense 2 of them were described alike.
class DogCueTurns : public ::testing::TestWithParam<int> {};

TEST_P(DogCueTurns, RegionsOfATurnedImageAreDescribedAlike) {
  FloatPlane image;
  std::string error;
  ASSERT_TRUE(loadGreyPlane(TEST_DATA_DIR "/scenes/starry.png", image, error)) << error;
  // Clockwise: (x, y) goes to (height - 1 - y, x).
  FloatPlane turned(image.height, image.width);
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) turned.at(image.height - 1 - y, x) = image.at(x, y);
  const CueValues cue = cueOf(GetParam(), kFeatSIFT);
  CueExtraction upright, quarter;
  ASSERT_TRUE(extractCue(image, cue, false, upright, error)) << error;
  ASSERT_TRUE(extractCue(turned, cue, false, quarter, error)) << error;
  ASSERT_GT(upright.points.size(), 100u);
  int counterparts = 0, alike = 0;
  for (size_t i = 0; i < upright.points.size(); i++) {
    const InterestPoint &p = upright.points[i];
    float nearest = 1e30f;
    bool found = false;
    for (size_t j = 0; j < quarter.points.size(); j++) {
      const InterestPoint &q = quarter.points[j];
      if (std::abs(q.x - (image.height - 1 - p.y)) > 1 || std::abs(q.y - p.x) > 1 ||
          std::fabs(q.scale - p.scale) > 0.01f * p.scale)
        continue;
      found = true;
      float d = 0;
      for (size_t k = 0; k < upright.features[i].size(); k++) {
        const float e = upright.features[i][k] - quarter.features[j][k];
        d += e * e;
      }
      nearest = std::min(nearest, d);
    }
    if (!found) continue;
    counterparts++;
    float norm = 0;
    for (float v : upright.features[i]) norm += v * v;
    alike += nearest < 0.1f * norm;  // within a third of its length
  }
  ASSERT_GT(counterparts, 50);
  EXPECT_GT(alike, counterparts / 2) << alike << " of " << counterparts;
}

INSTANTIATE_TEST_SUITE_P(LaplaceAndEdges, DogCueTurns, ::testing::Values(kExtLDoG, kExtEDoG),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::string(info.param == kExtLDoG ? "LDoG" : "eDoG");
                         });
