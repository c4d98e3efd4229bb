// Occurrence voting, hypothesis search, segmentation and MDL selection.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "recognition/outside/model/detectorModel.h"
#include "recognition/outside/model/voteIndex.h"
#include "recognition/outside/widgets/votingSpaceView.h"
#include "tests/recognition/hypothesisAt.h"

namespace {

RecoValues smallObject() {
  RecoValues r;
  r.objWidth = 40;
  r.objHeight = 20;
  r.scaleStep = 0.1f;
  r.weightPFig = 0.8f;
  return r;
}

TEST(Voting, MeanShiftFindsTheVotedCentre) {
  VSM vsm;
  vsm.setRecoParams(smallObject());
  vsm.createVotingSpace(200, 100, 10, 0.45f, 2.05f, 17, false);
  // A cloud of votes around (121, 52) at scale 1, and a lone vote elsewhere.
  const float offsets[][3] = {{-2, 1, 0.02f}, {2, -1, -0.02f}, {0, 0, 0}, {1, 2, 0.01f},
                              {-1, -2, -0.01f}};
  for (const auto &o : offsets)
    vsm.addVote(HoughVote(121 + o[0], 52 + o[1], 1.0f + o[2], 0.5f, 1.0f, 0, 0, 0, 0, 0));
  vsm.addVote(HoughVote(20, 20, 1.5f, 0.4f, 1.0f, 1, 0, 0, 0, 0));
  // Votes off the space or not finite are dropped.
  vsm.addVote(HoughVote(-5, 20, 1.0f, 9, 1.0f, 2, 0, 0, 0, 0));
  vsm.addVote(HoughVote(50, 20, 3.0f, 9, 1.0f, 2, 0, 0, 0, 0));
  vsm.addVote(HoughVote(NAN, 20, 1.0f, 9, 1.0f, 2, 0, 0, 0, 0));
  vsm.addVote(HoughVote(50, 20, 1.0f, INFINITY, 1.0f, 2, 0, 0, 0, 0));
  EXPECT_EQ(vsm.voteCount(), 6u);

  std::vector<std::vector<HoughVote>> support;
  const std::vector<Hypothesis> hypos = vsm.findHypotheses(1.0f, support);
  ASSERT_EQ(hypos.size(), 1u);
  EXPECT_EQ(hypos[0].x, 121);
  EXPECT_EQ(hypos[0].y, 52);
  EXPECT_NEAR(hypos[0].dScale, 1.0f, 1e-4);
  EXPECT_FLOAT_EQ(hypos[0].dScore, 2.5f);
  EXPECT_EQ(hypos[0].nBoxWidth, 40);
  EXPECT_EQ(hypos[0].nBoxHeight, 20);
  EXPECT_EQ(hypos[0].nBoxX1, 101);
  EXPECT_EQ(hypos[0].nBoxY1, 42);
  EXPECT_EQ(support[0].size(), 5u);

  EXPECT_EQ(vsm.findHypotheses(0.3f, support).size(), 2u);
  EXPECT_TRUE(vsm.findHypotheses(2.6f, support).empty());
}

// The space keeps its votes compactly (what a match's votes share kept
// once, or a source a vote where they share little): every kept vote comes
// back with all its fields as it was added, whichever of them change from
// one vote to the next, and the dropped ones leave no trace.
TEST(Voting, KeptVotesComeBackAsTheyWereAdded) {
  // Votes sharing side, feature, cluster, tag and cue in runs of `run`,
  // each field changing on its own; every fifth vote lies outside the
  // space. The last case shares in runs first, then not at all. The votes
  // go in one by one, then in lists of several lengths at once (addVotes),
  // which gives the same votes and the same hypotheses.
  struct Case {
    int votes, run, sharedUntil;
  };
  for (const Case &c : {Case{40, 3, 40}, Case{20000, 8, 20000}, Case{20000, 8, 6000}}) {
    std::vector<HoughVote> all, kept;
    std::vector<Hypothesis> oneByOne;
    for (bool inLists : {false, true}) {
      VSM vsm;
      vsm.setRecoParams(smallObject());
      vsm.createVotingSpace(200, 100, 10, 0.45f, 2.05f, 17, false);
      if (!inLists) {
        for (int i = 0; i < c.votes; i++) {
          const int m = i < c.sharedUntil ? i / c.run : i;
          const HoughVote v(i % 5 == 4 ? 250.0f : 10.0f + (i * 7) % 180, 30.0f + i % 7,
                            0.5f + 0.01f * (i % 100), 0.1f * (i % 3 + 1),
                            (m / 3) % 2 ? -1.0f : 1.0f, m / 2, m, i % 4 == 3 ? 1000 + i : i,
                            (m / 5) % 2 ? -2 : 0, m / 7);
          all.push_back(v);
          vsm.addVote(v);
          if (vsm.holds(v)) kept.push_back(v);
        }
      } else {
        std::vector<std::vector<HoughVote>> lists;
        for (size_t from = 0, n = 1; from < all.size(); from += n, n = n * 3 + 1)
          lists.emplace_back(all.begin() + (long)from,
                             all.begin() + (long)std::min(all.size(), from + n));
        vsm.addVotes(lists);
      }
      ASSERT_EQ(vsm.voteCount(), kept.size());
      ASSERT_EQ(kept.size(), (size_t)(c.votes / 5 * 4));
      for (size_t k = 0; k < kept.size(); k++) {
        const HoughVote got = vsm.vote(k), &want = kept[k];
        ASSERT_EQ(got.x(), want.x()) << k;
        ASSERT_EQ(got.y(), want.y()) << k;
        ASSERT_EQ(got.scale(), want.scale()) << k;
        ASSERT_EQ(got.getWeight(), want.getWeight()) << k;
        ASSERT_EQ(got.value(), want.value()) << k;
        ASSERT_EQ(got.getFeatureIdx(), want.getFeatureIdx()) << k;
        ASSERT_EQ(got.getClusterIdx(), want.getClusterIdx()) << k;
        ASSERT_EQ(got.getOccurrenceIdx(), want.getOccurrenceIdx()) << k;
        ASSERT_EQ(got.getTag(), want.getTag()) << k;
        ASSERT_EQ(got.getCueIdx(), want.getCueIdx()) << k;
      }
      std::vector<std::vector<uint32_t>> support;
      const std::vector<Hypothesis> hypos = vsm.findHypotheses(0.5f, support);
      if (!inLists) {
        EXPECT_FALSE(hypos.empty());
        oneByOne = hypos;
      } else {
        ASSERT_EQ(hypos.size(), oneByOne.size());
        for (size_t h = 0; h < hypos.size(); h++) {
          EXPECT_EQ(hypos[h].x, oneByOne[h].x) << h;
          EXPECT_EQ(hypos[h].y, oneByOne[h].y) << h;
          EXPECT_EQ(hypos[h].dScore, oneByOne[h].dScore) << h;
          EXPECT_EQ(hypos[h].dScale, oneByOne[h].dScale) << h;
        }
      }
      vsm.dropVotes();
      EXPECT_EQ(vsm.voteCount(), 0u);
    }
  }
}

// Votes split over maxima inside one object's box (as a turned object's
// do) give one hypothesis, centred between the strong maxima; a maximum
// outside the box, or in it at another scale, stays a hypothesis of its own.
TEST(Voting, MaximaInsideOneBoxAreOneHypothesis) {
  RecoValues r = smallObject();
  r.objWidth = 100;
  r.objHeight = 60;
  struct Case {
    const char *what;
    float x2, y2, scale2, weight2;
    size_t count;
    int x, y;  // the strongest hypothesis' centre
  };
  const Case cases[] = {
      {"equal maxima 30 px apart", 130, 50, 1.0f, 0.5f, 1, 115, 50},
      {"a weak maximum does not move the centre", 130, 50, 1.0f, 0.2f, 1, 100, 50},
      {"outside the box", 160, 50, 1.0f, 0.5f, 2, 100, 50},
      {"in the box at twice the scale", 130, 50, 2.0f, 0.5f, 2, 100, 50},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    VSM vsm;
    vsm.setRecoParams(r);
    vsm.createVotingSpace(300, 100, 10, 0.45f, 2.55f, 22, false);
    for (int i = 0; i < 4; i++) vsm.addVote(HoughVote(100, 50, 1.0f, 0.6f, 1.0f, i, 0, 0, 0, 0));
    for (int i = 0; i < 4; i++)
      vsm.addVote(HoughVote(c.x2, c.y2, c.scale2, c.weight2, 1.0f, 4 + i, 0, 0, 0, 0));
    std::vector<std::vector<HoughVote>> support;
    const std::vector<Hypothesis> hypos = vsm.findHypotheses(0.5f, support);
    ASSERT_EQ(hypos.size(), c.count);
    EXPECT_NEAR(hypos[0].x, c.x, 1);
    EXPECT_EQ(hypos[0].y, c.y);
    // The strongest keeps its own score, votes and box size.
    EXPECT_FLOAT_EQ(hypos[0].dScore, 2.4f);
    EXPECT_EQ(support[0].size(), 4u);
    EXPECT_EQ(hypos[0].nBoxX1, hypos[0].x - 50);
  }
}

// Four or more agreeing features all in one sixteenth of the box are a
// local pattern, not the object; fewer, or spread over two parts, stay.
TEST(Voting, HypothesesOfOneLocalPatternAreDropped) {
  struct Case {
    const char *what;
    std::vector<std::pair<int, int>> features;  // positions in a box 0..79 x 0..39
    bool mirroredLast;                          // the last one from the mirror image
    bool kept;
    float scale = 1.0f;
  };
  const Case cases[] = {
      {"four in one part", {{2, 2}, {5, 3}, {8, 6}, {12, 8}}, false, false},
      {"three in one part", {{2, 2}, {5, 3}, {8, 6}}, false, true},
      {"four over two parts", {{2, 2}, {5, 3}, {8, 6}, {60, 30}}, false, true},
      {"four in one part, one of them mirrored", {{2, 2}, {5, 3}, {8, 6}, {12, 8}}, true, false},
      {"one feature voting four times", {{2, 2}, {2, 2}, {2, 2}, {2, 2}}, false, true},
      // Larger than its training photo an object shows no finer detail, so
      // its matches gather at its coarse parts: a local pattern is expected.
      {"four in one part of an enlarged object", {{2, 2}, {5, 3}, {8, 6}, {12, 8}}, false, true,
       1.43f},
      {"four in one part at the largest scale still tested",
       {{2, 2}, {5, 3}, {8, 6}, {12, 8}}, false, false, 1.15f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    DetectorModel m;
    m.points.assign(1, {});
    m.pointsMirrored.assign(1, {});
    Hypothesis h = hypothesisAt(40, 20, c.scale);
    h.nBoxX1 = 0;
    h.nBoxY1 = 0;
    h.nBoxWidth = 80;
    h.nBoxHeight = 40;
    std::vector<HoughVote> votes;
    for (size_t i = 0; i < c.features.size(); i++) {
      const bool mirrored = c.mirroredLast && i + 1 == c.features.size();
      auto &list = mirrored ? m.pointsMirrored[0] : m.points[0];
      // The same position voting again is the same feature.
      const bool again = i > 0 && c.features[i] == c.features[i - 1];
      if (!again)
        list.push_back(InterestPoint{c.features[i].first, c.features[i].second, 2.0f, 1, 0, 2, 2});
      votes.push_back(HoughVote(40, 20, 1.0f, 1.0f, mirrored ? -1.0f : 1.0f,
                                (int)list.size() - 1, 0, (int)i, 0, 0));
    }
    std::vector<Hypothesis> hypos = {h};
    std::vector<std::vector<HoughVote>> support = {votes};
    m.dropLocalPatterns(hypos, support);
    EXPECT_EQ(hypos.size(), c.kept ? 1u : 0u);
    EXPECT_EQ(support.size(), hypos.size());
  }
}

// A hypothesis needs the detector's share (kSparseShare where it gives
// none) of the own score per unit of its area (the squared scale); without
// a known own score every one stays.
TEST(Voting, HypothesesWithSparseSupportForTheirSizeAreDropped) {
  const float share = DetectorModel::kSparseShare, larger = 0.04f;
  struct Case {
    float own, scale, score, share;
    bool kept;
  };
  const Case cases[] = {
      {1000, 0.5f, 0.25f * 1000 * share * 1.01f, 0, true},
      {1000, 1.0f, 1000 * share * 0.99f, 0, false},
      {1000, 1.0f, 1000 * share * 1.01f, 0, true},
      {1000, 2.0f, 4 * 1000 * share * 0.99f, 0, false},
      {1000, 2.0f, 4 * 1000 * share * 1.01f, 0, true},
      {1000, 2.0f, 4 * 1000 * share * 1.01f, larger, false},
      {1000, 2.0f, 4 * 1000 * larger * 0.99f, larger, false},
      {1000, 2.0f, 4 * 1000 * larger * 1.01f, larger, true},
      {0, 2.0f, 0.01f, 0, true},
      {0, 2.0f, 0.01f, larger, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.own) + " " + std::to_string(c.scale) + " " +
                 std::to_string(c.share));
    DetectorModel m;
    Hypothesis h = hypothesisAt(100, 100, c.scale);
    h.dScore = c.score;
    std::vector<Hypothesis> hypos = {hypothesisAt(50, 50, 0.5f), h};
    hypos[0].dScore = 1000;  // strong and small: always kept, with its votes
    std::vector<std::vector<HoughVote>> support = {
        {HoughVote(50, 50, 0.5f, 7.0f, 1.0f, 0, 0, 0, 0, 0)},
        {HoughVote(100, 100, c.scale, c.score, 1.0f, 1, 0, 0, 0, 0)}};
    m.dropSparseSupport(hypos, support, c.own, c.share);
    ASSERT_EQ(hypos.size(), c.kept ? 2u : 1u);
    ASSERT_EQ(support.size(), hypos.size());
    EXPECT_EQ(support[0][0].getWeight(), 7.0f);
    if (c.kept) {
      EXPECT_EQ(support[1][0].getWeight(), c.score);
    }
  }
}

// A hypothesis needs the detector's share of the own photo's MDL score per
// unit of vote score: many votes explaining a small area (a repeated part of
// the object found elsewhere) fail, a weak hypothesis explaining as much per
// vote as the own photo stays. Without the share or either own score every
// one stays; only the scored hypotheses are judged, and the segmentations
// follow the hypotheses kept.
TEST(Voting, HypothesesOfFewSavingsPerVoteAreDropped) {
  struct Case {
    float share, ownScore, ownMDL, score, mdl;
    bool scored, kept;
    float below = 0;  // judged only under this share of the own MDL score (0: all)
  };
  const Case cases[] = {
      {0.4f, 100, 1e5f, 10, 0.41f * 1e4f, true, true},    // 0.41 of the own ratio
      {0.4f, 100, 1e5f, 10, 0.39f * 1e4f, true, false},   // 0.39 of it
      {0.4f, 100, 1e5f, 1, 0.0041f * 1e5f, true, true},   // weak, but explains its share
      {0.4f, 100, 1e5f, 10, 0.39f * 1e4f, false, true},   // not scored: not judged
      {0, 100, 1e5f, 10, 10, true, true},
      {0.4f, 0, 1e5f, 10, 10, true, true},
      {0.4f, 100, 0, 10, 10, true, true},
      // Only weak hypotheses judged: 0.06 of the own MDL score from as many
      // votes as the own photo stays above 0.05, not under 0.08.
      {0.4f, 100, 1e5f, 100, 0.06f * 1e5f, true, true, 0.05f},
      {0.4f, 100, 1e5f, 100, 0.06f * 1e5f, true, false, 0.08f},
      {0.4f, 100, 1e5f, 10, 0.039f * 1e5f, true, false, 0.05f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.share) + " " + std::to_string(c.score) + " " +
                 std::to_string(c.mdl) + " " + std::to_string(c.below));
    DetectorModel m;
    m.settings.reco.savingsPerVoteShare = c.share;
    m.settings.reco.savingsPerVoteBelow = c.below;
    m.settings.reco.ownScore = c.ownScore;
    m.settings.reco.ownMDL = c.ownMDL;
    std::vector<Hypothesis> hypos = {hypothesisAt(50, 50, 1.0f), hypothesisAt(100, 100, 1.0f)};
    hypos[0].dScore = 50;  // half the own score, half the own MDL score: always kept
    hypos[0].dScoreMDL = 5e4f;
    hypos[1].dScore = c.score;
    hypos[1].dScoreMDL = c.mdl;
    std::vector<Segmentation> segs(2);
    segs[0].x0 = 7;
    segs[1].x0 = 9;
    auto scored = [&](const Hypothesis &h) { return c.scored || h.x == 50; };
    // The check the MDL selection makes again on the savings left.
    if (c.scored) {
      EXPECT_EQ(m.savingsPerVoteReached(hypos[1], c.mdl), c.kept);
    }
    m.dropLowSavingsPerVote(hypos, segs, scored);
    ASSERT_EQ(hypos.size(), c.kept ? 2u : 1u);
    ASSERT_EQ(segs.size(), hypos.size());
    EXPECT_EQ(hypos[0].x, 50);
    EXPECT_EQ(segs[0].x0, 7);
    if (c.kept) {
      EXPECT_EQ(segs[1].x0, 9);
    }
    std::vector<Segmentation> none;  // segmentations not kept: none to follow
    std::vector<Hypothesis> again = {hypos[0]};
    m.dropLowSavingsPerVote(again, none, nullptr);
    EXPECT_EQ(again.size(), 1u);
    EXPECT_TRUE(none.empty());
  }
}

