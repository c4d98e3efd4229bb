/*
 * Connects the detector's panels to a detector object that holds a DetectorModel and does the
 * loading, saving, matching and voting. DetectorGUI keeps each edited value in a member field
 * through signal lambdas, and showAll writes those fields back into the widgets. DetectorWidget
 * builds the panels and turns button clicks and edits into its own signals. Loading goes file,
 * then m_model, then adoptModel, which fills the panels and the per-cue working state. Before any
 * comparing, voting or saving, syncFromPanels writes the panel values back into the model
 * settings.
 */
#include "recognition/outside/detector.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "ImageContent/report.h"
#include "recognition/outside/widgets/fileDialogs.h"
#include "recognition/outside/model/planeConversion.h"
#include "recognition/outside/widgets/votingSpaceView.h"
#include "recognition/outside/io/fileNames.h"

// ------------------------------------------------------------ DetectorGUI

DetectorGUI::DetectorGUI(QWidget *parent, const char *name)
    : QWidget(parent), m_fMinSavDivisor(1.0f), m_bFlipped(false), m_nCueCombination(0),
      m_fObjHeight(DetectorValues().realHeight) {
  // The object name is set only when one is given.
  if (name) setObjectName(name);
  QFormLayout *form = new QFormLayout(this);
  m_edCategory = new QLineEdit;
  m_edCategory->setObjectName("edCategory");
  m_edPose = new QLineEdit;
  m_edPose->setObjectName("edPose");
  m_chkFlipped = new QCheckBox("Also detect mirrored objects");
  m_chkFlipped->setObjectName("chkFlipped");
  m_edObjHeight = new QLineEdit;
  m_edObjHeight->setObjectName("edObjHeight");
  m_lblCues = new QLabel("no cues");
  form->addRow("Category:", m_edCategory);
  form->addRow("Pose:", m_edPose);
  form->addRow(m_chkFlipped);
  form->addRow("Object height (world):", m_edObjHeight);
  form->addRow("Cues:", m_lblCues);
  // The member fields, not the edits, are what values() reads, so each keystroke is stored at
  // once.
  connect(m_edCategory, &QLineEdit::textChanged, [this](const QString &t) { m_qsCategory = t; });
  connect(m_edPose, &QLineEdit::textChanged, [this](const QString &t) { m_qsPose = t; });
  connect(m_edObjHeight, &QLineEdit::textChanged,
          [this](const QString &t) { m_fObjHeight = panelNumber(t); });
  // Enter rewrites the field from the stored number with two decimals, so "1.7" becomes "1.70".
  connect(m_edObjHeight, &QLineEdit::returnPressed, [this] { showAll(); });
  // Of this panel's own widgets, only the mirrored flag also counts as a cue change.
  connect(m_chkFlipped, &QCheckBox::stateChanged, [this](int s) {
    m_bFlipped = s != 0;
    emit sigCuesChanged();
  });
}

DetectorGUI::~DetectorGUI() {
  // The cue windows are created without a parent, so Qt does not delete them and this destructor
  // must.
  for (CueWidget *w : m_vCueWidgets) delete w;
}

// The minimum savings divisor and the cue combination have no widget here, so they come only from
// setValues or from direct writes to the fields.
DetectorValues DetectorGUI::values() const {
  DetectorValues v;
  v.category = m_qsCategory.toStdString();
  v.pose = m_qsPose.toStdString();
  v.minSavingsDivisor = m_fMinSavDivisor;
  v.flipped = m_bFlipped;
  v.cueCombination = m_nCueCombination;
  v.realHeight = m_fObjHeight;
  return v;
}

void DetectorGUI::setValues(const DetectorValues &v) {
  m_qsCategory = QString::fromStdString(v.category);
  m_qsPose = QString::fromStdString(v.pose);
  m_fMinSavDivisor = v.minSavingsDivisor;
  m_bFlipped = v.flipped;
  m_nCueCombination = v.cueCombination;
  m_fObjHeight = v.realHeight;
  // The fields are set first, so showAll can show the new values.
  showAll();
}

