// Chains of similar points across scales.
#include <gtest/gtest.h>

#include <string>

#include "ImageContent/report.h"
#include "detectors/similarPoints.h"
#include "tests/support/synthetic.h"

using namespace synthetic;

namespace {

// A record with eigenvalues giving the axis ratio, a Laplacian and an
// extremum type.
CornerDescriptor *point(float x, float y, float scale, float ratio, float lap, int extremum,
                        float cornerness = 5000) {
  CornerDescriptor *r = new CornerDescriptor(x, y, cornerness, scale);
  r->initd();
  r->featureA = 1;
  r->featureB = ratio;
  r->laplacian = lap;
  r->extremum_type = extremum;
  r->angle = 0;
  return r;
}

std::string selectQuietly(FeatureList &list, const std::vector<float> &scales) {
  ReportCapture capture;
  selectSimilarPoints(list, scales);
  return capture.text();
}

const std::vector<float> kScales = {1, 1.4f, 1.96f, 2.744f, 3.8416f, 5.37824f, 7.52954f};

}  // namespace

TEST(SearchSimilarPoint, BestRatioAmongCandidates) {
  CornerDescriptor *P = point(10, 10, 1.4f, 0.5f, 0, 0);
  FeatureList list = {
      point(10, 10, 2.5f, 0.5f, 0, 0),   // other scale
      point(10, 11, 1.96f, 0.7f, 0, 0),  // ratio off by 0.2 (angle equal: candidate)
      point(11, 10, 1.96f, 0.6f, 0, 0),  // best: 0.1
      point(30, 10, 1.96f, 0.5f, 0, 0),  // too far
      point(10, 10, 1.96f, 0.6f, 0, 0),  // as good, later
  };
  EXPECT_EQ(searchSimilarPoint(P, list, 1.96f, 4), 2);
  EXPECT_EQ(searchSimilarPoint(P, list, 1.96f, 0.5f), 4);  // only the record at distance 0
  EXPECT_EQ(searchSimilarPoint(P, list, 3.0f, 100), -1);
  // The stricter search needs the ratio within 0.1 (0.1 itself fails).
  EXPECT_EQ(searchSimilarPoint2(P, list, 1.96f, 4), -1);
  list[2]->featureB = 0.55f;
  EXPECT_EQ(searchSimilarPoint2(P, list, 1.96f, 4), 2);
  list[2]->angle = 0.3f;  // angle off by more than 0.25
  EXPECT_EQ(searchSimilarPoint2(P, list, 1.96f, 4), -1);
  delete P;
  clear(list);
}

TEST(SelectBestOne, StrongestExtremumAndTheFarEnd) {
  struct Case {
    std::vector<float> laplacians;
    std::vector<int> extrema;
    std::vector<int> expected;  // indices appended
  } cases[] = {
      {{20, 50, 30, 40}, {1, 0, 1, 1}, {3}},             // 4 members: one record
      {{20, 50, 30, 40, 10}, {1, 0, 1, 1, 1}, {3, 0}},   // 5: best (late) and the first
      {{20, 50, 30, 10, 10}, {1, 0, 1, 1, 1}, {2, 4}},   // best early: the last
      {{20, 50, 30, 40, 10}, {0, 0, 0, 0, 1}, {4, 0}},   // best late: the first
      {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {4}},           // none chosen, > 4: last only
      {{0, 0, 0, 0}, {0, 0, 0, 0}, {}},                  // none chosen: nothing
      {{-60, 50, 30}, {0, 0, 0}, {0}},                   // no extremum: largest |laplacian|
  };
  for (const Case &c : cases) {
    FeatureList chain, out;
    for (size_t i = 0; i < c.laplacians.size(); i++)
      chain.push_back(point((float)i, 0, 1, 0.5f, c.laplacians[i], c.extrema[i]));
    selectBestOne(chain, out);
    ASSERT_EQ(out.size(), c.expected.size());
    for (size_t i = 0; i < out.size(); i++) EXPECT_EQ(out[i], chain[c.expected[i]]);
    clear(chain);
  }
}

TEST(SelectSimilarPoints, ChainsAcrossScalesAndThresholdedSingles) {
  FeatureList list = {
      // A chain over scales 1 .. 2.744 at (50, 50), strongest at 1.96.
      point(50, 50, 1, 0.5f, 20, 1),
      point(80, 80, 1.4f, 0.5f, 30, 1, 1500),   // single, too weak: dropped
      point(51, 50, 1.4f, 0.5f, 25, 1),
      point(50, 51, 1.96f, 0.5f, 90, 1),
      point(50, 50, 2.744f, 0.5f, 40, 1),
      point(10, 10, 7.52954f, 0.5f, 30, 1),      // last scale only: single, kept
      point(20, 20, 2.2f, 0.5f, 30, 1),          // no scale of the list: single, kept
      point(30, 30, 3.8416f, 0.5f, 30, 1),       // no similar record: single, kept
  };
  const std::string out = selectQuietly(list, kScales);
  EXPECT_EQ(out, "\nnb sel cor 1\nnb sing  cor 4\nnb sing thres  cor 3\n");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0]->cornerScale, 1.96f);
  EXPECT_EQ(list[0]->laplacian, 90.0f);
  EXPECT_EQ(list[1]->x, 10.0f);
  EXPECT_EQ(list[2]->x, 20.0f);
  EXPECT_EQ(list[3]->x, 30.0f);
  clear(list);
}

TEST(SelectSimilarPoints, LongChainKeepsItsFarEnd) {
  FeatureList list;
  for (int i = 0; i < 6; i++)
    list.push_back(point(50, 50, kScales[i], 0.5f, i == 1 ? 100.0f : 10.0f, 1));
  selectQuietly(list, kScales);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->cornerScale, kScales[1]);  // the strongest
  EXPECT_EQ(list[1]->cornerScale, kScales[5]);  // and the far end of the chain
  clear(list);
}
