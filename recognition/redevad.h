#ifndef RECOGNITION_REDEVAD_H
#define RECOGNITION_REDEVAD_H

// REDEvad: revovav's main window and, at the same time, the object that
// holds every setting and all state of a recognition run. It is built in
// window mode and headless alike; the recognition steps are its members and
// read their settings from it. Each setting is a plain member that only its
// control's slot changes; the command line presets settings through the same
// slots.

#include "programFrame/outputFiles.h"
#include "recognition/outside/model/calibration.h"
#include "recognition/outside/model/chamferMatching.h"
#include "recognition/outside/model/codebook.h"
#include "recognition/outside/detector.h"
#include "recognition/outside/featureCue.h"
#include "recognition/outside/model/featureVector.h"
#include "recognition/outside/model/opGrayImage.h"
#include "recognition/outside/model/recoTypes.h"
#include "recognition/outside/model/segmentation.h"
#include "recognition/outside/model/vsm.h"
#include "recognition/imageRun.h"
#include "recognition/veriParams.h"

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

class ImgDescrList;
struct ImgDescr;
struct GroundPlaneResult;
class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QTableWidget;
class QtImgBrowser;
class QtClusterView;
class QtCoordLabel;
class QtResizeImg;
class WindowAction;

// The grey image of a test image: Qt's grey values, or with
// betterConversion 0.3 R + 0.59 G + 0.11 B.
OpGrayImage testImageGrey(const QImage &image, bool betterConversion);

class REDEvad : public QWidget {
  Q_OBJECT
public:
  explicit REDEvad(QWidget *parent = nullptr, const char *name = nullptr);
  ~REDEvad() override;

  // ---- Settings (initial values from the controls) ----
  bool m_bShowGUI;
  // A headless run whose window nobody sees or keeps: a single image's
  // result views are not filled.
  bool m_bResultsUnseen = false;
  // Set while such a single image runs: nothing reads its source view's
  // boxes, tight boxes or result planes afterwards (no series, no files).
  bool m_bResultsUnread = false;
  bool m_bGrayConv;
  bool m_bGammaNorm;
  // "Better RGB->Gray Conversion" and "Perform Gamma Normalization" as the
  // window starts.
  static constexpr bool kGrayConvAtStart = true, kGammaNormAtStart = false;
  bool m_bDrawConf;
  bool m_bDrawTightBB;
  bool m_bShowTxtSteps;
  bool m_bShowTxtDetails;
  bool m_bShowTxtVoting;
  bool m_bShowTxtMDL;
  bool m_bShowTimings;
  bool m_bShowIntPts;
  bool m_bDisplayVS;
  bool m_bDisplaySupport;
  bool m_bDisplaySegment;
  bool m_bDisplayMultiCue;
  bool m_bWriteResults;
  bool m_bWriteSegs;
  bool m_bDoMDL;
  bool m_bRejectOverlap;
  float m_fMaxOverlap;
  bool m_bRejectPFig;
  float m_fMinPFig;
  float m_fWeightPFig;
  float m_fMinPFigResampled;
  int m_nGPFrame;
  float m_fImgScale;
  float m_fWorldScale;
  QString m_qsImgFile;
  bool m_bSilhouettesLoaded;

  // ---- Controls the start-up routine switches ----
  QCheckBox *m_chkGrayConv;
  QCheckBox *m_chkGammaNorm;
  QCheckBox *m_chkDrawConf;
  QCheckBox *m_chkDrawTightBB;
  QCheckBox *m_chkShowTxtSteps;
  QCheckBox *m_chkShowTxtDetails;
  QCheckBox *m_chkShowTxtVoting;
  QCheckBox *m_chkShowTxtMDL;
  QCheckBox *m_chkShowTimings;
  QCheckBox *m_chkShowIntPts;
  QCheckBox *m_chkDisplayVS;
  QCheckBox *m_chkDisplaySupport;
  QCheckBox *m_chkDisplaySegment;
  QCheckBox *m_chkDisplayMultiCue;
  QCheckBox *m_chkWriteResults;
  QCheckBox *m_chkWriteSegs;
  QCheckBox *m_chkDoMDL;
  QCheckBox *m_chkRejectOverlap;
  QCheckBox *m_chkRejectPFig;