// A hypothesis needs `least` distinct features (a feature counted once,
// however many votes it gave; a mirrored one apart from the same unmirrored):
// 0 and 1 keep every hypothesis.
TEST(Voting, HypothesesOfTooFewFeaturesAreDropped) {
  struct Case {
    int least;
    std::vector<std::pair<int, float>> votes;  // (feature, value: -1 mirrored)
    bool kept;
  };
  const Case cases[] = {
      {0, {{0, 1}}, true},
      {1, {{0, 1}}, true},
      {3, {{0, 1}, {0, 1}, {0, 1}, {1, 1}}, false},
      {3, {{0, 1}, {1, 1}, {2, 1}}, true},
      {3, {{0, 1}, {0, -1}, {1, 1}}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.least) + " " + std::to_string(c.votes.size()));
    DetectorModel m;
    std::vector<Hypothesis> hypos = {hypothesisAt(50, 50, 1.0f), hypothesisAt(100, 100, 1.0f)};
    std::vector<std::vector<HoughVote>> support(2);
    for (int f = 0; f < 5; f++) support[0].push_back(HoughVote(50, 50, 1, 1, 1, f, 0, 0, 0, 0));
    for (const auto &v : c.votes)
      support[1].push_back(HoughVote(100, 100, 1, 1, v.second, v.first, 0, 0, 0, 0));
    m.dropFewFeatures(hypos, support, c.least);
    ASSERT_EQ(hypos.size(), c.kept ? 2u : 1u);
    ASSERT_EQ(support.size(), hypos.size());
    EXPECT_EQ(hypos[0].x, 50);
    EXPECT_EQ(support[0].size(), 5u);
  }
}