void DetectorGUI::showAll() {
  // Blocking signals keeps the lambdas from re-reading the text just written, which would re-parse
  // the height. It also keeps DetectorWidget from emitting sigTableValuesChanged for updates made
  // in code.
  const QSignalBlocker a(m_edCategory), b(m_edPose), c(m_chkFlipped), d(m_edObjHeight);
  m_edCategory->setText(m_qsCategory);
  m_edPose->setText(m_qsPose);
  m_edObjHeight->setText(QString::number(m_fObjHeight, 'f', 2));
  m_chkFlipped->setChecked(m_bFlipped);
  // The count is of cue windows, so it is current only after setNumCues.
  m_lblCues->setText(QString::number(m_vCueWidgets.size()) + " cue(s)");
}

void DetectorGUI::setNumCues(int n) {
  // The old windows are deleted. Anything holding their FeatureGUI pointers must be rebuilt
  // afterwards, as adoptModel does with m_vCues.
  for (CueWidget *w : m_vCueWidgets) delete w;
  m_vCueWidgets.clear();
  for (int i = 0; i < n; i++) {
    CueWidget *w = new CueWidget(nullptr, "CueWidget");
    w->setWindowTitle(QString("Cue %1").arg(i + 1));
    // Edits in any cue window arrive as this panel's sigCuesChanged.
    connect(w->params(), &FeatureGUI::sigCueChanged, this, &DetectorGUI::sigCuesChanged);
    m_vCueWidgets.push_back(w);
  }
  showAll();
}

// --------------------------------------------------------- DetectorWidget

DetectorWidget::DetectorWidget(DetectorGUI *&detGUI, RecoGUI *&recoGUI, QWidget *parent,
                               const char *name)
    : QWidget(parent) {
  if (name) setObjectName(name);
  QVBoxLayout *layout = new QVBoxLayout(this);
  // Both panels are children of this widget and are handed back through the reference arguments.
  detGUI = new DetectorGUI(this, "DetectorGUI");
  recoGUI = new RecoGUI(this, "RecoGUI");
  layout->addWidget(detGUI);
  layout->addWidget(recoGUI);
  QHBoxLayout *buttons = new QHBoxLayout;
  QPushButton *load = new QPushButton("Load Detector");
  QPushButton *save = new QPushButton("Save Detector");
  QPushButton *clear = new QPushButton("Clear Detector");
  load->setObjectName("btnLoad");
  save->setObjectName("btnSave");
  clear->setObjectName("btnClear");
  buttons->addWidget(load);
  buttons->addWidget(save);
  buttons->addWidget(clear);
  layout->addLayout(buttons);
  // The buttons only emit signals, so this widget never loads or saves anything itself.
  connect(load, &QPushButton::clicked, this, &DetectorWidget::sigLoadDetectorClicked);
  connect(save, &QPushButton::clicked, this, &DetectorWidget::sigSaveDetectorClicked);
  connect(clear, &QPushButton::clicked, this, &DetectorWidget::sigClearDetectorClicked);
  connect(detGUI, &DetectorGUI::sigCuesChanged, this, &DetectorWidget::sigCuesChanged);
  // Connected after the panels' own connections, which set the values.
  for (QLineEdit *edit : {detGUI->findChild<QLineEdit *>("edCategory"),
                          detGUI->findChild<QLineEdit *>("edPose"),
                          recoGUI->findChild<QLineEdit *>("edThreshold")})
    connect(edit, &QLineEdit::textChanged, this, &DetectorWidget::sigTableValuesChanged);
  // findChild relies on the object names set in the panel constructors, so renaming one breaks
  // these connections.
  connect(detGUI->findChild<QCheckBox *>("chkFlipped"), &QCheckBox::stateChanged, this,
          &DetectorWidget::sigTableValuesChanged);
}

// --------------------------------------------------------- DetectorObject

DetectorObject::DetectorObject()
    : m_nNumCues(0), m_nCombinationMethod(0), m_bCalibrated(false), m_pCodebookCache(nullptr),
      m_pMatchInfoCache1(nullptr), m_pMatchInfoCache2(nullptr), m_pGUI(nullptr) {}

