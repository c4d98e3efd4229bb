// A cue's features limited by the test image's segmentation map.
#include <gtest/gtest.h>

#include <QImage>

#include "recognition/outside/featureCue.h"
#include "recognition/outside/model/foregroundMap.h"

namespace {

// Outputs of one run: the kept points with their features and patches, and the mirrored points
// with their own features.
struct Extracted {
  std::vector<InterestPoint> points, mirrored;
  std::vector<FeatureVector> features, mirroredFeatures;
  std::vector<OpGrayImage> patches;
};

// The widget is declared before the cue, so its params exist when the cue is built from them;
// SetUp opens the scale range from 0 to 1e6 so that the scale range drops no region.
class CueMap : public testing::Test {
 protected:
  CueWidget widget;
  FeatureCue cue{widget.params()};
  OpGrayImage image{QImage(TEST_DATA_DIR "/fish_128x96.png")};

  void SetUp() override {
    CueValues c;
    c.extractor = kExtHesLap;
    c.feature = kFeatSIFT;
    c.minScale = 0;
    c.maxScale = 1e6f;
    widget.params()->setValues(c);
    ASSERT_EQ(image.width(), 128);
  }

  // processImage extracts points, patches and features under the map, then getMirroredFeatures
  // derives mirrored points and features from those kept points under the same map.
  Extracted run(const OpGrayImage &map) {
    Extracted e;
    int type = kFeatSIFT;
    std::vector<InterestPoint> all;
    cue.processImage("fish.png", image, map, QImage(), type, all, e.points, e.patches, e.features,
                     false, false);
    cue.getMirroredFeatures(image, map, e.points, e.features, e.mirrored, e.mirroredFeatures,
                            false);
    return e;
  }
};

// The points (with their features) of `all` that lie left of column x.
void expectLeftPart(const std::vector<InterestPoint> &all, const std::vector<FeatureVector> &allF,
                    const std::vector<InterestPoint> &kept, const std::vector<FeatureVector> &keptF,
                    int x) {
  // Indices of the left points in their original order, so kept[k] must match the k-th of them:
  // order is checked as well as count.
  std::vector<size_t> left;
  for (size_t i = 0; i < all.size(); i++)
    if (all[i].x < x) left.push_back(i);
  ASSERT_EQ(kept.size(), left.size());
  ASSERT_EQ(keptF.size(), left.size());
  for (size_t k = 0; k < left.size(); k++) {
    EXPECT_EQ(kept[k].x, all[left[k]].x);
    EXPECT_EQ(kept[k].y, all[left[k]].y);
    EXPECT_EQ(keptF[k].getData(), allF[left[k]].getData());
  }
}

TEST_F(CueMap, AMapThatBlanksHalfTheImageRemovesTheFeaturesThere) {
  // An all-zero map limits nothing (see the ForegroundMap test below), so this is the full
  // extraction to compare against.
  const Extracted none = run(OpGrayImage(128, 96));  // the program's "no map": all zero
  ASSERT_GT(none.points.size(), 10u);
  ASSERT_EQ(none.patches.size(), none.points.size());
  int right = 0, mirroredRight = 0;
  for (const InterestPoint &p : none.points) right += p.x >= 64;
  for (const InterestPoint &p : none.mirrored) mirroredRight += p.x >= 64;
  ASSERT_GT(right, 0);
  ASSERT_GT(mirroredRight, 0);

  // Foreground is columns 0 to 63 only, so every point with x of 64 or more must be removed.
  OpGrayImage half(128, 96);
  for (int y = 0; y < 96; y++)
    for (int x = 0; x < 64; x++) half(x, y) = 255.0f;
  const Extracted left = run(half);
  ASSERT_GT(left.points.size(), 0u);
  expectLeftPart(none.points, none.features, left.points, left.features, 64);
  EXPECT_EQ(left.patches.size(), left.points.size());
  expectLeftPart(none.mirrored, none.mirroredFeatures, left.mirrored, left.mirroredFeatures, 64);

  // A map of another size limits nothing.
  OpGrayImage other(129, 96, 255.0f);
  for (int x = 0; x < 129; x++) other(x, 0) = 0.0f;
  // The map is 129 wide against the image's 128, so it limits nothing and the counts must equal
  // the full run's.
  const Extracted all = run(other);
  EXPECT_EQ(all.points.size(), none.points.size());
  EXPECT_EQ(all.mirrored.size(), none.mirrored.size());
}

// A map limits only when its size equals the given width and height and some pixel is non-zero:
// the 4x3 map fails for 3x4.
TEST(ForegroundMap, OnlyAMapOfTheImagesSizeWithForegroundLimits) {
  OpGrayImage map(4, 3);
  EXPECT_FALSE(mapLimitsFeatures(map, 4, 3));  // all zero
  map(3, 2) = 1.0f;
  EXPECT_TRUE(mapLimitsFeatures(map, 4, 3));
  EXPECT_FALSE(mapLimitsFeatures(map, 3, 4));
  EXPECT_FALSE(mapLimitsFeatures(OpGrayImage(), 0, 0));

  CueExtraction ex;
  for (int i = 0; i < 4; i++) {
    InterestPoint p;
    p.x = i;
    p.y = 2;
    ex.points.push_back(p);
    ex.features.push_back(FeatureValues(2, (float)i));
  }
  // Point 0 is off the image, and points 1 and 2 fall on zero pixels, so only (3,2) and its
  // feature of twos (3.0) remain.
  ex.points[0].x = -1;  // off the image
  keepForeground(map, 4, 3, ex);
  ASSERT_EQ(ex.points.size(), 1u);
  EXPECT_EQ(ex.points[0].x, 3);
  EXPECT_EQ(ex.features[0], FeatureValues(2, 3.0f));
  EXPECT_TRUE(ex.patches.empty());
}

}  // namespace