  // ---- Views, tables and the verification settings ----
  QtResizeImg *m_imgSource;
  QtResizeImg *m_imgResult;
  QtResizeImg *m_imgResult2;
  QtClusterView *m_viewResults;
  QtCoordLabel *m_labelCoord;
  // The status line: what the window is doing, the result of the last
  // action, or the errors it wrote to the terminal.
  QLabel *m_labelStatus;
  QTableWidget *m_tblDetectors;
  QTableWidget *m_tblCues;
  VeriParams m_veriParams;
  QScrollArea *m_scrollLeft = nullptr, *m_scrollRight = nullptr;
  QWidget *m_frame = nullptr;
  std::map<std::string, QPointer<QtImgBrowser>> m_mBrowsers;
  // Text result file of the running IDL series.
  QString m_qsTextResultFile;

  // ---- Detectors and their distinct cues ----
  std::vector<Detector> m_vDetectors;
  unsigned m_nNumDetectors;
  std::vector<RecoParams> m_vRecoParams;
  std::vector<DetectorWidget *> m_vDetectorWidgets;
  RecoParams m_recoParams;  // of the detector added last
  unsigned m_nNumCues;
  std::vector<FeatureCue> m_vCues;
  std::vector<bool> m_vbCueFlipped;
  std::vector<std::vector<int>> m_vvDetCueIdx;
  std::vector<CueWidget *> m_vCueWidgets;
  std::map<std::string, SharedContainer<Codebook>> m_mCodebookCache;


  Codebook m_codebook;  // for normalizeFeatures only

  // ---- The test image and its run (see imageRun.h) ----
  ImageRun m_ownRun;  // the image the window shows
  // The run the recognition steps of this thread work on: the scope's run
  // (ImageRunScope) inside an image of a parallel series, else the window's.
  ImageRun &run();
  const ImageRun &run() const;
  // The views a run draws into and the detectors it matches and votes
  // with: the window's own, or those of the run of this thread's scope.
  ImageDrawing *sourceView();
  ImageDrawing *resultView();
  std::vector<Detector> &runDetectors();
  // True inside the run of a scope: nothing is shown and no event loop runs.
  bool inOwnRun() const { return ImageRunScope::current() != nullptr; }
  // Lets the event loop run, except inside the run of a scope; what is
  // reached from it during an action is refused (WindowAction).
  void letEventsRun();

  // ---- Silhouettes (one entry per template id) ----
  std::vector<OpGrayImage> m_vSilhouettes;       // edge templates at the template scale
  std::vector<QImage> m_vSilhouetteQImgs;        // their display images
  std::vector<OpGrayImage> m_vSilhouetteMasks;   // filled masks at the template scale
  std::vector<EdgePtVec> m_vSilhouetteEdgePts;   // template points for matching
  std::vector<EdgePtVec> m_vSilhouetteShapePts;  // silhouette points at file size

  // ---- Recognition run ----
  std::vector<Hypothesis> m_vHypos; // result of the last single-image run
  // The last IDL series failed: its list could not be read, a result file
  // not written or an image not read (a headless run then ends with 255).
  bool m_bSeriesFailed = false;
  FileSet m_seriesInputs;    // files the running series must not replace
  // ---- One action at a time (see WindowAction) ----
  // Quit or closing was asked for: a running series stops after its
  // current image, and the program ends when the action in progress does.
  bool m_bQuitAsked = false;
  // An action is in progress: a run, a series, loading, saving or showing.
  bool busy() const { return m_action != nullptr; }
  // That action is a run of images or a series.
  bool running() const;
  // The worker thread of a step of a run is running (whileWindowPaints).
  bool workerRunning() const { return m_bWorkerRunning; }
  // Runs work, which touches no widget and no setting a control changes, on
  // a thread of its own while the window keeps painting and answering
  // during an action; otherwise (headless, inside a run of a scope, no
  // action) right here. Its lines are printed as if it had run here. The
  // thread is joined on every way out; what it threw, or what the event
  // processing threw meanwhile, goes on from here.
  void whileWindowPaints(const std::function<void()> &work);
  // Whether a detector has a file loaded (an empty or cleared row has not).
  bool anyDetectorLoaded() const;