// The codebook directory is the starting folder of the load and save dialogs.
void DetectorObject::setDefaultDirs(const std::string &codebookDir, const std::string &resultDir) {
  m_qsCodebookDir = qtName(codebookDir);
  m_qsResultDir = qtName(resultDir);
}

// The caches are only stored, never deleted here. The first one serves unmirrored matching and the
// second serves mirrored matching.
void DetectorObject::setCaches(CodebookCache *codebooks, MatchCache *matches,
                               MatchCache *matchesMirrored) {
  m_pCodebookCache = codebooks;
  m_pMatchInfoCache1 = matches;
  m_pMatchInfoCache2 = matchesMirrored;
}

// Only after this call does processTestImg fill in distance and size.
void DetectorObject::setCalibration(const Calibration &calibration) {
  m_calibration = calibration;
  m_bCalibrated = true;
}

// The panels are updated first because setNumCues must create n cue windows before the loop
// indexes m_vCueWidgets[j]. Without a panel, each cue gets a null params pointer.
void DetectorObject::adoptModel(bool verbose) {
  const DetectorFile &f = m_model.settings;
  const size_t n = f.cues.size();
  if (m_pGUI) {
    m_pGUI->setValues(f.det);
    m_pGUI->setNumCues((int)n);
  }
  if (m_recoParams.params()) m_recoParams.params()->setValues(f.reco);
  m_vCues.clear();
  // Every cue's matching parameters start from defaults; only the similarity threshold and the SSD
  // normalizer are then taken from the file.
  m_vMatchingParams.assign(n, MatchingParams());
  for (size_t j = 0; j < n; j++) {
    FeatureGUI *gui = m_pGUI ? m_pGUI->m_vCueWidgets[j]->params() : nullptr;
    if (gui) gui->setValues(f.cues[j]);
    m_vCues.push_back(FeatureCue(gui));
    m_vMatchingParams[j].params()->m_fSimThreshold = f.cues[j].simThreshold;
    m_vMatchingParams[j].params()->m_fSSDNormalizer = f.cues[j].ssdNormalizer;
  }
  m_nNumCues = (unsigned)n;
  m_nCombinationMethod = f.det.cueCombination;
  m_vCodebooks = m_model.codebooks;
  m_vVSMs = m_model.cueVSMs;
  m_vsm = m_model.ownVSM;
  // Each cue gets an empty point list, so points from an earlier image do not carry over.
  m_vvPoints.assign(n, {});
  m_vvPointsMirrored.assign(n, {});
  if (verbose)
    reportOut() << "  Detector '" << f.det.category << "/" << f.det.pose << "' with " << n
                << " cue(s) loaded." << std::endl;
  // The signals are emitted only after all state has been replaced.
  emit sigCuesChanged();
  emit sigDetectorChanged();
}

bool DetectorObject::loadDetector(const std::string &fileName, bool verbose) {
  std::string error;
  DetectorModel loaded;
  // The file is loaded into a local model, so a failure leaves m_model untouched.
  if (!loaded.load(fileName, error, m_pCodebookCache)) {
    reportErr() << "Error in Detector::loadDetector(): " << error << std::endl;
    return false;
  }
  m_model = loaded;
  adoptModel(verbose);
  return true;
}