// A detector may drop a hypothesis that is smaller than a stronger one (its
// hypotheses come strongest first) when each box holds the other's centre:
// the stronger object's inner part read at a smaller scale. A larger one
// there, or a smaller one beside the box, is kept.
TEST(Voting, SmallerHypothesesNestedInStrongerOnesAreFound) {
  struct Case {
    const char *what;
    int x, y;
    float scale;
    bool nested;
  };
  const Case cases[] = {
      {"two thirds of the scale at the same centre", 100, 100, 0.66f, true},
      {"two thirds of the scale, a little off the centre", 108, 96, 0.66f, true},
      {"one and a half times the scale at the same centre", 100, 100, 1.5f, false},
      {"two thirds of the scale beside the box", 135, 100, 0.66f, false},
      // The large box holds the small one's centre, the small box not the large one's.
      {"a fifth of the scale in the box's corner", 84, 92, 0.2f, false},
  };
  Hypothesis strong = hypothesisAt(100, 100, 1.0f);
  strong.nBoxX1 = 80;
  strong.nBoxY1 = 90;
  strong.nBoxWidth = 40;
  strong.nBoxHeight = 20;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Hypothesis h = hypothesisAt(c.x, c.y, c.scale);
    h.nBoxWidth = (int)std::lround(40 * c.scale);
    h.nBoxHeight = (int)std::lround(20 * c.scale);
    h.nBoxX1 = c.x - h.nBoxWidth / 2;
    h.nBoxY1 = c.y - h.nBoxHeight / 2;
    EXPECT_EQ(DetectorModel::nestedInLarger(h, {hypothesisAt(300, 300, 2.0f), strong}), c.nested);
    EXPECT_FALSE(DetectorModel::nestedInLarger(h, {}));
  }
}

