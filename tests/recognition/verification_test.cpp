// Silhouette verification: its arithmetic, the silhouettes loaded through
// the dialog seam, and verification of hypotheses on a synthetic scene.
#include "recognition/outside/widgets/fileDialogs.h"
#include "recognition/outside/recoParams.h"
#include "recognition/redevad.h"
#include "recognition/verification.h"
#include "recognition/veriParams.h"

#include "ImageContent/report.h"
#include "tests/support/scratch.h"
#include "silhouettes.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

TEST(VerificationScales, SevenScalesAroundTheTightBox) {
  struct Case {
    int tight, hypo;
    float minS, maxS, step;
  } cases[] = {{100, 100, 0.8f, 1.2f, 0.0666667f},
               {150, 100, 0.8f, 1.8f, 0.1666667f},
               {50, 100, 0.4f, 1.2f, 0.1333333f},
               {100, 0, 0.8f, 1.2f, 0.0666667f}};  // no box height: as r = 1
  for (const Case &c : cases) {
    const ScaleRange r = verificationScales(c.tight, c.hypo);
    EXPECT_NEAR(r.minS, c.minS, 1e-5) << c.tight << "/" << c.hypo;
    EXPECT_NEAR(r.maxS, c.maxS, 1e-5) << c.tight << "/" << c.hypo;
    EXPECT_NEAR(r.step, c.step, 1e-5) << c.tight << "/" << c.hypo;
    EXPECT_NEAR(r.minS + 6 * r.step, c.maxS, 1e-5);
  }
}

TEST(VerificationScores, CombinedScoreAndBhattacharyya) {
  EXPECT_FLOAT_EQ(combinedScore(10.0f, 0.8f, 0.45f), 80.0f);
  EXPECT_FLOAT_EQ(combinedScore(50.0f, 0.0f, 0.45f), 0.0f);
  EXPECT_FLOAT_EQ(combinedScore(0.0f, 1.0f, 0.0f), 100.0f);
  // Normalisation; an empty segmentation or mask gives 0, not infinity.
  EXPECT_FLOAT_EQ(normalisedBhattacharyya(8.0, 4.0, 16.0), 1.0f);
  EXPECT_FLOAT_EQ(normalisedBhattacharyya(0.0, 0.0, 16.0), 0.0f);
  EXPECT_FLOAT_EQ(normalisedBhattacharyya(0.0, 4.0, 0.0), 0.0f);
}

TEST(VerificationScores, BhattacharyyaSumLeavesOutTheLastRowAndColumn) {
  OpGrayImage img(6, 5, 4.0f), mask(3, 3, 1.0f);
  mask(0, 0) = 9.0f;
  // Mask at (1, 1): rows 1..2 and columns 1..2 summed (x1 = 3, y1 = 3 are
  // not): sqrt(4*9) + 3 * sqrt(4*1) = 12.
  EXPECT_DOUBLE_EQ(bhattacharyyaSum(img, mask, 1, 1), 12.0);
  // Clamped at the left: the mask corner is read at (0, 0) of the image.
  EXPECT_DOUBLE_EQ(bhattacharyyaSum(img, mask, -2, 0), 0.0);  // x0 = x1 = 0
  EXPECT_DOUBLE_EQ(bhattacharyyaSum(img, mask, -1, 0), 6.0 + 2.0);
  EXPECT_DOUBLE_EQ(bhattacharyyaSum(OpGrayImage(), mask, 0, 0), 0.0);
}

TEST(VerificationScores, FigureSupportWithK2K0OneAndZero) {
  OpGrayImage mask(3, 2, 1.0f), fig(10, 10, 0.3f), gnd(10, 10, 0.5f);
  mask(2, 1) = 0.0f;
  // Figure beats ground at (4, 4) 0.9, (5, 4) 0.7 and under the unset mask
  // pixel (6, 5).
  fig(4, 4) = 0.9f, fig(5, 4) = 0.7f, fig(6, 5) = 0.8f;
  double sumFig = 0, sumArea = 0;
  figureSupport(mask, fig, gnd, 4, 4, 3, 2, sumFig, sumArea);
  EXPECT_NEAR(sumFig, 1.6, 1e-6);
  EXPECT_DOUBLE_EQ(sumArea, 2.0);
  EXPECT_NEAR(supportScore(sumFig, sumArea, 1.0f), 1.6f, 1e-6);
  EXPECT_FLOAT_EQ(supportScore(sumFig, sumArea, 0.0f), 2.0f);
  // Clipped at the image edge.
  figureSupport(mask, fig, gnd, 9, 9, 3, 2, sumFig, sumArea);
  EXPECT_DOUBLE_EQ(sumArea, 0.0);
}

