// The detector handle with its panels: loading, signals, panel values and a
// whole detection through the program's types.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <sstream>

#include "ImageContent/report.h"

#include "recognition/outside/detector.h"
#include "recognition/outside/widgets/fileDialogs.h"
#include "recognition/outside/model/planeConversion.h"
#include "tests/support/scratch.h"
#include "recognition/make-detector/training.h"

namespace {

// The small grey fish photo (128 x 96): quick to learn from where the
// photo's detections are not looked at.
const char *const kSmallFish = TEST_DATA_DIR "/fish_128x96.png";

// A fish detector learnt from the photo in the scratch directory: dir/fish.det.
std::string learnFish(const std::string &dir, const char *photo = TEST_DATA_DIR "/HappyFish.png") {
  // Training runs as a chain: load the object, learn the codebook, set the thresholds and save.
  // The && chain stops at the first step that fails, and error holds that step's message. EXPECT
  // rather than ASSERT is used because the helper returns a value. The path is returned even on
  // failure, so the later load fails instead.
  TrainingOptions o;
  o.imageFile = photo;
  o.category = "fish";
  o.cue.codebookFile = "fish.codebook";
  o.cue.occurrenceFile = "fish.occurrences";
  TrainingObject object;
  DetectorModel model;
  std::ostringstream log;
  std::string error;
  EXPECT_TRUE(loadTrainingObject(o, object, error) && learnCodebook(o, object, model, error, log) &&
              setThresholds(o, object, model, error, log) && model.save(dir + "/fish.det", error))
      << error;
  return dir + "/fish.det";
}

// Members initialise in declaration order, so det and reco already exist (as nullptr) when the
// widget is built from them. The tests then read the panels through these same two pointers.
struct Panels {
  DetectorGUI *det = nullptr;
  RecoGUI *reco = nullptr;
  DetectorWidget widget{det, reco};
  Detector detector;
  Panels() {
    // Binding the detector to both panels here is what lets a later load fill the panel fields.
    detector.setGUI(det);
    detector.setRecoParams(RecoParams(reco));
  }
};

TEST(DetectorHandle, LoadFillsThePanelsAndSignalsOnce) {
  const std::string file = learnFish(scratchDir(), kSmallFish);
  Panels p;
  // The spies are made before the load, so each counts only the signals that the load sends.
  QSignalSpy cues(p.detector.object(), &DetectorObject::sigCuesChanged);
  QSignalSpy changed(p.detector.object(), &DetectorObject::sigDetectorChanged);
  ASSERT_TRUE(p.detector.loadDetector(file, false));
  EXPECT_EQ(cues.count(), 1);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(p.det->m_qsCategory, "fish");
  EXPECT_EQ(p.detector->m_nNumCues, 1u);
  // The object's real height: the default of make-detector, shown and edited in the panel.
  EXPECT_FLOAT_EQ(p.det->m_fObjHeight, 1.0f);
  QLineEdit *height = p.det->findChild<QLineEdit *>("edObjHeight");
  ASSERT_NE(height, nullptr);
  EXPECT_EQ(height->text(), "1.00");
  // Setting the text is enough for the panel field to change, with no further call. values() then
  // reports the new height as realHeight.
  height->setText("1.75");
  EXPECT_FLOAT_EQ(p.det->m_fObjHeight, 1.75f);
  EXPECT_FLOAT_EQ(p.det->values().realHeight, 1.75f);
  ASSERT_EQ(p.det->m_vCueWidgets.size(), 1u);
  // params() is a pointer, so this checks that the cue and its widget share one parameter object.
  EXPECT_EQ(p.detector->m_vCues[0].params(), p.det->m_vCueWidgets[0]->params());
  EXPECT_EQ(p.det->m_vCueWidgets[0]->params()->m_nPatchExtType, kExtHesAff);
  // The object width matches the 128-pixel width of the small photo the detector was learnt from.
  EXPECT_EQ(p.reco->m_nObjWidth, 128);
  EXPECT_GT(p.reco->m_fThreshold, 0.0f);
  EXPECT_TRUE(p.reco->m_bNormScale);
  // Each cluster of the codebook needs a matching entry in the occurrence table.
  EXPECT_EQ(p.detector->m_vCodebooks[0]->numClusters(),
            p.detector->m_vVSMs[0].m_occurrences.numClusters());

  // A copy of the handle drives the same detector.
  Detector copy = p.detector;
  EXPECT_EQ(copy.object(), p.detector.object());

  // A file that does not load leaves everything as it was, without signals.
  testing::internal::CaptureStderr();
  // The captured stderr shows why the load failed. The counts below show that neither the panels
  // nor the spy saw a change.
  EXPECT_FALSE(p.detector.loadDetector("/nonexistent.det", false));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Couldn't open file '/nonexistent.det'"),
            std::string::npos);
  EXPECT_EQ(cues.count(), 1);
  EXPECT_EQ(p.det->m_qsCategory, "fish");
  EXPECT_EQ(p.detector->m_nNumCues, 1u);
}

TEST(DetectorHandle, ScaleLimitsComeAsText) {
  Panels p;
  // Only the minimum goes through slotUpdateScaleMin. Setting "abc" as the maximum leaves scaleMax
  // at 0.
  p.reco->slotSetScaleMin("0.5");
  p.reco->slotUpdateScaleMin();
  p.reco->slotSetScaleMax("abc");
  EXPECT_FLOAT_EQ(p.reco->values().scaleMin, 0.5f);
  EXPECT_FLOAT_EQ(p.reco->values().scaleMax, 0.0f);
  FeatureGUI gui;
  // FeatureGUI takes its scale limits as text as well.
  gui.slotSetMinScale("1.0");
  gui.slotSetMaxScale("4.0");
  EXPECT_FLOAT_EQ(gui.m_fMinScale, 1.0f);
  EXPECT_FLOAT_EQ(gui.m_fMaxScale, 4.0f);
}