// The covered share is the part of the object's box that the regions of
// the voting occurrences cover (each occurrence counted once, however many
// votes it gave); a hypothesis needs kCoveredShare of the own score per unit
// of its area from its score times that share. Many votes from one corner
// of the object are a part of its texture found elsewhere; the same score
// from occurrences all over it is the object. Without a known own score,
// or with fewer than kLocalPatternFeatures features, the hypothesis stays;
// a detector's own share and fewest features judged replace those.
TEST(Voting, HypothesesSupportedByOnePartOfTheObjectAreDropped) {
  struct Case {
    const char *what;
    std::vector<std::pair<float, float>> offsets;  // occurrence centres, from the object's
    int votesEach;                                 // votes per occurrence
    float own;
    float coveredMin, coveredMax;
    bool kept;
    float share = 0;
    int fewest = 0;
  };
  // Regions of radius 3 x 4 = 12 in a 96 x 96 box: one covers about 4.9% of it.
  const std::vector<std::pair<float, float>> corner = {{-36, -36}};
  const std::vector<std::pair<float, float>> spread = {
      {-30, -30}, {30, -30}, {-30, 30}, {30, 30}, {0, 0}, {0, -30}, {0, 30}, {-30, 0}, {30, 0}};
  const Case cases[] = {
      {"one corner voting many times", corner, 9, 1000, 0.04f, 0.06f, false},
      {"nine places over the object", spread, 1, 1000, 0.40f, 0.48f, true},
      {"one corner, own score unknown", corner, 9, 0, 0.04f, 0.06f, true},
      // Three features are too few to tell a part from a weak whole object.
      {"one corner voting three times", corner, 3, 1000, 0.04f, 0.06f, true},
      // Nine places pass a share four times kCoveredShare, not five times.
      {"nine places, four times the share", spread, 1, 1000, 0.40f, 0.48f, true,
       4 * DetectorModel::kCoveredShare},
      {"nine places, five times the share", spread, 1, 1000, 0.40f, 0.48f, false,
       5 * DetectorModel::kCoveredShare},
      {"one corner voting three times, one feature judged", corner, 3, 1000, 0.04f, 0.06f,
       false, 0, 1},
      {"one corner voting once, one feature judged", corner, 1, 1000, 0.04f, 0.06f, false, 0, 1},
      {"one corner at a twentieth of the share", corner, 9, 1000, 0.04f, 0.06f, true,
       DetectorModel::kCoveredShare / 20},
      {"nine places at twice the share", spread, 1, 1000, 0.40f, 0.48f, true,
       DetectorModel::kCoveredShare * 2},
      {"nine places at six times the share", spread, 1, 1000, 0.40f, 0.48f, false,
       DetectorModel::kCoveredShare * 6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    DetectorModel m;
    m.settings.reco.objWidth = 96;
    m.settings.reco.objHeight = 96;
    m.settings.cues.assign(1, CueValues());
    m.settings.cues[0].regionFactor = 3;
    m.cueVSMs.assign(1, VSM());
    OccurrenceTable &occ = m.cueVSMs[0].m_occurrences;
    occ.clusters.assign(1, {});
    occ.normalizer.assign(1, 1);
    std::vector<HoughVote> votes;
    for (const auto &o : c.offsets) {
      occ.clusters[0].push_back(Occurrence{4, o.first, o.second, 0, 1, 1, {}});
      for (int v = 0; v < c.votesEach; v++)
        votes.push_back(HoughVote(48, 48, 1.0f, 1.0f, 1.0f, (int)votes.size(), 0,
                                  (int)occ.clusters[0].size() - 1, 0, 0));
    }
    const float covered = m.coveredShare(votes);
    EXPECT_GE(covered, c.coveredMin);
    EXPECT_LE(covered, c.coveredMax);
    // A score that passes with a tenth of the object covered.
    Hypothesis h = hypothesisAt(48, 48, 1.0f);
    h.dScore = DetectorModel::kCoveredShare * 1000 / 0.1f;
    std::vector<Hypothesis> hypos = {h};
    std::vector<std::vector<HoughVote>> support = {votes};
    m.dropNarrowSupport(hypos, support, c.own, c.share, c.fewest);
    EXPECT_EQ(hypos.size(), c.kept ? 1u : 0u);
    EXPECT_EQ(support.size(), hypos.size());
  }
}

// A cue may ask the supporting features of a hypothesis to take at least
// so many places: cells of a grid whose steps are a quarter of the box's
// sides, a feature outside the box counting in a cell of its own. Nested
// regions at one spot of a 100 x 80 box take one place however many they
// are; the same features half a box apart take two.
TEST(Voting, HypothesesSupportedAtTooFewPlacesAreDropped) {
  struct Case {
    const char *what;
    std::vector<std::pair<int, int>> features;  // centres in the image
    int leastParts;
    bool kept;
  };
  const std::vector<std::pair<int, int>> nested = {{110, 110}, {112, 111}, {114, 115}};
  const std::vector<std::pair<int, int>> apart = {{110, 110}, {112, 111}, {160, 150}};
  const std::vector<std::pair<int, int>> outside = {{110, 110}, {210, 110}};
  const Case cases[] = {
      {"nested regions, two places asked", nested, 2, false},
      {"nested regions, no least number", nested, 0, true},
      {"half a box apart, two places asked", apart, 2, true},
      {"half a box apart, three places asked", apart, 3, false},
      {"one feature outside the box", outside, 2, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    DetectorModel m;
    m.points.assign(1, {});
    std::vector<HoughVote> votes;
    for (const auto &f : c.features) {
      InterestPoint p;
      p.x = f.first;
      p.y = f.second;
      p.scale = 4;
      votes.push_back(HoughVote(150, 140, 1.0f, 1.0f, 1.0f, (int)m.points[0].size(), 0, 0, 0, 0));
      m.points[0].push_back(p);
    }
    Hypothesis h = hypothesisAt(150, 140, 1.0f);
    h.nBoxX1 = 100;
    h.nBoxY1 = 100;
    h.nBoxWidth = 100;
    h.nBoxHeight = 80;
    std::vector<Hypothesis> hypos = {h};
    std::vector<std::vector<HoughVote>> support = {votes};
    m.dropClusteredSupport(hypos, support, c.leastParts);
    EXPECT_EQ(hypos.size(), c.kept ? 1u : 0u);
    EXPECT_EQ(support.size(), hypos.size());
  }
}

// A hypothesis voted at (320, 240), scale 1, for a 200 x 150 object whose
// matched features lie where the object turned by 15 degrees, squeezed to
// 0.85 across and centred at (330, 245) puts them (each feature matches its
// own occurrence's cluster and a wrong one): the hypothesis moves to the
// object's centre with its box, keeping its scale, and the pose found is
// the object's. Too few features, or features that agree as well with the
// upright pose, leave the hypothesis as voted. Taking the pose's scale
// gives it the box of the object's size.
TEST(Voting, HypothesisMovesToTheCentreOfTheFittedPose) {
  const float kPi = 3.14159265f, angle = 15 * kPi / 180, squeeze = 0.85f;
  const float trueA[4] = {squeeze * std::cos(angle), -squeeze * std::sin(angle), std::sin(angle),
                          std::cos(angle)};
  struct Case {
    const char *name;
    int features;
    bool turned;  // the features as the turned object shows them, else upright
    bool moves;
  };
  const Case cases[] = {{"turned", 30, true, true},
                        {"three features", 3, true, false},
                        {"upright", 30, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DetectorModel m;
    m.settings.reco.objWidth = 200;
    m.settings.reco.objHeight = 150;
    m.settings.cues.assign(1, CueValues());
    m.cueVSMs.assign(1, VSM());
    m.points.assign(1, {});
    m.matches.assign(1, {});
    OccurrenceTable &occ = m.cueVSMs[0].m_occurrences;
    for (int i = 0; i < c.features; i++) {
      // Offsets spread over the object (a fixed scatter, no two alike).
      const float dx = -90 + (float)((i * 37) % 181), dy = -65 + (float)((i * 53) % 131);
      // Three occurrences alike, as the object's three training views leave
      // them: three features agree with a pose as nine pairs.
      occ.clusters.push_back(std::vector<Occurrence>(3, Occurrence{2, dx, dy, 0, 1, 1, {}}));
      occ.normalizer.push_back(1);
      const float cx = c.turned ? 330 : 320, cy = c.turned ? 245 : 240;
      const float x = c.turned ? cx + trueA[0] * dx + trueA[1] * dy : cx + dx;
      const float y = c.turned ? cy + trueA[2] * dx + trueA[3] * dy : cy + dy;
      m.points[0].push_back(InterestPoint{(int)std::lround(x), (int)std::lround(y), 2, 1, 0, 2, 2});
      // The wrong cluster: the next feature's place on the object.
      m.matches[0].push_back({{i, 0.9f}, {(i + 1) % c.features, 0.8f}});
    }
    Hypothesis h = hypothesisAt(320, 240, 1.0f);
    h.nBoxWidth = 200;
    h.nBoxHeight = 150;
    h.nBoxX1 = 220;
    h.nBoxY1 = 165;
    const ObjectPose pose = m.refinePose(h);
    EXPECT_EQ(h.dScale, 1.0f);
    EXPECT_EQ(h.nBoxWidth, 200);
    EXPECT_EQ(h.nBoxHeight, 150);
    EXPECT_EQ(h.nBoxX1, h.x - 100);
    EXPECT_EQ(h.nBoxY1, h.y - 75);
    if (!c.moves) {
      EXPECT_TRUE(pose.upright);
      EXPECT_EQ(h.x, 320);
      EXPECT_EQ(h.y, 240);
      continue;
    }
    ASSERT_FALSE(pose.upright);
    EXPECT_NEAR(h.x + pose.shiftX, 330, 1.5);
    EXPECT_NEAR(h.y + pose.shiftY, 245, 1.5);
    EXPECT_LE(std::fabs(pose.shiftX), 0.5f);
    EXPECT_LE(std::fabs(pose.shiftY), 0.5f);
    const float A[4] = {pose.a11, pose.a12, pose.a21, pose.a22};
    for (int k = 0; k < 4; k++) EXPECT_NEAR(A[k], trueA[k], 0.03) << k;
    // A detector that lists its hypotheses at their fitted scale gives this
    // one the pose's scale, the root of the squeeze, and that scale's box
    // around the moved centre.
    m.takePoseScale(h, pose);
    EXPECT_NEAR(h.dScale, std::sqrt(squeeze), 0.02);
    EXPECT_EQ(h.nBoxWidth, (int)std::floor(200 * h.dScale + 0.5f));
    EXPECT_EQ(h.nBoxHeight, (int)std::floor(150 * h.dScale + 0.5f));
    EXPECT_EQ(h.nBoxX1, h.x - h.nBoxWidth / 2);
    EXPECT_EQ(h.nBoxY1, h.y - h.nBoxHeight / 2);
  }
}

// The voting space as a picture: density over position, the strongest scale
// at each place, peaking at the hypothesis, which is marked.
TEST(Voting, PictureOfTheSpacePeaksAtTheHypothesis) {
  VSM vsm;
  vsm.setRecoParams(smallObject());
  vsm.createVotingSpace(200, 100, 10, 0.45f, 2.05f, 17, false);
  for (int i = 0; i < 4; i++) vsm.addVote(HoughVote(125, 55, 1.0f, 0.5f, 1.0f, i, 0, 0, 0, 0));
  // Weaker votes at one place but three scales: the maximum over the
  // scales shows one of them, not their sum.
  for (float s : {0.6f, 1.2f, 1.8f}) vsm.addVote(HoughVote(35, 25, s, 0.6f, 1.0f, 9, 0, 0, 0, 0));
  const FloatPlane bins = vsm.positionDensity();
  ASSERT_EQ(bins.width, 20);
  ASSERT_EQ(bins.height, 10);
  EXPECT_FLOAT_EQ(bins.at(12, 5), 2.0f);
  EXPECT_FLOAT_EQ(bins.at(3, 2), 0.6f);

  const OpGrayImage density = votingSpaceDensity(vsm);
  ASSERT_EQ(density.width(), 200);
  ASSERT_EQ(density.height(), 100);
  int bx = 0, by = 0;
  for (int y = 0; y < 100; y++)
    for (int x = 0; x < 200; x++)
      if (density(x, y) > density(bx, by)) bx = x, by = y;
  EXPECT_NEAR(bx, 125, 1);
  EXPECT_NEAR(by, 55, 1);
  // Near a bin's centre the bin's weight (interpolated half a pixel off it).
  EXPECT_NEAR(density(125, 55), 2.0f, 0.2f);
  EXPECT_NEAR(density(35, 25), 0.6f, 0.06f);

  std::vector<std::vector<HoughVote>> support;
  const std::vector<Hypothesis> hypos = vsm.findHypotheses(1.0f, support);
  ASSERT_EQ(hypos.size(), 1u);
  const QImage img = votingSpaceImage(density, hypos, QColor(0, 255, 0));
  ASSERT_EQ(img.size(), QSize(200, 100));
  EXPECT_EQ(QColor(img.pixel(hypos[0].x + 3, hypos[0].y)), QColor(0, 255, 0));  // the cross
  EXPECT_EQ(QColor(img.pixel(hypos[0].nBoxX1, hypos[0].y)), QColor(0, 255, 0));  // the box
  EXPECT_EQ(qGray(img.pixel(35, 25)), (int)std::lround(255 * std::sqrt(0.3)));
  EXPECT_EQ(qGray(img.pixel(190, 90)), 0);  // no votes: black
  // An empty space gives an empty density and a black picture.
  VSM none;
  EXPECT_EQ(votingSpaceDensity(none).width(), 0);
  EXPECT_EQ(qGray(votingSpaceImage(OpGrayImage(), {}, Qt::red).pixel(0, 0)), 0);
}

TEST(Voting, MatchWeight) {
  // R = 0.5, e = 1: P = 1 / ln 2, so a match at the threshold weighs 1/e.
  EXPECT_NEAR(voteWeight(0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 10.0f), std::exp(-1.0), 1e-6);
  EXPECT_NEAR(voteWeight(1.0f, 0.5f, 1.0f, 2.0f, 4.0f, 10.0f), 0.5, 1e-6);
  EXPECT_FLOAT_EQ(voteWeight(1.0f, 0.5f, 1.0f, 2.0f, 1.0f, 0.75f), 0.75f);  // cut
}

// One cue, one cluster with one occurrence: a feature of scale 4 that
// matches it lies at (+10, -5) object units from the centre at ratio 2.
DetectorModel oneClusterModel(bool flipped) {
  DetectorModel m;
  m.settings.reco = smallObject();
  m.settings.reco.threshold = 0.5f;
  m.settings.det.flipped = flipped;
  CueValues cue;
  cue.simThreshold = 0.5f;
  m.settings.cues.push_back(cue);
  Codebook book;
  book.centres.push_back({1, 0});
  m.codebooks.push_back(SharedContainer<Codebook>(book));
  VSM vsm;
  vsm.m_occurrences.clusters = {{Occurrence{2.0f, 10.0f, -5.0f, 0, 1.0f, 1.0f, {}}}};
  vsm.m_occurrences.normalizer = {1.0f};
  vsm.m_regionFactor = 1.0f;
  m.cueVSMs.push_back(vsm);
  m.points = {{InterestPoint{100, 60, 4.0f, 1, 0, 4, 4}}};
  m.pointsMirrored = {{InterestPoint{140, 60, 4.0f, 1, 0, 4, 4}}};
  m.matches.assign(1, {});
  m.matchesMirrored.assign(1, {});
  m.compareFeatures(0, {{1, 0}}, false);
  m.compareFeatures(0, {{1, 0}}, true);
  return m;
}

TEST(Voting, FeaturesVoteAgainstTheirOffsetMirroredOnesWithDxFlipped) {
  DetectorModel m = oneClusterModel(true);
  ASSERT_EQ(m.matches[0].size(), 1u);
  ASSERT_EQ(m.matches[0][0].size(), 1u);
  EXPECT_FLOAT_EQ(m.matches[0][0][0].similarity, 1.0f);
  std::vector<Hypothesis> hypos;
  std::vector<Segmentation> segs;
  m.processTestImg(300, 200, 10, hypos, segs, false);
  ASSERT_EQ(hypos.size(), 2u);
  ASSERT_EQ(segs.size(), 2u);
  // S = 4 / 2: (100, 60) - 2 * (10, -5) and, mirrored, (140, 60) - 2 * (-10, -5).
  bool normal = false, mirrored = false;
  for (const Hypothesis &h : hypos) {
    EXPECT_NEAR(h.dScale, 2.0f, 1e-5);
    EXPECT_EQ(h.y, 70);
    if (h.x == 80 && !h.bFlipped) normal = true;
    if (h.x == 160 && h.bFlipped) mirrored = true;
  }
  EXPECT_TRUE(normal);
  EXPECT_TRUE(mirrored);
  // Each segmentation is the disc of its own feature (radius 4 * 1).
  for (size_t i = 0; i < hypos.size(); i++) {
    EXPECT_EQ(segs[i].getSumSegArea(), 49.0f);
    EXPECT_NEAR(hypos[i].dScoreMDL, m.ownVSM.getMDLScore(segs[i].getSumPFig(), 49.0f, 2.0f),
                1e-4);
  }

  DetectorModel plain = oneClusterModel(false);
  plain.processTestImg(300, 200, 10, hypos, segs, false);
  ASSERT_EQ(hypos.size(), 1u);
  EXPECT_EQ(hypos[0].x, 80);
}

// A large object's votes spread thinly over many bins: no 3x3x3 sum comes
// near the threshold, but the kernel (a tenth of the object's 400 px side
// each way) holds them all. The search at the threshold finds what a search
// from every maximum finds at or above it, and nothing when no kernel can
// hold the threshold.
TEST(Voting, ThinlySpreadVotesOfALargeObjectReachTheThreshold) {
  RecoValues r = smallObject();
  r.objWidth = 400;
  r.objHeight = 300;
  VSM vsm;
  vsm.setRecoParams(r);
  vsm.createVotingSpace(400, 300, 10, 0.45f, 2.05f, 16, false);
  // 49 votes of 0.2 one bin apart, 175..235 x 125..185 at scale 1: 1.8 in
  // any 3x3x3 block of bins, 9.8 in the kernel about their centre.
  for (int i = -3; i <= 3; i++)
    for (int j = -3; j <= 3; j++)
      vsm.addVote(HoughVote(205.0f + 10 * i, 155.0f + 10 * j, 1.0f, 0.2f, 1.0f, 0, 0, 0, 0, 0));
  std::vector<std::vector<HoughVote>> support;
  const std::vector<Hypothesis> everywhere = vsm.findHypotheses(0.0f, support);
  ASSERT_EQ(everywhere.size(), 1u);
  EXPECT_NEAR(everywhere[0].dScore, 9.8f, 1e-4);
  for (float threshold : {2.0f, 9.7f}) {
    SCOPED_TRACE(threshold);
    const std::vector<Hypothesis> hypos = vsm.findHypotheses(threshold, support);
    ASSERT_EQ(hypos.size(), 1u);
    EXPECT_EQ(hypos[0].x, everywhere[0].x);
    EXPECT_EQ(hypos[0].y, everywhere[0].y);
    EXPECT_EQ(hypos[0].dScore, everywhere[0].dScore);
    EXPECT_EQ(support[0].size(), 49u);
  }
  EXPECT_TRUE(vsm.findHypotheses(9.9f, support).empty());
}

// A model that lets its votes go after the search finds and scores the
// same hypotheses.
TEST(Voting, VotesDroppedAfterTheSearchLeaveTheHypothesesAsTheyAre) {
  DetectorModel keeping = oneClusterModel(true), dropping = oneClusterModel(true);
  dropping.keepVotes = false;
  std::vector<Hypothesis> kept, dropped;
  std::vector<Segmentation> keptSegs, droppedSegs;
  keeping.processTestImg(300, 200, 10, kept, keptSegs, false);
  dropping.processTestImg(300, 200, 10, dropped, droppedSegs, false);
  EXPECT_EQ(keeping.ownVSM.voteCount(), 2u);
  EXPECT_EQ(dropping.ownVSM.voteCount(), 0u);
  ASSERT_EQ(dropped.size(), kept.size());
  ASSERT_EQ(droppedSegs.size(), keptSegs.size());
  for (size_t i = 0; i < kept.size(); i++) {
    EXPECT_EQ(dropped[i].x, kept[i].x);
    EXPECT_EQ(dropped[i].y, kept[i].y);
    EXPECT_EQ(dropped[i].dScore, kept[i].dScore);
    EXPECT_EQ(dropped[i].dScoreMDL, kept[i].dScoreMDL);
    EXPECT_EQ(droppedSegs[i].getSumPFig(), keptSegs[i].getSumPFig());
  }
}

TEST(Segmentation, FigureAgainstGroundOverDiscs) {
  VSM vsm;
  vsm.m_regionFactor = 2.0f;
  vsm.m_occurrences.clusters = {{Occurrence{1, 0, 0, 0, 1, 1.0f, {}}, Occurrence{1, 0, 0, 0, 1, 0.0f, {}}}};
  vsm.m_occurrences.normalizer = {1};
  const std::vector<InterestPoint> points = {InterestPoint{10, 10, 1.0f, 1, 0, 1, 1},
                                             InterestPoint{12, 10, 1.0f, 1, 0, 1, 1}};
  // Feature 0 is figure with weight 1, feature 1 ground with weight 2.
  const std::vector<HoughVote> votes = {HoughVote(0, 0, 1, 1.0f, 1, 0, 0, 0, 0, 0),
                                        HoughVote(0, 0, 1, 2.0f, 1, 1, 0, 1, 0, 0)};
  const Segmentation s = vsm.drawSegmentation(votes, points, 5, 5, 20, 10, 40, 30);
  EXPECT_EQ(s.seg.width, 20);
  EXPECT_EQ(s.seg.at(3, 5), 255.0f);   // (8, 10): figure only
  EXPECT_EQ(s.seg.at(6, 5), 0.0f);     // (11, 10): both, ground weighs more
  EXPECT_EQ(s.seg.at(9, 5), 0.0f);     // (14, 10): ground only
  EXPECT_FLOAT_EQ(s.pgnd.at(9, 5), 2.0f);
  // Disc of radius 2 has 13 pixels; the pixels within 2 of (12, 10) win.
  long figureOnly = 0;
  for (int y = 8; y <= 12; y++)
    for (int x = 8; x <= 12; x++)
      if ((x - 10) * (x - 10) + (y - 10) * (y - 10) <= 4 &&
          (x - 12) * (x - 12) + (y - 10) * (y - 10) > 4)
        figureOnly++;
  EXPECT_EQ(s.getSumSegArea(), (float)figureOnly);
  EXPECT_EQ(s.getSumPFig(), (float)figureOnly);
  const FloatPlane full = s.getFullImg(s.seg);
  EXPECT_EQ(full.width, 40);
  EXPECT_EQ(full.at(8, 10), 255.0f);
  EXPECT_EQ(full.at(4, 4), 0.0f);
}

// A 40 x 20 object learnt from one region left of its centre whose patch is
// ground on its left half (radius 4 at ratio 2): its figure reaches the
// object's right end, its left end is ground.
void learnHalfFigure(VSM &vsm) {
  vsm.setRecoParams(smallObject());
  vsm.m_regionFactor = 2.0f;
  Occurrence region{2, -10, 0, 0, 1, 0.5f, {}};
  region.patch.assign((size_t)kOccurrencePatchSize * kOccurrencePatchSize, 0);
  for (int y = 0; y < kOccurrencePatchSize; y++)
    for (int x = kOccurrencePatchSize / 2; x < kOccurrencePatchSize; x++)
      region.patch[(size_t)y * kOccurrencePatchSize + x] = kOccurrencePatchMax;
  vsm.m_occurrences.clusters = {{region}};
  vsm.m_occurrences.normalizer = {1};
  vsm.learnObjectFigure();
}

// The object figure learnt from the occurrences: a patch whose left half is
// ground, on a region at the left of a 40x20 object, reaches the right end
// of the object's box (the cells no region reached follow the nearest learnt
// one) and nothing outside the box's extent; a mirrored hypothesis lays it
// mirrored.
TEST(Segmentation, ObjectFigureReachesTheWholeBox) {
  VSM vsm;
  learnHalfFigure(vsm);

  for (const bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored ? "mirrored" : "upright");
    // The object at scale 2 centred at (100, 50): its box spans x 60..139.
    Segmentation seg(0, 0, 200, 100, 200, 100);
    vsm.addObjectFigure(seg, 100, 50, 2.0f, 1.0f, mirrored);
    seg.updateSegmentation();
    const int side = mirrored ? -1 : 1;
    EXPECT_EQ(seg.seg.at(100 + side * 30, 50), 255.0f);  // far from the region, in the box
    EXPECT_EQ(seg.seg.at(100 - side * 14, 50), 255.0f);  // the region's figure half
    EXPECT_EQ(seg.seg.at(100 - side * 26, 50), 0.0f);    // its ground half
    EXPECT_EQ(seg.pfig.at(100 + side * 60, 50), 0.0f);   // beyond the box
    EXPECT_GT(seg.pfig.at(100 + side * 30, 50), 0.0f);
  }
  // Without occurrences there is nothing to lay.
  VSM empty;
  empty.learnObjectFigure();
  Segmentation seg(0, 0, 50, 50, 50, 50);
  empty.addObjectFigure(seg, 25, 25, 1.0f, 1.0f, false);
  for (float v : seg.pfig.px) EXPECT_EQ(v, 0.0f);
}

// The object figure laid in a pose: the 40 x 20 object turned by 90
// degrees and squeezed to half its height stands upright in the image (its
// long side along y), covering x 90..109 and y 10..89 around (100, 50); a
// mirrored object is mirrored before the turn.
TEST(Segmentation, ObjectFigureFollowsTheObjectsPose) {
  VSM vsm;
  learnHalfFigure(vsm);
  // Object offset (dx, dy) at image offset (-dy, 2 dx): turned, and 2 / 1
  // along the object's two axes.
  const float A[4] = {0, -1, 2, 0};
  for (const bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored ? "mirrored" : "upright");
    Segmentation seg(0, 0, 200, 100, 200, 100);
    vsm.addObjectFigure(seg, 100, 50, A, 1.0f, mirrored);
    seg.updateSegmentation();
    // The object's right end (dx = 15) lies at y = 50 + 30 (mirrored: 20).
    const int far = mirrored ? 20 : 80, regionSide = mirrored ? 74 : 26;
    EXPECT_EQ(seg.seg.at(100, far), 255.0f);
    EXPECT_EQ(seg.seg.at(108, far), 255.0f);
    EXPECT_EQ(seg.seg.at(100, regionSide), 0.0f);  // the region's ground half
    EXPECT_EQ(seg.pfig.at(100, 50 + (mirrored ? 45 : -45)), 0.0f);  // past the object's end
    EXPECT_EQ(seg.pfig.at(115, 50), 0.0f);  // beside it (half its height is 10)
    EXPECT_EQ(seg.pfig.at(85, 50), 0.0f);
  }
  // A pose without an inverse lays nothing; a nearly flat one (its inverse
  // maps a pixel off the centre row billions of cells away) only the
  // centre.
  const float flat[4] = {1, 2, 2, 4};
  Segmentation seg(0, 0, 200, 100, 200, 100);
  vsm.addObjectFigure(seg, 100, 50, flat, 1.0f, false);
  for (float v : seg.pfig.px) EXPECT_EQ(v, 0.0f);
  const float thin[4] = {1e-3f, 0, 0, 1.1e-9f};
  vsm.addObjectFigure(seg, 100, 50, thin, 1.0f, false);
  int reached = 0;
  for (int y = 0; y < seg.pfig.height; y++)
    for (int x = 0; x < seg.pfig.width; x++)
      if (seg.pfig.at(x, y) > 0) {
        reached++;
        EXPECT_EQ(y, 50);
      }
  EXPECT_LE(reached, 1);
}

// A vote with a figure-ground patch paints it over the square around its
// feature's disc; a mirrored vote paints it mirrored.
TEST(Segmentation, FigureGroundPatchesOverTheRegionSquare) {
  VSM vsm;
  vsm.m_regionFactor = 2.0f;  // radius 8 for scale 4
  Occurrence leftHalf{1, 0, 0, 0, 1, 0.5f, {}};
  leftHalf.patch.assign(256, 0);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 8; x++) leftHalf.patch[(size_t)(y * 16 + x)] = 15;
  vsm.m_occurrences.clusters = {{leftHalf}};
  vsm.m_occurrences.normalizer = {1};
  const std::vector<InterestPoint> points = {InterestPoint{20, 20, 4.0f, 1, 0, 1, 1}};
  struct Case {
    float value;  // 1 normal, -1 mirrored
    int figureX, groundX;
  };
  for (const Case &c : {Case{1.0f, 14, 26}, Case{-1.0f, 26, 14}}) {
    SCOPED_TRACE(c.value);
    const std::vector<HoughVote> votes = {HoughVote(0, 0, 1, 2.0f, c.value, 0, 0, 0, 0, 0)};
    const Segmentation s = vsm.drawSegmentation(votes, points, 0, 0, 40, 40, 40, 40);
    EXPECT_EQ(s.seg.at(c.figureX, 20), 255.0f);
    EXPECT_FLOAT_EQ(s.pfig.at(c.figureX, 20), 2.0f);
    EXPECT_EQ(s.seg.at(c.groundX, 20), 0.0f);
    EXPECT_FLOAT_EQ(s.pgnd.at(c.groundX, 20), 2.0f);
    // The corners of the square belong to the patch, beyond them nothing.
    const int corner = c.value > 0 ? 12 : 28;
    EXPECT_EQ(s.seg.at(corner, 12), 255.0f);
    EXPECT_EQ(s.seg.at(corner, 28), 255.0f);
    EXPECT_FLOAT_EQ(s.pfig.at(corner, 11) + s.pgnd.at(corner, 11), 0.0f);
    EXPECT_FLOAT_EQ(s.pfig.at(c.value > 0 ? 11 : 29, 20) + s.pgnd.at(c.value > 0 ? 11 : 29, 20),
                    0.0f);
  }
}

