#ifndef RECOGNITION_OUTSIDE_DETECTOR_H
#define RECOGNITION_OUTSIDE_DETECTOR_H

// A learnt detector as revovav drives it: its panels (DetectorGUI with the
// cue windows, RecoGUI), the window that holds them (DetectorWidget) and
// Detector, a copyable handle to the detector object that loads, saves,
// matches and votes (through DetectorModel) and reports by Qt signals.

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "recognition/outside/model/calibration.h"
#include "recognition/outside/model/detectorModel.h"
#include "recognition/outside/featureCue.h"
#include "recognition/outside/recoParams.h"

class QLineEdit;
class QCheckBox;
class QLabel;

class DetectorGUI : public QWidget {
  Q_OBJECT
 public:
  explicit DetectorGUI(QWidget *parent = nullptr, const char *name = nullptr);
  ~DetectorGUI() override;

  QString m_qsCategory;
  QString m_qsPose;
  float m_fMinSavDivisor;   // the detector's minimum savings are divided by it
  QColor m_qcColor;         // drawing colour and its name (set by the window)
  QString m_qsColorName;
  std::vector<CueWidget *> m_vCueWidgets;  // one window per cue, owned
  bool m_bFlipped;          // also detect mirrored objects
  int m_nCueCombination;    // 0 add, 1 average, 2 maximum
  float m_fObjHeight;       // the object's real height in world units
  QString m_qsDefaultDir;

  void setDefaultDir(QString dir) { m_qsDefaultDir = dir; }
  DetectorValues values() const;
  // Takes the values (not the colour) and shows them.
  void setValues(const DetectorValues &v);
  // Replaces the cue windows by n new ones.
  void setNumCues(int n);

 signals:
  // A cue's values were edited.
  void sigCuesChanged();

 private:
  QLineEdit *m_edCategory;
  QLineEdit *m_edPose;
  QCheckBox *m_chkFlipped;
  QLineEdit *m_edObjHeight;
  QLabel *m_lblCues;
  void showAll();
};

class DetectorWidget : public QWidget {
  Q_OBJECT
 public:
  // Creates the detector's two panels and hands them back through the two
  // pointer arguments.
  DetectorWidget(DetectorGUI *&detGUI, RecoGUI *&recoGUI, QWidget *parent = nullptr,
                 const char *name = nullptr);

 signals:
  void sigCuesChanged();
  void sigLoadDetectorClicked();
  void sigSaveDetectorClicked();
  void sigClearDetectorClicked();
  // Category, pose, the mirrored flag or t_S was edited: what the main
  // window's detector table shows of the detector.
  void sigTableValuesChanged();
};

class DetectorObject : public QObject {
  Q_OBJECT
 public:
  DetectorObject();

  // ---- Read and written by the program ----
  unsigned m_nNumCues;
  std::vector<FeatureCue> m_vCues;
  std::vector<SharedContainer<Codebook>> m_vCodebooks;
  std::vector<VSM> m_vVSMs;     // per cue: its occurrences
  VSM m_vsm;                    // the detector's own voting space
  std::vector<MatchingParams> m_vMatchingParams;
  int m_nCombinationMethod;     // 0 add, 1 average, 2 maximum
  std::vector<std::vector<InterestPoint>> m_vvPoints;          // per cue, test image
  std::vector<std::vector<InterestPoint>> m_vvPointsMirrored;  // per cue, mirror image
  bool m_bCalibrated;
  CodebookCache *m_pCodebookCache;
  MatchCache *m_pMatchInfoCache1;
  MatchCache *m_pMatchInfoCache2;

  void setGUI(DetectorGUI *gui) { m_pGUI = gui; }
  DetectorGUI *params() const { return m_pGUI; }
  // Keeps its own copy of the handle (a reference into the window's vector
  // would dangle once the vector grows).
  void setRecoParams(const RecoParams &params) { m_recoParams = params; }
  RecoParams getRecoParams() const { return m_recoParams; }
  void setDefaultDirs(const std::string &codebookDir, const std::string &resultDir);
  void setCaches(CodebookCache *codebooks, MatchCache *matches, MatchCache *matchesMirrored);
  void setCalibration(const Calibration &calibration);

  // Loads a detector file with its codebooks and occurrences into the
  // detector and its panels, then emits sigCuesChanged and
  // sigDetectorChanged. A file that does not load is reported and leaves
  // the detector as it was.
  bool loadDetector(const std::string &fileName, bool verbose);
  bool saveDetector(const std::string &fileName, bool verbose);