void DetectorObject::syncFromPanels() {
  DetectorFile &f = m_model.settings;
  if (m_pGUI) f.det = m_pGUI->values();
  // The object's combination method overrides the panel's, since the panel has no widget for it.
  f.det.cueCombination = m_nCombinationMethod;
  if (m_recoParams.params()) {
    const RecoValues kept = f.reco;  // no panel shows the own scores and the support shares
    f.reco = m_recoParams.params()->values();
    f.reco.ownScore = kept.ownScore;
    f.reco.ownMDL = kept.ownMDL;
    // The cast copies back only the SupportRules base part of RecoValues.
    static_cast<SupportRules &>(f.reco) = static_cast<const SupportRules &>(kept);
  }
  // The loop is bounded by both sizes, so when the counts differ the extra cues keep their file
  // values.
  for (size_t j = 0; j < f.cues.size() && j < m_vCues.size(); j++) {
    if (m_vCues[j].params()) m_vCues[j].params()->applyTo(f.cues[j]);
    if (j < m_vMatchingParams.size()) {
      f.cues[j].simThreshold = m_vMatchingParams[j].params()->m_fSimThreshold;
      f.cues[j].ssdNormalizer = m_vMatchingParams[j].params()->m_fSSDNormalizer;
    }
  }
  // The cue VSMs get the new recognition values before the region factors are applied.
  for (VSM &v : m_model.cueVSMs) v.setRecoParams(f.reco);
  for (size_t j = 0; j < m_model.cueVSMs.size() && j < f.cues.size(); j++) {
    m_model.cueVSMs[j].m_regionFactor = f.cues[j].regionFactor;
    m_model.cueVSMs[j].learnObjectFigure();  // again only if the factor changed
  }
}

bool DetectorObject::saveDetector(const std::string &name, bool verbose) {
  // Syncing first makes the file hold what the panels show.
  syncFromPanels();
  const std::string fileName = savedDetectorFile(name);
  // Saved under another name, the detector gets companion files of its own
  // rather than replacing those another detector file names.
  DetectorModel saved = m_model;
  // The companion names are changed on a copy, so a failed save leaves m_model as it was; they are
  // taken over only on success.
  nameCompanionsAfter(saved.settings, fileName);
  std::string error;
  if (!saved.save(fileName, error)) {
    reportErr() << "Error in Detector::saveDetector(): " << error << std::endl;
    return false;
  }
  m_model.settings = saved.settings;
  if (verbose) reportOut() << "  Detector saved to '" << fileName << "'." << std::endl;
  return true;
}

void DetectorObject::loadDetector() {
  const QString name = FileDialogs::getOpenFileName(nullptr, "Load detector", m_qsCodebookDir,
                                                    "Detector files (*.det);;All files (*)");
  // An empty name means the dialog was cancelled, and nothing happens.
  if (!name.isEmpty()) loadDetector(localName(name), true);
}

void DetectorObject::saveDetector() {
  const QString name = FileDialogs::getSaveFileName(nullptr, "Save detector", m_qsCodebookDir,
                                                    "Detector files (*.det);;All files (*)");
  if (!name.isEmpty()) saveDetector(localName(name), true);
}

void DetectorObject::clearDetector() {
  // Adopting an empty model leaves the panels with zero cue windows and emits both signals.
  m_model = DetectorModel();
  adoptModel(false);
}

void DetectorObject::compareFeatures(int nCue, const std::vector<FeatureVector> &features, bool,
                                     MatchesAlong *along) {
  // Each call syncs again, so matching uses the current thresholds.
  syncFromPanels();
  // When the earlier matches can be taken, takeMatchesAlong returns true and the comparison is
  // skipped. The false flag marks the unmirrored image.
  if (along && m_model.takeMatchesAlong(nCue, *along, features.size(), false, m_pMatchInfoCache1))
    return;
  m_model.compareFeatures(nCue, toValueLists(features), false, m_pMatchInfoCache1);
}

void DetectorObject::compareFeaturesLeft(int nCue, const std::vector<FeatureVector> &features,
                                         bool, MatchesAlong *along) {
  syncFromPanels();
  // The same as compareFeatures, but for the mirror image, with the second cache.
  if (along && m_model.takeMatchesAlong(nCue, *along, features.size(), true, m_pMatchInfoCache2))
    return;
  m_model.compareFeatures(nCue, toValueLists(features), true, m_pMatchInfoCache2);
}