// Region factors a panel can be typed into: a radius far below a pixel
// paints the feature's own pixel from the patch centre, a huge one the
// window; no NaN ever picks a patch cell.
TEST(Segmentation, ExtremeRegionFactorsPaintInsideTheWindow) {
  Occurrence patched{1, 0, 0, 0, 1, 0.5f, {}};
  patched.patch.assign(256, 15);
  const std::vector<InterestPoint> points = {InterestPoint{20, 20, 4.0f, 1, 0, 1, 1}};
  const std::vector<HoughVote> votes = {HoughVote(0, 0, 1, 1.0f, 1.0f, 0, 0, 0, 0, 0)};
  struct Case {
    float factor;
    float pixels;  // painted pixels
  };
  for (const Case &c : {Case{1e-40f, 1}, Case{1.4e-45f, 1}, Case{0.0f, 1}, Case{1e30f, 1600}}) {
    SCOPED_TRACE(c.factor);
    VSM vsm;
    vsm.m_regionFactor = c.factor;
    vsm.m_occurrences.clusters = {{patched}};
    vsm.m_occurrences.normalizer = {1};
    const Segmentation s = vsm.drawSegmentation(votes, points, 0, 0, 40, 40, 40, 40);
    EXPECT_FLOAT_EQ(s.getSumSegArea(), c.pixels);
    EXPECT_FLOAT_EQ(s.pfig.at(20, 20), 1.0f);
    for (float v : s.pfig.px) ASSERT_TRUE(std::isfinite(v));
  }
  // A place that is not a number reads the patch centre.
  patched.patch[7 * 16 + 7] = 0;
  EXPECT_TRUE(std::isfinite(patched.figureAt(NAN, NAN)));
}

