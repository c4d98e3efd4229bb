// Chamfer-matching stand-in: candidate order, distance images, template
// points and matching on a window.
#include "recognition/outside/model/chamferMatching.h"

#include "ImageContent/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

CombiCandidate cand(float comb, float chamf, float scale, QRect rect, int templateId, float bh) {
  CombiCandidate c;
  c.comb = comb;
  c.chamf = chamf;
  c.scale = scale;
  c.rect = rect;
  c.templateId = templateId;
  c.bh = bh;
  return c;
}

struct OrderCase {
  const char *rule;
  CombiCandidate first, second;  // first must come strictly before second
};

TEST(CompareCandidates, EachFieldDecidesOnlyOnEqualityOfThePreviousOnes) {
  const QRect r(10, 20, 30, 40);
  const OrderCase cases[] = {
      {"higher comb first", cand(80, 30, 2.0f, QRect(50, 50, 5, 5), 9, 0), cand(70, 1, 0.5f, r, 0, 1)},
      {"lower chamf first", cand(70, 1, 2.0f, QRect(50, 50, 5, 5), 9, 0), cand(70, 2, 0.5f, r, 0, 1)},
      {"smaller scale first", cand(70, 2, 0.5f, QRect(50, 50, 5, 5), 9, 0), cand(70, 2, 0.6f, r, 0, 1)},
      {"smaller left first", cand(70, 2, 1, QRect(5, 90, 5, 5), 9, 0), cand(70, 2, 1, QRect(6, 0, 5, 5), 0, 1)},
      {"equal left: smaller top", cand(70, 2, 1, QRect(5, 3, 5, 5), 9, 0), cand(70, 2, 1, QRect(5, 4, 5, 5), 0, 1)},
      {"equal rectangles: smaller template id", cand(70, 2, 1, r, 1, 0), cand(70, 2, 1, r, 2, 1)},
      {"then higher bh", cand(70, 2, 1, r, 1, 0.9f), cand(70, 2, 1, r, 1, 0.8f)},
  };
  const compareCandidates less;
  for (const OrderCase &c : cases) {
    EXPECT_TRUE(less(c.first, c.second)) << c.rule;
    EXPECT_FALSE(less(c.second, c.first)) << c.rule;
  }
}

TEST(CompareCandidates, EqualCandidatesAndCornerTwinsAreOneSetElement) {
  const CombiCandidate a = cand(70, 2, 1, QRect(5, 5, 10, 10), 1, 0.5f);
  struct Twin {
    const char *what;
    CombiCandidate b;
  } twins[] = {
      {"identical", a},
      {"other right", cand(70, 2, 1, QRect(QPoint(5, 5), QPoint(30, 14)), 1, 0.5f)},
      {"other bottom", cand(70, 2, 1, QRect(QPoint(5, 5), QPoint(14, 30)), 1, 0.5f)},
      // Different rectangles are decided by the corner alone, so not even
      // the template id or bh separates them.
      {"other right and template", cand(70, 2, 1, QRect(QPoint(5, 5), QPoint(30, 14)), 4, 0.1f)},
  };
  for (const Twin &t : twins) {
    CandidateSet set;
    set.insert(a);
    EXPECT_FALSE(set.insert(t.b).second) << t.what;
    EXPECT_EQ(set.size(), 1u) << t.what;
  }
}

TEST(Candidates, DefaultsAndPrintLines) {
  const CombiCandidate d;
  EXPECT_EQ(d.nImgId, -1);
  EXPECT_EQ(d.templateId, -1);
  EXPECT_TRUE(d.sName.empty());
  EXPECT_EQ(d.rect, QRect(QPoint(0, 0), QPoint(-1, -1)));
  EXPECT_FLOAT_EQ(d.chamf, 9999.9f);
  EXPECT_FLOAT_EQ(d.scale, 1.0f);
  EXPECT_FLOAT_EQ(d.bh, 0.0f);
  EXPECT_FLOAT_EQ(d.comb, 0.0f);

  CombiCandidate c = cand(80.0f, 10.5f, 0.8666667f, QRect(3, 4, 10, 10), 2, 0.8f);
  ReportCapture cap;
  c.print();
  static_cast<const Candidate &>(c).Candidate::print();
  EXPECT_EQ(cap.text(),
            "chamf=10.5, bh=0.8, comb=80, pos=(3,4,0.866667), templateId=2\n"
            "chamf=10.5, pos=(3,4), templateId=2\n");
}