  // The recognition parameters of detector nIdx (an empty handle when
  // there is none).
  RecoParams getRecoParams(int nIdx);

  // ---- Window placement and the status line ----
  // Where the window opens: its usual place and size, made to fit the
  // screen with room beside it for the browsers.
  QRect initialGeometry() const;
  // Puts a top-level window (browser, detector panel) at x, y with size
  // w x h, moved onto the screen and off the window's control columns.
  void placeWindow(QWidget *top, int x, int y, int w, int h) const;
  // The browser of this name, reused while the user keeps it open (placed
  // anew), else a new one.
  QtImgBrowser *browser(const char *name, int x, int y, int w, int h);
  // Shows the first line of text in the status line (all of it as a tool
  // tip); error text is marked.
  void showStatus(const QString &text, bool error = false);
  QString statusText() const;
  // Empties the result views, the result list and the result browsers, so
  // that nothing of an earlier run passes for the current one.
  void clearResults();

public slots:
  // Check boxes: any state but off switches the setting on.
  void slotSetGrayConvOnOff(int state);
  void slotSetGammaNormOnOff(int state);
  void slotSetDrawConfOnOff(int state);
  void slotSetDrawTightBBOnOff(int state);
  void slotSetShowTxtStepsOnOff(int state);
  void slotSetShowTxtDetailsOnOff(int state);
  void slotSetShowTxtVotingOnOff(int state);
  void slotSetShowTxtMDLOnOff(int state);
  void slotSetShowTimingsOnOff(int state);
  void slotSetShowIntPtsOnOff(int state);
  void slotSetDisplayVSOnOff(int state);
  void slotSetDisplaySupportOnOff(int state);
  void slotSetDisplaySegmentOnOff(int state);
  void slotSetDisplayMultiCueOnOff(int state);
  void slotSetWriteResultsOnOff(int state);
  void slotSetWriteSegsOnOff(int state);
  void slotSetDoMDLOnOff(int state);
  void slotSetRejectOverlapOnOff(int state);
  void slotSetRejectPFigOnOff(int state);

  // Edit fields: the text sets the value (not a number: 0); the update slot
  // writes the value back in the field's format.
  void slotSetMaxOverlap(const QString &text);
  void slotSetMinPFig(const QString &text);
  void slotSetWeightPFig(const QString &text);
  void slotSetImgScale(const QString &text);
  void slotSetWorldScale(const QString &text);
  void slotUpdateMaxOverlap();
  void slotUpdateMinPFig();
  void slotUpdateWeightPFig();
  void slotUpdateImgScale();
  void slotUpdateWorldScale();

  // 0 "current", 1 "previous" ground-plane frame.
  void slotSelectGPFrame(int state);
  void setShowGUI(bool bShowGUI);

  // Parameter files hold only their section header; loading reads nothing.
  void saveParams(std::string sFileName, bool bVerbose = true);
  void saveParams(bool bVerbose = true);
  void loadParams(std::string sFileName, bool bVerbose = true);
  void loadParams(bool bVerbose = true);