TEST(VerificationReport, AtMostFiveCandidatesNumbered) {
  CandidateSet set;
  for (int i = 0; i < 3; i++) {
    CombiCandidate c;
    c.comb = 70.0f - i;
    c.chamf = 2.0f;
    c.rect = QRect(i, 0, 5, 5);
    c.templateId = 0;
    set.insert(c);
  }
  ReportCapture cap;
  printTopCandidates(set);
  EXPECT_EQ(cap.text(),
            "      1. chamf=2, bh=0, comb=70, pos=(0,0,1), templateId=0\n"
            "      2. chamf=2, bh=0, comb=69, pos=(1,0,1), templateId=0\n"
            "      3. chamf=2, bh=0, comb=68, pos=(2,0,1), templateId=0\n");
  for (int i = 3; i < 9; i++) {
    CombiCandidate c;
    c.comb = 70.0f - i;
    c.rect = QRect(i, 0, 5, 5);
    set.insert(c);
  }
  ReportCapture cap2;
  printTopCandidates(set);
  const std::string t = cap2.text();
  EXPECT_NE(t.find("      5. "), std::string::npos);
  EXPECT_EQ(t.find("      6. "), std::string::npos);
}

// An ellipse of semi-axes 38 x 28 filling an 80 x 60 image.
QImage ellipseMask() {
  QImage m(80, 60, QImage::Format_RGB32);
  m.fill(Qt::black);
  QPainter p(&m);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(40, 30), 38, 28);
  return m;
}

// A 300 x 200 scene with the bright ellipse of ellipseMask() at (110, 70)
// and its result images: segmentation 255 on the object, figure 0.8 and
// ground 0.2 there (the reverse elsewhere).
struct Scene {
  std::string dir;
  REDEvad w;
  RecoGUI *reco;
  OpGrayImage seg, fig, gnd;

  Scene() {
    dir = scratchDir();
    const QImage mask = ellipseMask();
    silhouetteFromMask(mask).save(QString::fromStdString(dir + "/ellipse.png"));
    QImage scene(300, 200, QImage::Format_RGB32);
    scene.fill(qRgb(40, 40, 40));
    seg = OpGrayImage(300, 200, 0.0f);
    fig = OpGrayImage(300, 200, 0.2f);
    gnd = OpGrayImage(300, 200, 0.8f);
    for (int y = 0; y < 60; y++)
      for (int x = 0; x < 80; x++)
        if (qGray(mask.pixel(x, y)) >= 128) {
          scene.setPixel(110 + x, 70 + y, qRgb(220, 220, 220));
          seg(110 + x, 70 + y) = 255.0f;
          fig(110 + x, 70 + y) = 0.8f;
          gnd(110 + x, 70 + y) = 0.2f;
        }
    scene.save(QString::fromStdString(dir + "/scene.png"));
    w.setShowGUI(false);
    reco = new RecoGUI(&w);
    reco->m_nObjWidth = 80;
    reco->m_nObjHeight = 60;
    reco->m_bNormScale = false;
    w.m_recoParams = RecoParams(reco);
    ReportSilence quiet;
    w.loadImage(QString::fromStdString(dir + "/scene.png"));
  }

  bool loadSilhouettes(const QStringList &names) {
    DialogScript script;
    script.answerMany(names);
    ReportSilence quiet(true);
    w.loadSilhouettes();
    return w.m_bSilhouettesLoaded;
  }

  static Hypothesis hypo(int left, int top, int width, int height) {
    Hypothesis h;
    h.nBoxX1 = left, h.nBoxY1 = top, h.nBoxWidth = width, h.nBoxHeight = height;
    h.x = left + width / 2, h.y = top + height / 2;
    h.dScale = 1.0f;
    h.dScore = 3.0f;
    h.dScoreMDL = 100.0f;
    return h;
  }