TEST(PrepareTemplate, NonZeroPixelsRowByRow) {
  OpGrayImage t(4, 3, 0.0f);
  t(2, 0) = 1.0f;
  t(0, 2) = 0.5f;
  t(3, 1) = 255.0f;
  const EdgePtVec pts = ChamferMatching::prepareTemplate(t);
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_EQ(pts[0], QPoint(2, 0));
  EXPECT_EQ(pts[1], QPoint(3, 1));
  EXPECT_EQ(pts[2], QPoint(0, 2));
  EXPECT_TRUE(ChamferMatching::prepareTemplate(OpGrayImage()).empty());
}

// A bright square (left, top, size) on a dark 120x100 image.
OpGrayImage squareImage(int left, int top, int size) {
  OpGrayImage img(120, 100, 20.0f);
  for (int y = top; y < top + size; y++)
    for (int x = left; x < left + size; x++) img(x, y) = 220.0f;
  return img;
}

TEST(DistanceImage, ZeroOnTheEdgesGrowingAwayAndTruncatedAt50) {
  const OpGrayImage dt = ChamferMatching::getDTImage(squareImage(30, 30, 20), 0.3f, 0.6f);
  ASSERT_EQ(dt.width(), 120);
  ASSERT_EQ(dt.height(), 100);
  // The square's left edge lies at column 29 or 30 on its middle row.
  EXPECT_LE(std::min(dt(29, 40), dt(30, 40)), 0.0f);
  // Straight steps away from it cost one pixel each.
  const float d20 = dt(10, 40), d10 = dt(20, 40);
  EXPECT_NEAR(d20 - d10, 10.0f, 0.01f);
  EXPECT_NEAR(d10, 10.0f, 1.01f);
  // The far corner is more than 50 away: truncated.
  EXPECT_FLOAT_EQ(dt(119, 99), 50.0f);
  for (float v : dt.getData()) EXPECT_TRUE(v >= 0.0f && v <= 50.0f);

  // No edges at all: 50 everywhere.
  const OpGrayImage flat = ChamferMatching::getDTImage(OpGrayImage(40, 30, 77.0f), 0.3f, 0.6f);
  for (float v : flat.getData()) EXPECT_FLOAT_EQ(v, 50.0f);
}

// A faint square does not vanish next to a glint: the hysteresis thresholds
// follow the image's strong gradients, not its single strongest one.
TEST(DistanceImage, AGlintDoesNotHideAFaintOutline) {
  OpGrayImage img(60, 50, 100.0f);
  for (int y = 10; y < 40; y++)
    for (int x = 15; x < 45; x++) img(x, y) = 130.0f;
  for (int y = 3; y < 5; y++)
    for (int x = 3; x < 5; x++) img(x, y) = 255.0f;
  const OpGrayImage dt = ChamferMatching::getDTImage(img, 0.3f, 0.6f);
  // Every side of the square is an edge (within a pixel of its border).
  for (int i = 15; i < 35; i += 5) {
    SCOPED_TRACE(i);
    EXPECT_LE(std::min(dt(14, i), dt(15, i)), 0.0f);  // left
    EXPECT_LE(std::min(dt(44, i), dt(45, i)), 0.0f);  // right
    EXPECT_LE(std::min(dt(i + 10, 9), dt(i + 10, 10)), 0.0f);  // top
    EXPECT_LE(std::min(dt(i + 10, 39), dt(i + 10, 40)), 0.0f);  // bottom
  }
  // The glint has its edge too, and the flat middle of the square none.
  EXPECT_LE(dt(3, 3), 2.0f);
  EXPECT_GE(dt(30, 25), 10.0f);
}

// The outline of a 20x20 square at scale 1, as a template with its mask.
void squareTemplate(OpGrayImage &templ, OpGrayImage &mask) {
  templ = OpGrayImage(20, 20, 0.0f);
  mask = OpGrayImage(20, 20, 1.0f);
  for (int i = 0; i < 20; i++) templ(i, 0) = templ(i, 19) = templ(0, i) = templ(19, i) = 1.0f;
}

