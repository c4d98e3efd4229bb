// Silhouette verification after the recognition run on the fish scene,
// silhouettes made from the fish mask and loaded through the dialog seam.
#include "recognition/outside/widgets/fileDialogs.h"
#include "recognition/outside/io/imgDescrList.h"
#include "recognition/redevad.h"

#include "ImageContent/report.h"
#include "fishFixture.h"
#include "tests/support/scratch.h"
#include "silhouettes.h"

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <fstream>
#include <gtest/gtest.h>

namespace {

struct FishVerification {
  std::string dir;
  REDEvad w;
  FishVerification() {
    w.setShowGUI(false);
    dir = scratchDir();
    // Hessian-Laplace regions, matched strictly: their segmentations outline
    // the fish closely enough for the tight boxes checked below.
    EXPECT_EQ(makeFishFixture(dir, "two", {"-cue", "HesLap/SIFT", "-q", "0.002"}), "");
    silhouetteFromMask(QImage(QString::fromStdString(dir + "/fish-mask.png")))
        .save(QString::fromStdString(dir + "/fish-silhouette.png"));
    ReportSilence quiet(true);
    w.addDetector(QString::fromStdString(dir + "/fish.det"), false);
    DialogScript script;
    script.answerMany({QString::fromStdString(dir + "/fish-silhouette.png")});
    w.loadSilhouettes();
    EXPECT_TRUE(w.m_bSilhouettesLoaded);
    w.m_veriParams.params()->m_bDoVerif = true;
    w.m_veriParams.params()->m_nVerifMethod = 0;
  }
};

// A fish pasted into the scene: its box and its scale.
struct TruthBox {
  int left, top, width, height;
  float scale;
};
// The fish at 0.8 centred at (160, 130) and at 1.4 centred at (440, 310),
// left to right.
const TruthBox kTruth[] = {{96, 82, 128, 96, 0.8f}, {328, 226, 224, 168, 1.4f}};

// How far a box side may lie from the truth: what the verification's search
// can resolve. It places the template in steps of 2 pixels of the window
// normalised to the template scale 0.5 (2 * scale / 0.5 image pixels), and
// sizes it in seven scales 1/15 of the hypothesis's size apart (the
// hypotheses here have no taller tight box); the truth can lie half a step
// from the nearest position and half a scale step from the nearest size.
double sideTolerance(const TruthBox &t) {
  const double positionStep = 2.0 * t.scale / 0.5;
  const double sizeStep = (1.2 - 0.8) / 6 * std::max(t.width, t.height);
  return positionStep / 2 + sizeStep / 2;
}

void expectSidesNear(int left, int top, int right, int bottom, const TruthBox &t) {
  const double tol = sideTolerance(t);
  EXPECT_LE(std::abs(left - t.left), tol);
  EXPECT_LE(std::abs(top - t.top), tol);
  EXPECT_LE(std::abs(right - (t.left + t.width)), tol);
  EXPECT_LE(std::abs(bottom - (t.top + t.height)), tol);
}

TEST(FishVerification, BothFishVerifiedWithTightBoxesBackgroundRejected) {
  FishVerification f;
  std::vector<Hypothesis> hypos;
  std::vector<OpGrayImage> seg, fig, gnd;
  std::ofstream none;
  ReportCapture cap(true);
  f.w.processTestImgStd(QString::fromStdString(f.dir + "/scene.png"), 0, hypos, seg, fig, gnd,
                        none, true);
  const std::string text = cap.text();
  ASSERT_NE(text.find("Hypotheses after Verification:"), std::string::npos) << text;
  // The result is the verified tight boxes, one on each fish.
  ASSERT_EQ(hypos.size(), 2u) << text;
  std::sort(hypos.begin(), hypos.end(),
            [](const Hypothesis &a, const Hypothesis &b) { return a.nBoxX1 < b.nBoxX1; });
  for (size_t k = 0; k < 2; k++) {
    SCOPED_TRACE(k);
    const Hypothesis &h = hypos[k];
    expectSidesNear(h.nBoxX1, h.nBoxY1, h.nBoxX1 + h.nBoxWidth, h.nBoxY1 + h.nBoxHeight,
                    kTruth[k]);
  }

  for (const Hypothesis &h : hypos) {
    EXPECT_GE(h.dScore, 65.0f);
    EXPECT_EQ(h.nTemplateId, 0);
  }

  // The same segmentation, figure and ground images with a hypothesis moved
  // onto the background: no silhouette fits there.
  Hypothesis bg = hypos[0];
  bg.nBoxX1 = 460, bg.nBoxY1 = 20, bg.x = 524, bg.y = 68;
  std::vector<Hypothesis> v, t;
  std::vector<EdgePtVec> shapes;
  std::vector<int> ids;
  std::vector<QImage> imgs;
  const OpGrayImage empty(640, 480, 0.0f);
  f.w.verifyHyposTemplate({bg}, {bg}, {empty}, {empty}, {empty}, v, t, shapes, ids, imgs);
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(imgs.size(), 4u);
}

// The boxes and MDL scores of the "Final Hypotheses:" listing that follows
// the verification's report; empty when there is none.
struct ListedBox {
  int x1, y1, width, height;
  float mdl;
};
std::vector<ListedBox> verifiedListing(const std::string &text) {
  const std::string::size_type veri = text.find("Hypotheses after Verification:");
  if (veri == std::string::npos) return {};
  const std::string header = "Final Hypotheses:\n";
  const std::string::size_type start = text.find(header, veri);
  if (start == std::string::npos) return {};
  std::istringstream lines(text.substr(start + header.size()));
  std::vector<ListedBox> list;
  std::string line;
  while (std::getline(lines, line) && line != "=======================================") {
    ListedBox b;
    int n = 0, x = 0, y = 0;
    float s = 0, score = 0;
    if (std::sscanf(line.c_str(), " %d. (%d,%d) s=%f box=(%d,%d,%dx%d) score=%f mdl=%f", &n, &x,
                    &y, &s, &b.x1, &b.y1, &b.width, &b.height, &score, &b.mdl) != 10)
      return {};
    list.push_back(b);
  }
  return list;
}

// The IDL series verifies too: the result list holds the boxes of the
// verified hypotheses, one on each fish, scored by MDL.
TEST(FishVerification, IdlSeriesKeepsTheVerifiedBoxes) {
  FishVerification f;
  ImgDescrList list;
  list.findOrCreate("scene.png");
  ReportCapture cap(true);
  f.w.performIDLTestSeries(list, QString::fromStdString(f.dir + "/"),
                           QString::fromStdString(f.dir + "/r.idl"), QString(), QString());
  const std::string text = cap.text();
  std::vector<ListedBox> listed = verifiedListing(text);
  ASSERT_EQ(listed.size(), 2u) << text;

  ImgDescrList back;
  std::string error;
  ASSERT_TRUE(back.load(f.dir + "/r.idl", error)) << error;
  ASSERT_EQ(back.size(), 1u);
  std::vector<Rect> boxes = back[0].m_vRects;
  ASSERT_EQ(boxes.size(), 2u) << back.text();
  std::sort(boxes.begin(), boxes.end(), [](const Rect &a, const Rect &b) { return a.x1 < b.x1; });
  std::sort(listed.begin(), listed.end(),
            [](const ListedBox &a, const ListedBox &b) { return a.x1 < b.x1; });
  for (size_t k = 0; k < 2; k++) {
    SCOPED_TRACE(k);
    EXPECT_EQ(boxes[k].x1, listed[k].x1);
    EXPECT_EQ(boxes[k].y1, listed[k].y1);
    EXPECT_EQ(boxes[k].x2, listed[k].x1 + listed[k].width);
    EXPECT_EQ(boxes[k].y2, listed[k].y1 + listed[k].height);
    EXPECT_NEAR(boxes[k].score, listed[k].mdl, 0.01);
    expectSidesNear(boxes[k].x1, boxes[k].y1, boxes[k].x2, boxes[k].y2, kTruth[k]);
  }
}

} // namespace