TEST(Segmentation, CueCombinations) {
  Segmentation a(0, 0, 2, 1, 2, 1), b(0, 0, 2, 1, 2, 1);
  a.pfig.px = {1, 4};
  a.pgnd.px = {2, 0};
  b.pfig.px = {3, 0};
  b.pgnd.px = {1, 1};
  const Segmentation sum = add({a, b}), mean = avg({a, b}), top = max({a, b});
  EXPECT_EQ(sum.pfig.px, (std::vector<float>{4, 4}));
  EXPECT_EQ(sum.seg.px, (std::vector<float>{255, 255}));
  EXPECT_EQ(mean.pfig.px, (std::vector<float>{2, 2}));
  EXPECT_EQ(mean.pgnd.px, (std::vector<float>{1.5f, 0.5f}));
  EXPECT_EQ(top.pfig.px, (std::vector<float>{3, 4}));
  EXPECT_EQ(top.seg.px, (std::vector<float>{255, 255}));
  EXPECT_TRUE(add({}).seg.empty());
}

TEST(Mdl, ScoreAndScaleNormalisation) {
  VSM vsm;
  RecoValues r = smallObject();
  vsm.setRecoParams(r);
  EXPECT_FLOAT_EQ(vsm.getMDLScore(10, 20, 2.0f), 0.8f * 10 + 0.2f * 20);
  r.normalizeScale = true;
  r.normScaleMin = 0.5f;
  vsm.setRecoParams(r);
  EXPECT_FLOAT_EQ(vsm.getMDLScore(10, 20, 2.0f), 12.0f / 4);
  EXPECT_FLOAT_EQ(vsm.getMDLScore(10, 20, 0.2f), 12.0f / 0.25f);
}

