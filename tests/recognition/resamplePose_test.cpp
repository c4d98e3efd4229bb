// The pose of a hypothesis's object, fitted to matched features: turned,
// scaled, tilted and shifted objects among wrong matches, and the upright
// pose when nothing agrees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <random>

#include "recognition/outside/model/regionPrediction.h"
#include "recognition/runSteps.h"
#include "tests/recognition/hypothesisAt.h"

namespace {

struct TruePose {
  float angle, scale, squeeze, shiftX, shiftY;
  // Image offset of the object offset (dx, dy): squeezed along x after the
  // turn, as a tilt about the vertical axis shows it.
  void map(float dx, float dy, float &x, float &y) const {
    const float a = angle * 3.14159265f / 180.0f;
    x = squeeze * scale * (std::cos(a) * dx - std::sin(a) * dy) + shiftX;
    y = scale * (std::sin(a) * dx + std::cos(a) * dy) + shiftY;
  }
};

// Features of a 200 x 150 object seen in the pose around (320, 240), each
// matched with its own occurrence and two wrong ones, plus as many features
// of clutter with wrong occurrences.
std::vector<PoseCorrespondence> seen(const TruePose &pose, std::mt19937 &random) {
  std::uniform_real_distribution<float> ox(-100, 100), oy(-75, 75), px(160, 480), py(120, 360),
      ratio(1, 6);
  std::vector<PoseCorrespondence> pairs;
  for (int i = 0; i < 80; i++) {
    const float dx = ox(random), dy = oy(random), r = ratio(random);
    float x, y;
    pose.map(dx, dy, x, y);
    const float s = r * pose.scale;
    pairs.push_back({320 + x, 240 + y, s, dx, dy, r, 1.0f});
    for (int wrong = 0; wrong < 2; wrong++)
      pairs.push_back({320 + x, 240 + y, s, ox(random), oy(random), r, 1.0f});
    pairs.push_back({px(random), py(random), s, ox(random), oy(random), r, 1.0f});
  }
  return pairs;
}

TEST(ResamplePose, FitFindsTurnedScaledTiltedAndShiftedObjects) {
  std::mt19937 random(7);
  const TruePose cases[] = {{0, 1.0f, 1.0f, 0, 0},
                            {17, 0.9f, 1.0f, 8, -5},
                            {-24, 1.1f, 0.8f, -10, 6},
                            {9, 0.95f, 0.85f, 3, 12}};
  for (const TruePose &t : cases) {
    SCOPED_TRACE(t.angle);
    const ObjectPose pose = fitObjectPose(hypothesisAt(320, 240, 1.0f), 200, 150, seen(t, random));
    // Where the fitted pose puts the object's corners and centre.
    const std::array<float, 2> offsets[] = {{-100, -75}, {100, 75}, {100, -75}, {0, 0}};
    for (const std::array<float, 2> &offset : offsets) {
      float x, y;
      t.map(offset[0], offset[1], x, y);
      const float fx = pose.shiftX + pose.a11 * offset[0] + pose.a12 * offset[1];
      const float fy = pose.shiftY + pose.a21 * offset[0] + pose.a22 * offset[1];
      EXPECT_NEAR(fx, x, 2.0f) << offset[0] << "," << offset[1];
      EXPECT_NEAR(fy, y, 2.0f) << offset[0] << "," << offset[1];
    }
    EXPECT_NEAR(pose.scale, t.scale * std::sqrt(t.squeeze), 0.03f);
  }
}

TEST(ResamplePose, UprightWithoutAgreementAndAsTheHypothesisPredicts) {
  const Hypothesis h = hypothesisAt(100, 80, 2.0f);
  // Too few pairs leave the hypothesis upright.
  const std::vector<PoseCorrespondence> few = {{100, 80, 2, 0, 0, 1, 1}, {120, 80, 2, 10, 0, 1, 1}};
  EXPECT_TRUE(fitObjectPose(h, 64, 128, few).upright);
  EXPECT_TRUE(fitObjectPose(h, 64, 128, {}).upright);
  // A hypothesis without size cannot be posed.
  std::mt19937 random(3);
  EXPECT_TRUE(fitObjectPose(hypothesisAt(320, 240, 0.0f), 200, 150, seen({0, 1, 1, 0, 0}, random)).upright);

  // The upright pose predicts exactly the hypothesis's regions.
  Occurrence o;
  o.dx = -10.25f;
  o.dy = 4.75f;
  o.ratio = 1.5f;
  const ObjectPose upright = uprightPose(h);
  for (int W : {90, 89}) {
    InterestPoint a, b;
    EXPECT_EQ(predictRegionInPose(h, upright, o, 3.0f, W, 100, a),
              predictRegion(h, o, 3.0f, W, 100, b));
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.scale, b.scale);
  }
  // A pose turned by 90 degrees and shifted moves the region and keeps its
  // scale; it is dropped where it leaves the image.
  ObjectPose turned = upright;
  turned.upright = false;
  turned.a11 = turned.a22 = 0;
  turned.a12 = -2;
  turned.a21 = 2;
  turned.shiftX = 5;
  InterestPoint p;
  ASSERT_TRUE(predictRegionInPose(h, turned, o, 3.0f, 200, 200, p));
  EXPECT_EQ(p.x, (int)roundf(-2 * 4.75f + 105));
  EXPECT_EQ(p.y, (int)roundf(2 * -10.25f + 80));
  EXPECT_FLOAT_EQ(p.scale, 3.0f);
  EXPECT_FALSE(predictRegionInPose(h, turned, o, 3.0f, 104, 200, p));
}