void DetectorObject::processTestImg(int width, int height, int binSize,
                                    std::vector<Hypothesis> &hypos,
                                    std::vector<Segmentation> &segs, bool bDisplayVS, bool,
                                    bool bShowVoting, bool) {
  syncFromPanels();
  const size_t n = m_model.settings.cues.size();
  // The object's point lists are copied into the model and resized to n, so every cue has an entry
  // even when none was stored.
  m_model.points = m_vvPoints;
  m_model.pointsMirrored = m_vvPointsMirrored;
  m_model.points.resize(n);
  m_model.pointsMirrored.resize(n);
  m_model.matches.resize(n);
  m_model.matchesMirrored.resize(n);
  m_model.processTestImg(width, height, binSize, hypos, segs, bShowVoting);
  m_vVSMs = m_model.cueVSMs;
  m_vsm = m_model.ownVSM;

  // Distance and size from the ground plane: the box's foot point on the
  // ground, and the box height at that distance.
  for (Hypothesis &h : hypos) {
    // A value of -1 means unknown. It stays when the camera is uncalibrated or the foot point does
    // not reach the ground plane.
    h.dDist = -1;
    h.dSize = -1;
    if (!m_bCalibrated) continue;
    FeatureVector foot(2), ground;
    foot[0] = (float)h.x;
    // The foot is at the box's bottom edge; for nBoxY1 100 and nBoxHeight 50, it is row 150.
    foot[1] = (float)(h.nBoxY1 + h.nBoxHeight);
    if (!m_calibration.posOnGroundPlane(foot, ground)) continue;
    double d2 = 0;
    // This is the squared Euclidean distance from the camera position m_vPos to the ground point.
    for (int i = 0; i < 3; i++) d2 += std::pow((double)ground[i] - m_calibration.m_vPos[i], 2);
    // The vertical focal length K(1,1) is scaled to the image size in use.
    const double focal = (double)m_calibration.m_mK(1, 1) * m_calibration.m_fImgScale;
    // A world scale of zero or less counts as 1. For example, a distance of 20 with a scale of 10
    // gives 2.
    const double world = m_calibration.m_fWorldScale > 0 ? m_calibration.m_fWorldScale : 1.0;
    const double dist = std::sqrt(d2) / world;
    if (std::isfinite(dist)) h.dDist = (float)dist;
    // Pinhole rule: size equals pixel height times distance over focal length. For example, 100 px
    // at distance 5 with focal 500 gives 1.0.
    if (focal > 0 && std::isfinite(dist)) h.dSize = (float)(h.nBoxHeight * dist / focal);
  }
  // The voting space with its hypotheses, for the window's result view.
  if (bDisplayVS) {
    // Without a panel, the picture uses red.
    const QColor col = m_pGUI ? m_pGUI->m_qcColor : QColor(255, 0, 0);
    const OpGrayImage density = votingSpaceDensity(m_model.ownVSM);
    emit sigDisplayResultImg(votingSpaceImage(density, hypos, col), density);
  }
}

std::shared_ptr<DetectorObject> DetectorObject::copyForRun(MatchCache *matches,
                                                           MatchCache *matchesMirrored) const {
  // The new QObject has no connections, so its signals reach no one.
  auto c = std::make_shared<DetectorObject>();
  c->m_nNumCues = m_nNumCues;
  c->m_vCues = m_vCues;
  c->m_vCodebooks = m_vCodebooks;
  c->m_vVSMs = m_vVSMs;
  c->m_vsm = m_vsm;
  c->m_vMatchingParams = m_vMatchingParams;
  c->m_nCombinationMethod = m_nCombinationMethod;
  c->m_vvPoints = m_vvPoints;
  c->m_vvPointsMirrored = m_vvPointsMirrored;
  c->m_bCalibrated = m_bCalibrated;
  c->m_pCodebookCache = nullptr;  // a copy loads nothing
  c->m_pMatchInfoCache1 = matches;
  c->m_pMatchInfoCache2 = matchesMirrored;
  c->m_model = m_model;
  // The copy shares the same panels, so its syncFromPanels reads the values they currently show.
  c->m_pGUI = m_pGUI;
  c->m_recoParams = m_recoParams;
  c->m_calibration = m_calibration;
  c->m_qsCodebookDir = m_qsCodebookDir;
  c->m_qsResultDir = m_qsResultDir;
  return c;
}