TEST(DetectorHandle, FindsTheFishThroughTheProgramsTypes) {
  const std::string file = learnFish(scratchDir());
  Panels p;
  ASSERT_TRUE(p.detector.loadDetector(file, false));
  FloatPlane plane;
  std::string error;
  ASSERT_TRUE(loadGreyPlane(TEST_DATA_DIR "/HappyFish.png", plane, error));
  const OpGrayImage grey = toGrayImage(plane);
  // A copy of cue 0 is taken. Its feature type decides both how features are extracted and how
  // they are normalised below.
  const FeatureCue cue = p.detector->m_vCues[0];
  int type = cue.params()->m_nFeatureType;
  std::vector<InterestPoint> all, points;
  std::vector<OpGrayImage> patches(1);  // patches are appended
  std::vector<FeatureVector> features;
  cue.processImage("fish.png", grey, OpGrayImage(), QImage(), type, all, points, patches,
                   features, false, false);
  ASSERT_GT(points.size(), 50u);
  EXPECT_EQ(features.size(), points.size());
  // Patches started with one element, so after n points were appended the vector holds n + 1.
  EXPECT_EQ(patches.size(), points.size() + 1);
  // Features are normalised the same way as the codebook's before they are compared.
  Codebook().normalizeFeatures(features, type);

  // Cue 0's points are stored before its features are compared.
  p.detector->m_vvPoints[0] = points;
  p.detector.compareFeatures(0, features, false);
  std::vector<Hypothesis> hypos;
  std::vector<Segmentation> segs;
  p.detector.processTestImg(grey.width(), grey.height(), 10, hypos, segs, false, false, false,
                            false);
  ASSERT_GE(hypos.size(), 1u);
  ASSERT_EQ(segs.size(), hypos.size());
  // The strongest hypothesis must lie within 8 pixels of (129, 97).
  EXPECT_NEAR(hypos[0].x, 129, 8);
  EXPECT_NEAR(hypos[0].y, 97, 8);
  EXPECT_LT(hypos[0].dDist, 0.0f);  // no calibration
  // The segmentation is expanded to the whole image size. The pixel at the hypothesis position
  // must be fully set (255).
  const OpGrayImage full = segs[0].getFullImg(segs[0].getSegImg());
  EXPECT_EQ(full.width(), grey.width());
  EXPECT_EQ(full(129, 97), 255.0f);
}

TEST(DetectorHandle, WindowButtonsAskThroughTheDialogs) {
  const std::string dir = scratchDir();
  const std::string file = learnFish(dir, kSmallFish);
  Panels p;
  DetectorObject *obj = p.detector.object();
  // QOverload picks the no-argument loadDetector and saveDetector, so that each button asks
  // through a dialog.
  QObject::connect(&p.widget, &DetectorWidget::sigLoadDetectorClicked, obj,
                   QOverload<>::of(&DetectorObject::loadDetector));
  QObject::connect(&p.widget, &DetectorWidget::sigSaveDetectorClicked, obj,
                   QOverload<>::of(&DetectorObject::saveDetector));
  QObject::connect(&p.widget, &DetectorWidget::sigClearDetectorClicked, obj,
                   &DetectorObject::clearDetector);
  // ReportSilence(true) keeps reports from the load and the save quiet during the button clicks.
  ReportSilence quiet(true);
  DialogScript script;
  // The answers are used in order: the first load is cancelled, the second load gets the learnt
  // file, and the save gets copy.det.
  script.cancel().answer(QString::fromStdString(file)).answer(QString::fromStdString(dir + "/copy.det"));
  QPushButton *load = p.widget.findChild<QPushButton *>("btnLoad");
  load->click();  // cancelled: nothing happens
  EXPECT_EQ(p.detector->m_nNumCues, 0u);
  load->click();
  EXPECT_EQ(p.detector->m_nNumCues, 1u);
  // A panel edit reaches the saved file.
  p.reco->slotSetScaleMin("0.7");
  p.widget.findChild<QPushButton *>("btnSave")->click();
  // Three requests were made: two loads and one save.
  ASSERT_EQ(script.requests().size(), 3u);
  EXPECT_EQ(script.requests()[2].kind, DialogRequest::Save);
  DetectorModel saved;
  std::string error;
  ASSERT_TRUE(saved.load(dir + "/copy.det", error)) << error;
  // The minimum set as text was saved without slotUpdateScaleMin being called.
  EXPECT_FLOAT_EQ(saved.settings.reco.scaleMin, 0.7f);
  EXPECT_EQ(saved.codebooks[0]->centres, p.detector->m_vCodebooks[0]->centres);

  // This spy is made after the load, so it counts only the signal from clearing.
  QSignalSpy cues(obj, &DetectorObject::sigCuesChanged);
  p.widget.findChild<QPushButton *>("btnClear")->click();
  EXPECT_EQ(cues.count(), 1);
  EXPECT_EQ(p.detector->m_nNumCues, 0u);
  EXPECT_TRUE(p.det->m_vCueWidgets.empty());
}

}  // namespace