// The pairs of a vector read back in runs of a given length.
class RunsOf : public PosePairSource {
 public:
  RunsOf(const std::vector<PoseCorrespondence> &pairs, size_t length)
      : m_pairs(pairs), m_length(length) {}
  void rewind() override { m_at = 0; }
  const PoseCorrespondence *next(size_t &count) override {
    count = std::min(m_length, m_pairs.size() - m_at);
    const PoseCorrespondence *run = m_pairs.data() + m_at;
    m_at += count;
    return run;
  }

 private:
  const std::vector<PoseCorrespondence> &m_pairs;
  size_t m_length, m_at = 0;
};

// A busy image's pairs are read run by run: the pose is the same to the
// bit however the runs cut them, down to runs too short to leave the
// hypothesis posed on their own.
TEST(ResamplePose, PairsReadInRunsGiveTheSamePose) {
  std::mt19937 random(11);
  const TruePose cases[] = {{-13, 1.05f, 0.9f, 6, -4}, {0, 1.0f, 1.0f, 0, 0}};
  for (const TruePose &t : cases) {
    const std::vector<PoseCorrespondence> pairs = seen(t, random);
    const Hypothesis h = hypothesisAt(320, 240, 1.0f);
    const ObjectPose whole = fitObjectPose(h, 200, 150, pairs);
    for (size_t length : {size_t(1), size_t(5), size_t(97), pairs.size()}) {
      SCOPED_TRACE(length);
      RunsOf runs(pairs, length);
      const ObjectPose p = fitObjectPose(h, 200, 150, runs);
      EXPECT_EQ(p.upright, whole.upright);
      const float a[] = {p.a11, p.a12, p.a21, p.a22, p.shiftX, p.shiftY, p.scale};
      const float b[] = {whole.a11, whole.a12, whole.a21, whole.a22, whole.shiftX, whole.shiftY,
                         whole.scale};
      for (int k = 0; k < 7; k++) EXPECT_EQ(a[k], b[k]) << k;
      EXPECT_EQ(p.agreeingFeatures, whole.agreeingFeatures);
      EXPECT_EQ(p.uprightFeatures, whole.uprightFeatures);
    }
  }
  // Five pairs in runs of one are too few, as five in one run are.
  const std::vector<PoseCorrespondence> five(5, PoseCorrespondence{320, 240, 2, 0, 0, 2, 1});
  RunsOf runs(five, 1);
  EXPECT_TRUE(fitObjectPose(hypothesisAt(320, 240, 1.0f), 200, 150, runs).upright);
}

}  // namespace