  // ---- Actions of the recognition run (filled in by their own files) ----
  void loadImage();
  void loadImage(QString qsFileName);
  void addDetector();
  void addDetector(QString sDetFile, bool bVerbose = true);
  void addDetectorTableEntry(std::string sCategory, std::string sPose, std::string sFlipped,
                             std::string sThresh, std::string sColor);
  void updateDetectorTable();
  void showDetectorWindow(int nIdx);
  void detectorTableClicked(int row, int col, int button, const QPoint &mousePos);
  void collectCueInformation();
  void addCueTableEntry(std::string sDetector, std::string sFeature, std::string sFlipped,
                        std::string sNumCl, std::string sNumOcc);
  void updateCueTableEntry(unsigned nIdx, std::string sDetector, std::string sFeature,
                           std::string sFlipped, std::string sNumCl, std::string sNumOcc);
  void showCueWindow(int nIdx);
  void cueTableClicked(int row, int col, int button, const QPoint &mousePos);
  void processImage(QString qstr);
  void collectPatches(bool process);
  void compareFeatures();
  // ---- Result display ----
  // Segmentations per hypothesis (and figure or ground support) in image
  // browsers; their per-pixel maximum, the grey image weighted by it and
  // the colour cut-out of the object in the result views.
  void displayRecoResults(const std::vector<Hypothesis> &vResultHypos,
                          const std::vector<OpGrayImage> &vResultImgSeg,
                          const std::vector<OpGrayImage> &vResultImgPFig,
                          const std::vector<OpGrayImage> &vResultImgPGnd,
                          bool bDisplayResults = true);
  void drawHypothesis(const Hypothesis &hypo, const QColor &col, bool bPermanent);
  void refreshSrcImg();
  void displayResultImg(const QImage &qimg);
  void displayResultImg(const QImage &qimg, OpGrayImage img);
  // Yellow crosses, with circles or ellipses for points above scale 1.
  void drawInterestPointsEllipse(float dScaleFactor);
  void drawInterestPoints();
  void displayPatchesForBrowsing(std::vector<OpGrayImage> &vPatches, int pos_x = 1150,
                                 int pos_y = 200);
  // Linear pixel index in the result image.
  int transformPoint(InterestPoint &ipt);
  int transformPoint(int w, int h);
  void listenToSocket();
  // Scene grid over a calibrated test image (lateral offsets, depths and
  // heights in scene units, divided by the world scale).
  void drawGroundPlane();
  void drawDistZLine(float x, float d1, float d2, float h, QColor col = QColor(0, 255, 255));
  void drawDistVLine(float x, float d, float h1, float h2, QColor col = QColor(0, 255, 255));
  void drawDistHLine(float x1, float x2, float d, float h, QColor col = QColor(0, 255, 255));
  void saveImages();
  void saveSegmentationsMatlab();
  // ---- Recognition run of one test image ----
  void processTestImgBothDir(QString qsFileName, int nImgNumber,
                             std::vector<Hypothesis> &vResultHyposSingle,
                             std::vector<Hypothesis> &vResultHyposTight,
                             std::vector<OpGrayImage> &vImgSegment,
                             std::vector<OpGrayImage> &vImgPFig,
                             std::vector<OpGrayImage> &vImgPGnd, bool bDisplayResults);
  void processTestImg(QString qsFileName, int nImgNumber,
                      std::vector<Hypothesis> &vResultHyposSingle,
                      std::vector<Hypothesis> &vResultHyposTight,
                      std::vector<OpGrayImage> &vImgSegment, std::vector<OpGrayImage> &vImgPFig,
                      std::vector<OpGrayImage> &vImgPGnd, bool bDisplayResults);
  void resampleHypothesis(Hypothesis &hypo, Segmentation &segResult);
  // About the most memory the features of one hypothesis's resampling take.
  double resamplingBytes(const Hypothesis &hypo);
  void countPatches(Hypothesis &hypo, unsigned nIdx, const std::vector<HoughVote> &vSupporting);
  float computeBoundingBoxOverlap(Hypothesis h1, Hypothesis h2);
  Hypothesis computeTightBBox(OpGrayImage imgSeg, int nOffX = 0, int nOffY = 0);
  // The tight box of a hypothesis' segmentation over the source view, in
  // (250, 250, 0); nothing for an empty segmentation.
  void drawTightBox(const Segmentation &seg);
  void processTestImgStd(QString qsFileName, int nImgNumber,
                         std::vector<Hypothesis> &vResultHyposSingle,
                         std::vector<OpGrayImage> &vImgSegment,
                         std::vector<OpGrayImage> &vImgPFig, std::vector<OpGrayImage> &vImgPGnd,
                         std::ofstream &ofileSingle, bool bDisplayResults = true);
  void processTestImgStd();
  void processTestImgStd(QString sImgFile);
  void performIDLTestSeries();
  void performIDLTestSeries(QString sIDLFile, QString sResultFile, QString sResultDir,
                            QString sTextResultFile);
  void performIDLTestSeries(ImgDescrList &idlList, QString sImgDir, QString sResultFile,
                            QString sResultDir, QString sTextResultFile);
  void displayScaleFootprint();
  // ---- Silhouette verification ----
  // Asks for silhouette files (white outlines on black) and keeps their edge
  // templates, filled masks and point sets.
  void loadSilhouettes();
  // Verifies each hypothesis by chamfer matching of the silhouettes into a
  // window around it; the four outputs are refilled with the accepted
  // hypotheses, four images per hypothesis are appended to vResultQImgs.
  void verifyHyposTemplate(const std::vector<Hypothesis> &vInitHypos,
                           const std::vector<Hypothesis> &vInitHyposTight,
                           const std::vector<OpGrayImage> &vResultImgSeg,
                           const std::vector<OpGrayImage> &vResultImgPFig,
                           const std::vector<OpGrayImage> &vResultImgPGnd,
                           std::vector<Hypothesis> &vVerifiedHypos,
                           std::vector<Hypothesis> &vVerifiedHyposTight,
                           std::vector<EdgePtVec> &vVerifiedTemplates,
                           std::vector<int> &vVerifiedTemplIds,
                           std::vector<QImage> &vResultQImgs);
  // Verification of a run's result and its display in the source view,
  // shared by single images and IDL series; false when it did not run.
  bool verifyAndDrawHypos(const std::vector<Hypothesis> &vHypos,
                          const std::vector<Hypothesis> &vTight,
                          const std::vector<OpGrayImage> &vImgSegment,
                          const std::vector<OpGrayImage> &vImgPFig,
                          const std::vector<OpGrayImage> &vImgPGnd,
                          std::vector<Hypothesis> &vVerifiedHypos,
                          std::vector<Hypothesis> &vVerifiedHyposTight,
                          std::vector<QImage> &vResultQImgs);
  double compBhattaMask(const OpGrayImage &img, const OpGrayImage &mask, int nShiftX,
                        int nShiftY);
  void showResultImg();
  void showResultImg(int x, int y);