// A segmentation of the full 30 x 10 image covering columns x0 .. x1.
Segmentation block(int x0, int x1) {
  Segmentation s(0, 0, 30, 10, 30, 10);
  for (int y = 0; y < 10; y++)
    for (int x = x0; x <= x1; x++) {
      s.pfig.at(x, y) = 1;
      s.seg.at(x, y) = 255;
    }
  return s;
}

TEST(Mdl, GreedySelectionOverUnclaimedPixels) {
  VSM vsm;
  vsm.setRecoParams(smallObject());
  std::vector<Hypothesis> hypos(3);
  // Segmentations in another order than the hypotheses: the index list maps.
  const std::vector<Segmentation> segs = {block(20, 29), block(0, 9), block(0, 14)};
  std::vector<int> indices = {2, 1, 0};
  hypos[0].x = 100;  // block(0, 14): 150 pixels
  hypos[1].x = 101;  // block(0, 9): wholly inside the first
  hypos[2].x = 102;  // block(20, 29): apart
  const std::vector<Hypothesis> chosen =
      vsm.doMDLSelection(hypos, segs, 50.0f, 1.0f, indices, false, false);
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen[0].x, 100);
  EXPECT_FLOAT_EQ(chosen[0].dScoreMDL, 150);
  EXPECT_EQ(chosen[1].x, 102);
  EXPECT_EQ(indices, (std::vector<int>{2, 0}));
  // Above every score: nothing is selected.
  indices = {2, 1, 0};
  EXPECT_TRUE(vsm.doMDLSelection(hypos, segs, 151.0f, 1.0f, indices, false, false).empty());
  EXPECT_TRUE(indices.empty());
}