  // Matches the features of cue nCue of the test image (or of its mirror
  // image) to the cue's codebook; the result stays in the detector. along:
  // the features' matches made as they were extracted, taken instead where
  // they were made with this cue's codebook and values.
  void compareFeatures(int nCue, const std::vector<FeatureVector> &features, bool,
                       MatchesAlong *along = nullptr);
  void compareFeaturesLeft(int nCue, const std::vector<FeatureVector> &features, bool,
                           MatchesAlong *along = nullptr);

  // Votes, finds the hypotheses and gives each its segmentation. With
  // bDisplayVS the voting space is sent as a picture (sigDisplayResultImg:
  // vote density over position, strongest scale, hypotheses marked).
  void processTestImg(int width, int height, int binSize, std::vector<Hypothesis> &hypos,
                      std::vector<Segmentation> &segs, bool bDisplayVS, bool, bool bShowVoting,
                      bool bShowTimings);

  const DetectorModel &model() const { return m_model; }

  // A detector object of its own with this one's panels, model, cues and
  // calibration, for the run of one image in another thread: it keeps that
  // image's matches and votes, shares matches through the given caches and
  // has no signal connected.
  std::shared_ptr<DetectorObject> copyForRun(MatchCache *matches, MatchCache *matchesMirrored) const;

 public slots:
  void loadDetector();
  void saveDetector();
  void clearDetector();

 signals:
  void sigDrawHypothesis(const Hypothesis &hypo, const QColor &col, bool bPermanent);
  void sigRefreshSrcImg();
  void sigDisplayResultImg(const QImage &img);
  void sigDisplayResultImg(const QImage &img, OpGrayImage imgGray);
  void sigCuesChanged();
  void sigDetectorChanged();

 private:
  DetectorModel m_model;
  DetectorGUI *m_pGUI;
  RecoParams m_recoParams;
  Calibration m_calibration;
  QString m_qsCodebookDir;
  QString m_qsResultDir;

  // The panels' values into the model before it works.
  void syncFromPanels();
  void adoptModel(bool verbose);
};

// A copyable handle: copies drive the same detector object.
class Detector {
 public:
  Detector() : m_obj(std::make_shared<DetectorObject>()) {}

  DetectorObject *operator->() const { return m_obj.get(); }
  DetectorObject *object() const { return m_obj.get(); }

  // A handle to a copy of the detector for the run of one image (see
  // DetectorObject::copyForRun).
  Detector copyForRun(MatchCache *matches, MatchCache *matchesMirrored) const {
    return Detector(m_obj->copyForRun(matches, matchesMirrored));
  }

  void setGUI(DetectorGUI *gui) { m_obj->setGUI(gui); }
  DetectorGUI *params() const { return m_obj->params(); }
  void setRecoParams(const RecoParams &params) { m_obj->setRecoParams(params); }
  void setDefaultDirs(const std::string &codebookDir, const std::string &resultDir) {
    m_obj->setDefaultDirs(codebookDir, resultDir);
  }
  bool loadDetector(const std::string &fileName, bool verbose) {
    return m_obj->loadDetector(fileName, verbose);
  }
  void setCalibration(const Calibration &c) { m_obj->setCalibration(c); }
  void compareFeatures(int nCue, const std::vector<FeatureVector> &f, bool b,
                       MatchesAlong *along = nullptr) {
    m_obj->compareFeatures(nCue, f, b, along);
  }
  void compareFeaturesLeft(int nCue, const std::vector<FeatureVector> &f, bool b,
                           MatchesAlong *along = nullptr) {
    m_obj->compareFeaturesLeft(nCue, f, b, along);
  }
  void processTestImg(int width, int height, int binSize, std::vector<Hypothesis> &hypos,
                      std::vector<Segmentation> &segs, bool bDisplayVS, bool b,
                      bool bShowVoting, bool bShowTimings) {
    m_obj->processTestImg(width, height, binSize, hypos, segs, bDisplayVS, b, bShowVoting,
                          bShowTimings);
  }

 private:
  explicit Detector(std::shared_ptr<DetectorObject> obj) : m_obj(std::move(obj)) {}
  std::shared_ptr<DetectorObject> m_obj;
};

#endif