  struct Result {
    std::vector<Hypothesis> hypos, tight;
    std::vector<EdgePtVec> shapes;
    std::vector<int> ids;
    std::vector<QImage> images;
    std::string text;
  };
  // Verifies the hypotheses, the first on the object's segmentation and the
  // others on an empty one.
  Result verify(const std::vector<Hypothesis> &hs) {
    std::vector<OpGrayImage> segs, figs, gnds;
    for (size_t i = 0; i < hs.size(); i++) {
      segs.push_back(i == 0 ? seg : OpGrayImage(300, 200, 0.0f));
      figs.push_back(fig);
      gnds.push_back(gnd);
    }
    Result r;
    ReportCapture cap;
    w.verifyHyposTemplate(hs, hs, segs, figs, gnds, r.hypos, r.tight, r.shapes, r.ids, r.images);
    r.text = cap.text();
    return r;
  }
};

TEST(Silhouettes, LoadedThroughTheSeamUnreadableFilesLeftOut) {
  Scene s;
  {
    DialogScript script;
    script.answerMany({QString::fromStdString(s.dir + "/missing.png"),
                       QString::fromStdString(s.dir + "/ellipse.png")});
    ReportCapture cap(true);
    s.w.loadSilhouettes();
    EXPECT_NE(cap.text().find("  Loading silhouette images...\n"), std::string::npos);
    EXPECT_NE(cap.text().find("Error in REDEvad::loadSilhouettes(): Could not read silhouette "
                              "file '" + s.dir + "/missing.png'!"),
              std::string::npos);
    ASSERT_EQ(script.requests().size(), 1u);
    EXPECT_EQ(script.requests()[0].caption, "Select Silhouettes");
  }
  ASSERT_TRUE(s.w.m_bSilhouettesLoaded);
  // One template (id 0: the readable file), at half size.
  ASSERT_EQ(s.w.m_vSilhouettes.size(), 1u);
  ASSERT_EQ(s.w.m_vSilhouetteMasks.size(), 1u);
  ASSERT_EQ(s.w.m_vSilhouetteEdgePts.size(), 1u);
  ASSERT_EQ(s.w.m_vSilhouetteShapePts.size(), 1u);
  ASSERT_EQ(s.w.m_vSilhouetteQImgs.size(), 1u);
  EXPECT_EQ(s.w.m_vSilhouettes[0].width(), 40);
  EXPECT_EQ(s.w.m_vSilhouetteMasks[0].width(), 40);
  EXPECT_GT(s.w.m_vSilhouetteEdgePts[0].size(), 50u);
  // The mask is filled: its centre is set, its corner not.
  EXPECT_GT(s.w.m_vSilhouetteMasks[0](20, 15), 0.5f);
  EXPECT_EQ(s.w.m_vSilhouetteMasks[0](0, 0), 0.0f);
  // The shape points are the outline at file size.
  for (const QPoint &p : s.w.m_vSilhouetteShapePts[0]) EXPECT_TRUE(p.x() < 80 && p.y() < 60);

  // A cancelled dialog unloads them.
  EXPECT_FALSE(s.loadSilhouettes({}));
}

TEST(Verification, RefusesWithoutSilhouettes) {
  Scene s;
  std::vector<Hypothesis> hs = {Scene::hypo(110, 70, 80, 60)}, v = hs, t = hs;
  std::vector<EdgePtVec> shapes(1);
  std::vector<int> ids = {7};
  std::vector<QImage> imgs;
  std::vector<OpGrayImage> segs = {s.seg};
  ReportCapture cap(true);
  s.w.verifyHyposTemplate(hs, hs, segs, segs, segs, v, t, shapes, ids, imgs);
  EXPECT_EQ(cap.text(), "Need to load verification silhouettes first!\n");
  EXPECT_EQ(v.size(), 1u);
  EXPECT_EQ(ids, std::vector<int>{7});
  EXPECT_TRUE(imgs.empty());
}

