// Silhouette verification after the recognition run on the fish scene,
// silhouettes made from the fish mask and loaded through the dialog seam.
#include "recognition/outside/fileDialogs.h"
#include "recognition/redevad.h"

#include "ImageContent/report.h"
#include "../recorun/fishFixture.h"
#include "../recostandin/scratch.h"
#include "silhouettes.h"

#include <QImage>
#include <fstream>
#include <gtest/gtest.h>

namespace {

struct FishVerification {
  std::string dir;
  REDEvad w;
  FishVerification() {
    w.setShowGUI(false);
    dir = scratchDir();
    EXPECT_EQ(makeFishFixture(dir, "two"), "");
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

// Intersection over union of the box with the truth.
double overlap(const Hypothesis &h, int left, int top, int width, int height) {
  const int w = std::min(h.nBoxX1 + h.nBoxWidth, left + width) - std::max(h.nBoxX1, left);
  const int ht = std::min(h.nBoxY1 + h.nBoxHeight, top + height) - std::max(h.nBoxY1, top);
  if (w <= 0 || ht <= 0) return 0.0;
  const double inter = (double)w * ht;
  return inter / ((double)h.nBoxWidth * h.nBoxHeight + (double)width * height - inter);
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
  // The result is the verified tight boxes: the fish pasted at 0.8 centred at
  // (160, 130) and at 1.4 centred at (440, 310).
  ASSERT_EQ(hypos.size(), 2u) << text;
  std::sort(hypos.begin(), hypos.end(),
            [](const Hypothesis &a, const Hypothesis &b) { return a.nBoxX1 < b.nBoxX1; });
  // The best match lies on each fish. Its size follows the segmentation
  // agreement as much as the outline, and the stand-in's segmentations cover
  // the fish bodies without fins and tail, so the boxes come out small.
  EXPECT_GE(overlap(hypos[0], 96, 82, 128, 96), 0.75) << text;
  EXPECT_GE(overlap(hypos[1], 328, 226, 224, 168), 0.5) << text;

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

} // namespace