  // ---- Result, image and matrix files; experiment files; IDL series images ----
  void saveImage(OpGrayImage img, std::string sFileName);
  GrayImage loadImageAscii(std::string sFileName);
  void saveImageAscii(GrayImage img, std::string sFileName);
  bool readVector(std::string sFileName, FeatureVector &fvVector);
  bool readMatrix(std::string sFileName, std::vector<FeatureVector> &mMatrix);
  void savePFigPGndMatlab(GrayImage imgPFig, GrayImage imgPGnd, std::string sFileName);
  void writeResultsToDiskScore(std::ofstream &ofile, int nImgNumber, std::vector<Hypothesis> vHypos);
  void writeResultsToDiskUIUC(std::ofstream &ofile, int nImgNumber, std::vector<Hypothesis> vHypos);
  QStringList getFileList();
  QStringList getFileList(std::string sDir, std::string sCaption);
  void loadExperimentFile(QString qsFileName, std::vector<std::string> &vImgNames,
                          std::vector<std::vector<Hypothesis>> &vvAnnots);
  void processTestImgIDL(QString qsFileName, int nImgNumber, QString qsResultDir,
                         std::vector<Hypothesis> &vResultHypos, ImgDescr &idInitial,
                         ImgDescr &idTight, bool bDisplayResults = true);
  void processImageSeries();
  // The two halves of processTestImgIDL: the image's recognition, result
  // entries, text lines, display and verification, which write no file
  // (output receives what the files need); and the writing of its text lines
  // and result files (false when one could not be written).
  void recogniseIDLImage(QString qsFileName, int nImgNumber,
                         std::vector<Hypothesis> &vResultHypos, ImgDescr &idInitial,
                         ImgDescr &idTight, bool bDisplayResults, IDLImageOutput &output);
  bool writeIDLImageOutput(const QString &qsResultDir, const IDLImageOutput &output);
  // The image's result files without its text lines (a series writes those
  // together with its result list); given `into`, written into that set.
  bool writeIDLImageFilesOf(const QString &qsResultDir, const IDLImageOutput &output,
                            OutputSet *into = nullptr);

signals:
  void sigMaxOverlapChanged(const QString &text);
  void sigMinPFigChanged(const QString &text);
  void sigWeightPFigChanged(const QString &text);
  void sigImgScaleChanged(const QString &text);
  void sigWorldScaleChanged(const QString &text);
  // Emitted when the user closes the window.
  void sigClosed();

public slots:
  // "&Quit": a running series stops after its current image, then the
  // program ends.
  void quit();

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  friend class WindowAction;
  WindowAction *m_action = nullptr;  // the first action in progress
  int m_nAnswering = 0;              // depth of event processing during it
  std::atomic<bool> m_bWorkerRunning{false};
  // Disables (or enables again) the controls that start runs or change the
  // detectors, their settings or the image: the control columns and the
  // detector and cue windows; "&Quit" stays.
  void setRunControlsEnabled(bool on);
  // Quit or close during a run: said at once, done after the current image.
  void acknowledgeQuit(const QString &how);
  // Closes the detector and cue windows and the browsers, then the window,
  // and ends the event loop.
  void endProgram();
  void closeOtherWindows();
  // G, H and D of a hypothesis on the loaded calibration's ground plane,
  // drawn into the source view; fresh vectors without a calibration.
  GroundPlaneResult groundPlaneOf(const Hypothesis &h);
  void removeLastDetector();
  // Whether the images of a series run side by side: headless, with nothing
  // of a run shown (voting spaces, cue views, interest points) and no
  // verification.
  bool seriesRunsSideBySide() const;
  // One image of a series recognised on a run of its own (copies of the
  // detectors, its own drawings), its messages recorded; any thread.
  std::unique_ptr<PreparedIDLImage> prepareIDLImage(const QString &qsPath, int nImgNumber);
  // The series over a list: its inputs (list file, images, detector files)
  // are kept from every result file.
  void runSeries(ImgDescrList &idlList, const QString &sImgDir, const QString &sResultFile,
                 const QString &sResultDir, const QString &sTextResultFile,
                 const std::string &sListFile);
  FileSet seriesInputs(const ImgDescrList &list, const QString &qsImgDir,
                       const std::string &sListFile) const;
  QCheckBox *addCheckBox(QWidget *parent, const QString &text, const char *objectName, bool on,
                         bool &setting, void (REDEvad::*slot)(int));
  QLineEdit *addEdit(QWidget *parent, const QString &text, const char *objectName,
                     float &setting, void (REDEvad::*setSlot)(const QString &),
                     void (REDEvad::*updateSlot)(), void (REDEvad::*signal)(const QString &));
  // Loads a detector file into the detector of this panel, chosen in a
  // file dialog; a detector that was empty and fails to load is removed
  // again, leaving the table and the settings as they were.
  void loadDetectorFromPanel(QObject *panel);
  void removeDetector(unsigned nIdx);
  // Rewrites the detector table's row of the detector of this window with
  // its category, pose, mirrored flag and t_S as they are now.
  void showDetectorRow(const DetectorWidget *window);
  // Redraws the last run's boxes (and tight boxes when switched on) over
  // the source image.
  void redrawRunBoxes();
  QWidget *buildImageFrame();
  QWidget *buildLeftColumn();
  QWidget *buildRightColumn();
};

#endif