TEST(Verification, ObjectVerifiedWithATightBoxBackgroundRejected) {
  Scene s;
  ASSERT_TRUE(s.loadSilhouettes({QString::fromStdString(s.dir + "/ellipse.png")}));
  // The hypothesis box is off by a few pixels and a little too large.
  const Scene::Result r = s.verify({Scene::hypo(104, 66, 92, 68), Scene::hypo(5, 100, 80, 60)});
  EXPECT_EQ(r.images.size(), 8u);  // four per hypothesis, the rejected one too
  ASSERT_EQ(r.hypos.size(), 1u);
  ASSERT_EQ(r.tight.size(), 1u);
  ASSERT_EQ(r.ids, std::vector<int>{0});
  ASSERT_EQ(r.shapes.size(), 1u);
  const Hypothesis &t = r.tight[0];
  EXPECT_NEAR(t.nBoxX1, 110, 4);
  EXPECT_NEAR(t.nBoxY1, 70, 4);
  EXPECT_NEAR(t.nBoxWidth, 80, 6);
  EXPECT_NEAR(t.nBoxHeight, 60, 6);
  EXPECT_GE(r.hypos[0].dScore, 65.0f);
  EXPECT_EQ(r.hypos[0].dScore, t.dScore);
  EXPECT_EQ(r.hypos[0].nBoxX1, 104);  // the verified hypothesis keeps its box
  EXPECT_EQ(r.hypos[0].nTemplateId, 0);
  // K2/K0 = 1: the figure probability summed under the mask, about 0.8 x
  // the ellipse's area (38 x 28 x pi).
  EXPECT_NEAR(r.hypos[0].dScoreMDL, 0.8 * 3342, 0.8 * 3342 * 0.2);
  EXPECT_EQ(r.hypos[0].dScoreMDL, t.dScoreMDL);

  EXPECT_NE(r.text.find("  Verifying hypothesis 1: \n"), std::string::npos);
  EXPECT_NE(r.text.find("    Results of Chamfer verification:\n      1. chamf="), std::string::npos);
  EXPECT_NE(r.text.find("      5. chamf="), std::string::npos);
  // Both are listed before the acceptance.
  EXPECT_NE(r.text.find("Hypotheses after Verification:\n   1. "), std::string::npos);
  EXPECT_NE(r.text.find("\n   2. "), std::string::npos);

  // K2/K0 = 0: the number of mask pixels where figure beats ground.
  s.w.m_veriParams.params()->m_fVerWeightPFig = 0.0f;
  const Scene::Result area = s.verify({Scene::hypo(104, 66, 92, 68)});
  ASSERT_EQ(area.hypos.size(), 1u);
  EXPECT_NEAR(area.hypos[0].dScoreMDL, r.hypos[0].dScoreMDL / 0.8f, 1.0);
}

TEST(Verification, ACombJustBelowTheThresholdIsDroppedButListed) {
  Scene s;
  ASSERT_TRUE(s.loadSilhouettes({QString::fromStdString(s.dir + "/ellipse.png")}));
  const Scene::Result first = s.verify({Scene::hypo(110, 70, 80, 60)});
  ASSERT_EQ(first.hypos.size(), 1u);
  const float comb = first.hypos[0].dScore;
  // As a comb of 64.99 under "Min. Score" 65.
  s.w.m_veriParams.params()->m_fVerChThresh = comb + 0.01f;
  const Scene::Result dropped = s.verify({Scene::hypo(110, 70, 80, 60)});
  EXPECT_TRUE(dropped.hypos.empty());
  EXPECT_TRUE(dropped.tight.empty());
  EXPECT_TRUE(dropped.ids.empty());
  EXPECT_EQ(dropped.images.size(), 4u);
  EXPECT_NE(dropped.text.find("Hypotheses after Verification:\n   1. "), std::string::npos);
  // A figure support below "Reject Savings<" drops it as well.
  s.w.m_veriParams.params()->m_fVerChThresh = 0.0f;
  s.w.m_veriParams.params()->m_fVerMinPFig = first.hypos[0].dScoreMDL + 1.0f;
  EXPECT_TRUE(s.verify({Scene::hypo(110, 70, 80, 60)}).hypos.empty());
}

} // namespace