TEST(MatchTemplateOnWindow, BestCandidateSitsOnTheObjectAndAtMostTheAskedNumberAreKept) {
  const OpGrayImage dt = ChamferMatching::getDTImage(squareImage(40, 30, 20), 0.3f, 0.6f);
  OpGrayImage templ, mask;
  squareTemplate(templ, mask);
  const EdgePtVec pts = ChamferMatching::prepareTemplate(templ);

  CandidateSet set;
  // 19 x 19 positions in steps of 2: 100 tried, 30 kept.
  ChamferMatching::matchTemplateOnWindow(set, dt, mask, pts, 3, 31, 21, 49, 39, 1.0f, 2, 30);
  EXPECT_EQ(set.size(), 30u);
  const CombiCandidate &best = *set.begin();
  EXPECT_LE(std::abs(best.rect.left() - 40), 1);
  EXPECT_LE(std::abs(best.rect.top() - 30), 1);
  EXPECT_EQ(best.rect.width(), 20);
  EXPECT_EQ(best.rect.height(), 20);
  EXPECT_LT(best.chamf, 1.0f);
  EXPECT_EQ(best.templateId, 3);
  EXPECT_FLOAT_EQ(best.scale, 1.0f);
  // Positions are on the step grid from the rectangle's corner.
  for (const CombiCandidate &c : set) {
    EXPECT_EQ((c.rect.left() - 31) % 2, 0);
    EXPECT_EQ((c.rect.top() - 21) % 2, 0);
  }

  // At scale 1.5 the rectangle covers the scaled mask, and the 30x30 square
  // is found.
  const OpGrayImage dt2 = ChamferMatching::getDTImage(squareImage(40, 30, 30), 0.3f, 0.6f);
  CandidateSet set2;
  ChamferMatching::matchTemplateOnWindow(set2, dt2, mask, pts, 0, 30, 20, 50, 40, 1.5f, 2, 150);
  EXPECT_EQ(set2.size(), 121u);
  EXPECT_EQ(set2.begin()->rect.width(), 30);
  EXPECT_LE(std::abs(set2.begin()->rect.left() - 40), 1);
  EXPECT_LT(set2.begin()->chamf, 1.5f);

  // A template that hangs off the image scores 50 for the points outside.
  CandidateSet off;
  ChamferMatching::matchTemplateOnWindow(off, OpGrayImage(10, 10, 0.0f), mask, pts, 0, -100, -100,
                                         -100, -100, 1.0f, 2, 150);
  ASSERT_EQ(off.size(), 1u);
  EXPECT_FLOAT_EQ(off.begin()->chamf, 50.0f);
}

TEST(ChamferDisplay, DistanceAndResultImages) {
  OpGrayImage dt(30, 20, 50.0f);
  dt(0, 0) = 0.0f;
  const QImage q = ChamferMatching::drawDT(dt);
  ASSERT_EQ(q.size(), QSize(30, 20));
  EXPECT_EQ(q.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(q.pixel(5, 5), qRgb(255, 255, 255));

  std::vector<EdgePtVec> templates = {{QPoint(0, 0), QPoint(2, 0)}};
  std::vector<CombiCandidate> list = {cand(0, 1, 2.0f, QRect(4, 5, 5, 1), 0, 0),
                                      cand(0, 1, 1.0f, QRect(20, 10, 3, 1), 0, 0)};
  const QImage r = ChamferMatching::drawImageResult(list, templates, 150, dt);
  // The first candidate in yellow at its scale, the others in dark red.
  EXPECT_EQ(r.pixel(4, 5), qRgb(255, 255, 0));
  EXPECT_EQ(r.pixel(8, 5), qRgb(255, 255, 0));
  EXPECT_EQ(r.pixel(20, 10), qRgb(160, 0, 0));
  EXPECT_EQ(r.pixel(22, 10), qRgb(160, 0, 0));
  // Only the first maxShown are drawn.
  const QImage one = ChamferMatching::drawImageResult(list, templates, 1, dt);
  EXPECT_EQ(one.pixel(20, 10), qRgb(255, 255, 255));
}

} // namespace
