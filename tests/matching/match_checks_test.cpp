// Pair tests, list filters and the interactive refinement of H.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "ImageContent/report.h"
#include "matching/geometry.h"
#include "matching/matchChecks.h"
#include "records.h"

namespace {

// The documented pair and filter cases, one row each.
TEST(MatchChecks, PairAndFilterCases) {
  // Under the identity, homography-based checks compare positions, scales and angles of the two
  // records directly.
  const Matrix I = identity3();
  struct Case {
    const char *name;
    // Each case takes a pool that lives only for that case and returns whether the stated
    // behaviour holds.
    std::function<bool(RecordPool &)> holds;
  } cases[] = {
      {"checkAngle 3 / -3 wraps to 0.283: passes at 0.3",
       [](RecordPool &p) { return checkAngle(p.make(0, 0, 1, 3), p.make(0, 0, 1, -3), 0, 0.3f); }},
      {"checkAngle 3 / -3 fails at 0.28",
       [](RecordPool &p) { return !checkAngle(p.make(0, 0, 1, 3), p.make(0, 0, 1, -3), 0, 0.28f); }},
      {"checkAngle NaN fails",
       [](RecordPool &p) { return !checkAngle(p.make(0, 0, 1, NAN), p.make(0, 0, 1, 0), 0, 1); }},
      {"scales 2/1 and 1/2 removed at 0.3, kept at 0.6",
       [&](RecordPool &p) {
         for (float s1 : {2.0f, 1.0f})
           for (float maxErr : {0.3f, 0.6f}) {
             FeatureList a{p.make(10, 10, s1)}, b{p.make(10, 10, 3 - s1)};
             checkScaleByHomography(a, b, I, maxErr);
             // A removed pair leaves both lists, so the sizes must stay equal; a scale ratio of 2
             // either way is removed at 0.3 and kept at 0.6.
             if (a.size() != (maxErr > 0.5f ? 1u : 0u) || a.size() != b.size()) return false;
           }
         return true;
       }},
      {"removeFloatMatches (A,X) (B,X) (B,Y) keeps (A,X) (B,Y)",
       [](RecordPool &p) {
         CornerDescriptor *A = p.make(0, 0), *B = p.make(1, 0), *X = p.make(2, 0), *Y = p.make(3, 0);
         FeatureList l1{A, B, B}, l2{X, X, Y};
         // A pair is dropped when one of its records is already in an earlier kept pair: (B,X)
         // goes because of X, yet (B,Y) stays although B was in the dropped (B,X).
         removeFloatMatches(l1, l2);
         return l1 == FeatureList{A, B} && l2 == FeatureList{X, Y};
       }},
      {"removeFloatMatches (A,X) (B,Y) (A,Y) keeps (A,X) (B,Y)",
       [](RecordPool &p) {
         CornerDescriptor *A = p.make(0, 0), *B = p.make(1, 0), *X = p.make(2, 0), *Y = p.make(3, 0);
         FeatureList l1{A, B, A}, l2{X, Y, Y};
         removeFloatMatches(l1, l2);
         return l1 == FeatureList{A, B} && l2 == FeatureList{X, Y};
       }},
      {"removeFloatMatches compares records, not values",
       [](RecordPool &p) {
         // Equal coordinates in distinct records do not count as repeats, because records are
         // compared by identity.
         FeatureList l1{p.make(5, 5), p.make(5, 5)}, l2{p.make(1, 1), p.make(1, 1)};
         removeFloatMatches(l1, l2);
         return l1.size() == 2;
       }},
      {"removeOutLiers margin 0 keeps u = width, drops beyond",
       [&](RecordPool &p) {
         CornerDescriptor *edge = p.make(100, 50), *beyond = p.make(100.5f, 50),
                          *left = p.make(-0.5f, 50);
         FeatureList l{edge, beyond, left};
         // With margin 0 the width bound is inclusive: u = 100 is kept, 100.5 and -0.5 are
         // dropped; y = 50 is inside height 80.
         removeOutLiers(l, I, 100, 80, 0);
         return l == FeatureList{edge};
       }},
      {"matchPointsByHomography: two records near one give two pairs",
       [&](RecordPool &p) {
         CornerDescriptor *a = p.make(10, 10), *n1 = p.make(11, 10), *n2 = p.make(10, 12),
                          *far = p.make(20, 10);
         FeatureList out1{a}, out2{far};  // appended to, not emptied
         // n1 and n2 lie 1 and 2 from a, within 3; far lies 10 away. New pairs are appended in
         // second-list order after the entries already present.
         matchPointsByHomography({a}, {n1, far, n2}, out1, out2, I, 3);
         return out1 == FeatureList{a, a, a} && out2 == FeatureList{far, n1, n2};
       }},
      {"checkHomog: same position passes for any maxd > 0",
       [&](RecordPool &p) {
         float d;
         return checkHomog(p.make(7, 8), p.make(7, 8), I, 1e-6f, d) && d == 0;
       }},
      {"checkHomog: distance exactly maxd fails",
       [&](RecordPool &p) {
         float d;
         // The point (3, 4) lies exactly 5 from the origin; the test is strict, so 5 fails and
         // 5.001 passes, and d is written even when the check fails.
         return !checkHomog(p.make(0, 0), p.make(3, 4), I, 5, d) && d == 5 &&
                checkHomog(p.make(0, 0), p.make(3, 4), I, 5.001f, d);
       }},
      {"checkEpip: distance from the epipolar line",
       [](RecordPool &p) {
         // F (x1, y1, 1)^T = (0, 1, -y1): the horizontal line through y1.
         const Matrix F = matrix3({0, 0, 0, 0, 0, 1, 0, -1, 0});
         float d;
         // Only y matters against the line y = 20: 21.5 is 1.5 away, within 2, and 23 is 3 away.
         const bool near = checkEpip(p.make(3, 20), p.make(50, 21.5f), F, 2, d);
         return near && std::fabs(d - 1.5f) < 1e-5f && !checkEpip(p.make(3, 20), p.make(0, 23), F, 2, d);
       }},
      {"checkIfCorrect: distance and relative scale ratio",
       [](RecordPool &p) {
         CornerDescriptor *r = p.make(10, 10, 2);
         // One unit from the record with scale 4 passes; moving to two units, or raising the scale
         // to 5, fails.
         return checkIfCorrect(11, 10, 4, r, 2, 2, 0.1f) && !checkIfCorrect(12, 10, 4, r, 2, 2, 0.1f) &&
                !checkIfCorrect(11, 10, 5, r, 2, 2, 0.1f);
       }},
      {"checkPointsByHomography and checkMatches keep the near pairs",
       [&](RecordPool &p) {
         CornerDescriptor *a = p.make(0, 0), *b = p.make(1, 0), *c = p.make(10, 0), *d = p.make(30, 0);
         FeatureList l1{a, c}, l2{b, d};
         // a and b are 1 apart, within 2; c and d are 20 apart. Both filters must keep the same
         // single pair.
         checkPointsByHomography(l1, l2, I, 2);
         FeatureList m1{a, c}, m2{b, d};
         checkMatches(m1, m2, I, 2, 1);
         return l1 == FeatureList{a} && l2 == FeatureList{b} && m1 == l1 && m2 == l2;
       }},
      {"checkAngleByHomography: mean error over the kept pairs, 0 when none is left",
       [&](RecordPool &p) {
         FeatureList l1{p.make(0, 0, 1, 0.0f), p.make(5, 5, 1, 0.0f)},
             l2{p.make(0, 0, 1, 0.1f), p.make(5, 5, 1, 1.0f)};
         const float mean = checkAngleByHomography(l1, l2, I, 0.5f);
         FeatureList e1 = l1, e2 = l2;
         // The pair whose angles differ by 1 exceeds 0.5 and is removed; at 0.05 both pairs go and
         // the return is 0.
         const float none = checkAngleByHomography(e1, e2, I, 0.05f);
         return l1.size() == 1 && std::fabs(mean - 1.1f) < 1e-6f && e1.empty() && none == 0;
       }},
  };
  for (const Case &c : cases) {
    RecordPool pool;
    ReportSilence quiet;
    // ReportSilence keeps the filters' messages out of the test output.
    EXPECT_TRUE(c.holds(pool)) << c.name;
  }
}

TEST(MatchChecks, LocalMeasuresOfH) {
  // Doubling with a quarter turn: scale 0.5, angle pi/2 at any point.
  const Matrix H = matrix3({0, -2, 5, 2, 0, 3, 0, 0, 1});
  float scale, angle;
  getScaleAngle(40, 30, H, scale, angle);
  EXPECT_FLOAT_EQ(scale, 0.5f);
  EXPECT_NEAR(angle, M_PI / 2, 1e-6);
  getScaleAngle(H, scale, angle);
  EXPECT_FLOAT_EQ(scale, 0.5f);
  EXPECT_NEAR(angle, M_PI / 2, 1e-6);
  RecordPool pool;
  getAngle(pool.make(7, 9, 3), H, angle);
  EXPECT_NEAR(angle, M_PI / 2, 1e-6);
}

// Lists of different size are left alone by every filter.
TEST(MatchChecks, DifferentSizesChangeNothing) {
  RecordPool p;
  const Matrix I = identity3();
  // Sizes 2 and 1, so each filter meets unequal lists.
  const FeatureList a{p.make(0, 0), p.make(1, 1)}, b{p.make(0, 0)};
  struct Case {
    const char *message;
    std::function<void(FeatureList &, FeatureList &)> run;
  } cases[] = {
      {" different list size \n", removeFloatMatches},
      {" different list size \n", [&](FeatureList &x, FeatureList &y) { checkScaleByHomography(x, y, I, 0.1f); }},
      {" different list size \n", [&](FeatureList &x, FeatureList &y) { EXPECT_EQ(checkAngleByHomography(x, y, I, 0.1f), 0); }},
      {" different list size \n", [&](FeatureList &x, FeatureList &y) { checkPointsByEpipolar(x, y, I, 1); }},
      {" different list size \n", [&](FeatureList &x, FeatureList &y) { checkPointsByHomography(x, y, I, 1); }},
      {"size not equal \n", [&](FeatureList &x, FeatureList &y) { checkMatches(x, y, I, 1, 1); }},
  };
  for (const Case &c : cases) {
    // The lists are copied per case, so each run starts from the same pair; checkMatches prints a
    // different message text from the rest.
    FeatureList x = a, y = b;
    ReportCapture capture;
    c.run(x, y);
    EXPECT_EQ(capture.text(), c.message);
    EXPECT_EQ(x, a);
    EXPECT_EQ(y, b);
  }
}

// Empty lists stay empty without a message.
TEST(MatchChecks, EmptyListsAreSafe) {
  const Matrix I = identity3();
  // Every call receives empty lists, and matchPointsByHomography must append nothing to its
  // outputs.
  FeatureList a, b, o1, o2;
  ReportCapture capture;
  removeFloatMatches(a, b);
  removeOutLiers(a, I, 10, 10, 0);
  EXPECT_EQ(checkAngleByHomography(a, b, I, 0.1f), 0);
  checkScaleByHomography(a, b, I, 0.1f);
  checkMatches(a, b, I, 1, 0);
  matchPointsByHomography(a, b, o1, o2, I, 5);
  EXPECT_TRUE(a.empty() && b.empty() && o1.empty() && o2.empty());
  EXPECT_EQ(capture.text(), "");
}

// The distances printed by the refinement rounds.
std::vector<float> roundDistances(const std::string &text) {
  std::vector<float> d;
  const std::string key = "max dist :";
  // Searching again from at + 1 always moves past the key just found; stof skips the space after
  // the colon and stops at the first character that is not part of a number.
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
    d.push_back(std::stof(text.substr(at + key.size())));
  return d;
}

// Fixture: twelve points spread over the image and their copies shifted by (3, 2), so a correct
// refinement ends with that translation.
class HomographyPrec : public ::testing::Test {
 protected:
  // Twelve points and their images under a translation by (3, 2).
  void SetUp() override {
    const double xy[12][2] = {{20, 30}, {300, 40}, {150, 200}, {60, 350}, {400, 380}, {250, 120},
                              {90, 150}, {350, 260}, {200, 330}, {30, 250}, {420, 90}, {120, 60}};
    for (const auto &p : xy) {
      l1.push_back(pool.make((float)p[0], (float)p[1]));
      l2.push_back(pool.make((float)p[0] + 3, (float)p[1] + 2));
    }
  }
  std::string run(Matrix &H, float d, const std::string &answers) {
    std::istringstream in(answers);
    ReportCapture capture;
    // The answers stream takes the place of interactive input; the capture collects every round's
    // report.
    computeHomographyPrec(l1, l2, H, d, in);
    return capture.text();
  }
  RecordPool pool;
  FeatureList l1, l2;
};

TEST_F(HomographyPrec, YesStopsAfterOnePass) {
  Matrix H = identity3();
  const std::string text = run(H, 4, "y\n");
  // Only one round, at the starting distance, is printed, and all 12 points of each list match; H
  // is already refitted to the translation before the loop stops.
  EXPECT_EQ(roundDistances(text), std::vector<float>{4});
  EXPECT_NE(text.find("points1 :12,  matched point: 12\npoints2 :12,  matched point: 12\n\n"),
            std::string::npos);
  EXPECT_LT(relativeError(H, matrix3({1, 0, 3, 0, 1, 2, 0, 0, 1})), 1e-5);
}

// With 11 or more matches H is refitted and d narrows by 1, never below 1;
// a line end is not "y", so the rounds go on, and end of input too.
TEST_F(HomographyPrec, LineEndGoesOnAndNarrows) {
  Matrix H = identity3();
  const std::string text = run(H, 4, "\n\n\n\n");
  const std::vector<float> d = roundDistances(text);
  // Four empty answers and then end of input: the shown run ends after 15 rounds, with d held at 1
  // once it reaches 1.
  ASSERT_EQ(d.size(), 15u);
  EXPECT_EQ(std::vector<float>(d.begin(), d.begin() + 5), (std::vector<float>{4, 3, 2, 1, 1}));
  EXPECT_LT(relativeError(H, matrix3({1, 0, 3, 0, 1, 2, 0, 0, 1})), 1e-5);
}

// With 10 matches or fewer d widens by 2 and H is not fitted.
TEST_F(HomographyPrec, FewMatchesWidenTheDistance) {
  // Cutting to ten pairs keeps every round at 10 matches or fewer.
  l1.resize(10);
  l2.resize(10);
  Matrix H = identity3();
  const std::string text = run(H, 1, "\n\n\ny");
  // From d = 1 the rounds widen by 2 to 3, 5 and 7, and the fourth answer "y" stops the run.
  EXPECT_EQ(roundDistances(text), (std::vector<float>{1, 3, 5, 7}));
  EXPECT_EQ(H, identity3());
}

// Matches from which no homography can be fitted keep the previous H.
TEST_F(HomographyPrec, FailedFitKeepsH) {
  for (int i = 0; i < 12; i++) {
    // All points lie on y = x / 2 with identical positions in both lists, so every pair matches
    // under the identity yet they are collinear and the fit is refused.
    l1[i]->x = 10.0f * i;
    l1[i]->y = 5.0f * i;
    l2[i]->x = 10.0f * i;
    l2[i]->y = 5.0f * i;
  }
  Matrix H = identity3();
  const std::string text = run(H, 2, "y");
  EXPECT_NE(text.find("computeHomography: no unique solution"), std::string::npos) << text;
  EXPECT_EQ(H, identity3());
}

}  // namespace