// A hypothesis with a box, for the selection's same-object check.
Hypothesis boxed(int x, int y, float scale, int category) {
  Hypothesis h;
  h.x = x;
  h.y = y;
  h.dScale = scale;
  h.nCategory = category;
  h.nBoxWidth = (int)std::lround(40 * scale);
  h.nBoxHeight = (int)std::lround(20 * scale);
  h.nBoxX1 = x - h.nBoxWidth / 2;
  h.nBoxY1 = y - h.nBoxHeight / 2;
  return h;
}

// The second hypothesis scores above the threshold over its own pixels; it
// is passed over when it lies on the selected one's object.
TEST(Mdl, ASecondHypothesisOnASelectedObjectIsPassedOver) {
  struct Case {
    const char *what;
    Hypothesis second;
    bool listed;
  };
  const Case cases[] = {
      {"same detector, centred in the box, same scale", boxed(110, 55, 1.1f, 0), false},
      {"another detector there", boxed(110, 55, 1.1f, 1), true},
      {"same detector, centred in the box, twice the scale", boxed(110, 55, 2.2f, 0), true},
      {"same detector, outside the box", boxed(160, 50, 1.0f, 0), true},
      {"a smaller part inside the box", boxed(90, 50, 0.5f, 0), false},
      {"a smaller one half outside", boxed(120, 50, 0.5f, 0), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    VSM vsm;
    vsm.setRecoParams(smallObject());
    const std::vector<Hypothesis> hypos = {boxed(100, 50, 1.0f, 0), c.second};
    const std::vector<Segmentation> segs = {block(0, 14), block(20, 29)};
    std::vector<int> indices = {0, 1};
    const std::vector<Hypothesis> chosen =
        vsm.doMDLSelection(hypos, segs, 50.0f, 1.0f, indices, false, false);
    ASSERT_EQ(chosen.size(), c.listed ? 2u : 1u);
    EXPECT_EQ(chosen[0].x, 100);
  }
}

// Each round takes the best score after the pixels claimed so far, and a
// hypothesis the caller's check refuses at the score it has in its round is
// passed over and claims no pixels: the next ones keep theirs. Without a
// check, 0 and 1 tie at 150 pixels (the lower index wins); once 0 has
// claimed its pixels, 1 keeps 50 and falls behind 2's 100.
TEST(Mdl, AHypothesisTheCheckRefusesClaimsNoPixels) {
  struct Case {
    const char *what;
    std::function<bool(const Hypothesis &, float)> keeps;
    std::vector<int> chosen;
    std::vector<float> scores;
  };
  const Case cases[] = {
      {"no check", nullptr, {0, 2, 1}, {150, 100, 50}},
      {"refused under 100 after the claims", [](const Hypothesis &, float s) { return s >= 100; },
       {0, 2}, {150, 100}},
      {"the first refused", [](const Hypothesis &h, float) { return h.x != 0; }, {1, 2},
       {150, 100}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    VSM vsm;
    vsm.setRecoParams(smallObject());
    std::vector<Hypothesis> hypos(3);
    for (int i = 0; i < 3; i++) hypos[(size_t)i].x = i;
    const std::vector<Segmentation> segs = {block(0, 14), block(5, 19), block(20, 29)};
    std::vector<int> indices = {0, 1, 2};
    const std::vector<Hypothesis> chosen =
        vsm.doMDLSelection(hypos, segs, 40.0f, 1.0f, indices, false, false, c.keeps);
    ASSERT_EQ(chosen.size(), c.chosen.size());
    for (size_t k = 0; k < chosen.size(); k++) {
      EXPECT_EQ(chosen[k].x, c.chosen[k]);
      EXPECT_FLOAT_EQ(chosen[k].dScoreMDL, c.scores[k]);
    }
    EXPECT_EQ(indices, c.chosen);
  }
}

}  // namespace

// The index of the mean-shift returns, in the votes' order, exactly the votes
// a scan of all votes finds in the kernel: also those on its very edges, at
// the boundaries of its boxes and where the space is crowded.
TEST(Voting, IndexedKernelTakesTheVotesOfAScanOfAll) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> ux(0, 400), uy(0, 300), us(0.25f, 2.55f);
  std::vector<VotePlace> votes;
  for (int i = 0; i < 20000; i++)
    votes.push_back(VotePlace{ux(random), uy(random), us(random), 1.0f});
  // Votes exactly on a kernel's edges, and on the boxes' boundaries.
  const float X = 100.5f, Y = 60.25f, S = 1.05f, rxy = 13.0f, rs = 0.105f;
  for (float dx : {-rxy, 0.0f, rxy})
    for (float ds : {-rs, 0.0f, rs})
      votes.push_back(VotePlace{X + dx, Y - rxy, S + ds, 1.0f});
  for (float x = 0; x <= 400; x += 20) votes.push_back(VotePlace{x, 20.0f, 0.3f, 1});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  votes.push_back(VotePlace{nan, 5, 1, 1});
  votes.push_back(VotePlace{5, 5, std::numeric_limits<float>::infinity(), 1});
  // With the votes' values copied into the index, and with their numbers only.
  const VoteIndex index(votes, 20.0, 0.05), numbers(votes, 20.0, 0.05, 0);
  auto scan = [&](float x, float y, float s, float r, float q) {
    std::vector<uint32_t> all;
    for (size_t k = 0; k < votes.size(); k++)
      if (std::fabs(votes[k].x - x) <= r && std::fabs(votes[k].y - y) <= r &&
          std::fabs(votes[k].scale - s) <= q)
        all.push_back((uint32_t)k);
    return all;
  };
  struct Kernel {
    float x, y, s, r, q;
  };
  std::vector<Kernel> kernels{{X, Y, S, rxy, rs},     {0, 20, 0.3f, 20, 0.1f},
                              {200, 150, 1.4f, 250, 2}, {-50, -50, 1, 10, 0.1f},
                              {5, 5, 1, 1e30f, 1e30f},  {5, 5, 1, INFINITY, INFINITY}};
  for (int i = 0; i < 300; i++)
    kernels.push_back({ux(random), uy(random), us(random), 1.0f + ux(random) / 8, 0.1f * us(random)});
  std::vector<uint32_t> got;
  std::vector<uint64_t> marks;
  for (const Kernel &k : kernels) {
    const std::vector<uint32_t> expected = scan(k.x, k.y, k.s, k.r, k.q);
    index.inside(k.x, k.y, k.s, k.r, k.q, got, marks);
    EXPECT_EQ(got, expected) << k.x << " " << k.y << " " << k.s << " " << k.r;
    numbers.inside(k.x, k.y, k.s, k.r, k.q, got, marks);
    EXPECT_EQ(got, expected) << k.x << " " << k.y << " " << k.s << " " << k.r;
  }
}
