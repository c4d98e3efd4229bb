/*
 * FeatureGUI keeps one cue's values in plain fields and shows them in a label and three line
 * edits. FeatureCue reads those fields through values() whenever it extracts, so an edit takes
 * effect on the next image. Extraction comes in two halves: the static extract runs extractCue or
 * extractCueMirrored on a float plane and touches only its own result. takeExtraction or
 * takeMirroredExtraction then applies the foreground map and converts the result to the program's
 * point, feature and patch types. processImage and getMirroredFeatures simply chain the two
 * halves.
 */
#include "recognition/outside/featureCue.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ImageContent/parallelFor.h"
#include "ImageContent/report.h"
#include "recognition/outside/model/cueExtraction.h"
#include "recognition/outside/model/foregroundMap.h"
#include "recognition/outside/model/planeConversion.h"
#include "recognition/outside/recoParams.h"

FeatureGUI::FeatureGUI(QWidget *parent, const char *name) : QWidget(parent) {
  if (name) setObjectName(name);
  // The fields start from a default CueValues before any widget exists, so the showAll at the end
  // has values to write.
  const CueValues defaults;
  m_nPatchExtType = defaults.extractor;
  m_nFeatureType = defaults.feature;
  m_fMinScale = defaults.minScale;
  m_fMaxScale = defaults.maxScale;
  m_fRegionFactor = defaults.regionFactor;

  QFormLayout *form = new QFormLayout(this);
  m_lblTypes = new QLabel;
  form->addRow("Cue:", m_lblTypes);
  m_edMinScale = new QLineEdit;
  m_edMinScale->setObjectName("edMinScale");
  m_edMaxScale = new QLineEdit;
  m_edMaxScale->setObjectName("edMaxScale");
  m_edRegionFactor = new QLineEdit;
  m_edRegionFactor->setObjectName("edRegionFactor");
  form->addRow("Min. scale:", m_edMinScale);
  form->addRow("Max. scale:", m_edMaxScale);
  form->addRow("Region factor:", m_edRegionFactor);
  // Edits by hand change the cue; the slots (called by the program) do not
  // report back, so that merging cues cannot start itself again.
  connect(m_edMinScale, &QLineEdit::textChanged, [this](const QString &t) {
    // Only hand edits arrive here, because showAll and the slots block the edit's signals while
    // they write into it.
    m_fMinScale = panelNumber(t);
    emit sigCueChanged();
  });
  connect(m_edMaxScale, &QLineEdit::textChanged, [this](const QString &t) {
    m_fMaxScale = panelNumber(t);
    emit sigCueChanged();
  });
  // Unlike the scale edits, a region factor edit changes the field but emits no sigCueChanged.
  connect(m_edRegionFactor, &QLineEdit::textChanged,
          [this](const QString &t) { m_fRegionFactor = panelNumber(t); });
  showAll();
}

void FeatureGUI::showAll() {
  // Signals are blocked so that showing a value does not feed the rounded text back in. Showing
  // 2.37 writes "2.4"; unblocked, that text would set the field to 2.4 and emit sigCueChanged.
  auto show = [](QLineEdit *ed, const QString &text) {
    ed->blockSignals(true);
    ed->setText(text);
    ed->blockSignals(false);
  };
  // Type indices outside the name tables would index past the arrays, so the label shows "?" for
  // them instead.
  const bool known = m_nPatchExtType >= 0 && m_nPatchExtType < kNumExtractorNames &&
                     m_nFeatureType >= 0 && m_nFeatureType < kNumFeatureNames;
  m_lblTypes->setText(known ? QString("%1 / %2")
                                  .arg(kExtractorNames[m_nPatchExtType])
                                  .arg(kFeatureNames[m_nFeatureType])
                            : QString("?"));
  show(m_edMinScale, QString::number(m_fMinScale, 'f', 1));
  show(m_edMaxScale, QString::number(m_fMaxScale, 'f', 1));
  show(m_edRegionFactor, QString::number(m_fRegionFactor, 'f', 1));
}

void FeatureGUI::setValues(const CueValues &v) {
  m_nPatchExtType = v.extractor;
  m_nFeatureType = v.feature;
  m_fMinScale = v.minScale;
  m_fMaxScale = v.maxScale;
  m_fRegionFactor = v.regionFactor;
  showAll();
}

void FeatureGUI::applyTo(CueValues &v) const {
  v.extractor = m_nPatchExtType;
  v.feature = m_nFeatureType;
  v.minScale = m_fMinScale;
  v.maxScale = m_fMaxScale;
  v.regionFactor = m_fRegionFactor;
}

void FeatureGUI::slotSetMinScale(const QString &text) {
  // The field takes the caller's text exactly, not the one-decimal form. The edit is rewritten
  // only when its text differs, with signals blocked, so no sigCueChanged is emitted.
  m_fMinScale = panelNumber(text);
  if (m_edMinScale->text() != text) {
    m_edMinScale->blockSignals(true);
    m_edMinScale->setText(text);
    m_edMinScale->blockSignals(false);
  }
}

void FeatureGUI::slotSetMaxScale(const QString &text) {
  m_fMaxScale = panelNumber(text);
  if (m_edMaxScale->text() != text) {
    m_edMaxScale->blockSignals(true);
    m_edMaxScale->setText(text);
    m_edMaxScale->blockSignals(false);
  }
}

CueWidget::CueWidget(QWidget *parent, const char *name) : QWidget(parent) {
  if (name) setObjectName(name);
  setWindowTitle("Cue");
  QVBoxLayout *layout = new QVBoxLayout(this);
  m_gui = new FeatureGUI(this, "FeatureGUI");
  layout->addWidget(m_gui);
}

CueValues FeatureCue::values() const {
  // Without a panel, the default cue values are returned.
  CueValues v;
  if (m_gui) m_gui->applyTo(v);
  return v;
}

FeatureCue::Extraction FeatureCue::extract(const FloatPlane &grey, const CueValues &cue,
                                           bool mirrored, bool withPatches,
                                           std::shared_ptr<void> *records,
                                           MatchesAlong *along) {
  Extraction run;
  // Test images: with the finer regions of small objects.
  run.ok = mirrored
               ? extractCueMirrored(grey, cue, run.ex, run.error, 1.0f, true, records, along)
               : extractCue(grey, cue, withPatches, run.ex, run.error, 1.0f, true, records, along);
  return run;
}

void FeatureCue::processImage(std::string, const OpGrayImage &imgGray, const OpGrayImage &imgMap,
                              const QImage &, int &, std::vector<InterestPoint> &vAllPoints,
                              std::vector<InterestPoint> &vPoints,
                              std::vector<OpGrayImage> &vPatches,
                              std::vector<FeatureVector> &vFeatures, bool bVerbose, bool) const {
  takeExtraction(extract(toPlane(imgGray), values(), false), imgGray, imgMap, vAllPoints, vPoints, vPatches,
                 vFeatures, bVerbose);
}

void FeatureCue::takeExtraction(Extraction run, const OpGrayImage &imgGray,
                                const OpGrayImage &imgMap, std::vector<InterestPoint> &vAllPoints,
                                std::vector<InterestPoint> &vPoints,
                                std::vector<OpGrayImage> &vPatches,
                                std::vector<FeatureVector> &vFeatures, bool bVerbose) const {
  CueExtraction &ex = run.ex;
  // On failure the error is printed and points, all-points and features come back empty. vPatches
  // is left as it was, since it is only ever appended to.
  if (!run.ok) {
    reportErr() << "  " << run.error << std::endl;
    vPoints.clear();
    vFeatures.clear();
    vAllPoints.clear();
    return;
  }
  // The map is applied to the extraction before anything is copied out, so every output holds only
  // the points it keeps.
  keepForeground(imgMap, imgGray.width(), imgGray.height(), ex);
  vPoints = ex.points;
  vAllPoints = ex.points;
  // Features are moved rather than copied, since the extraction is a by-value argument owned here.
  vFeatures = toFeatureVectors(std::move(ex.features));
  for (const FloatPlane &p : ex.patches) vPatches.push_back(toGrayImage(p));
  if (bVerbose) reportOut() << "    Extracted " << vFeatures.size() << " features." << std::endl;
}

void FeatureCue::getMirroredFeatures(const OpGrayImage &imgGray, const OpGrayImage &imgMap,
                                     const std::vector<InterestPoint> &,
                                     const std::vector<FeatureVector> &,
                                     std::vector<InterestPoint> &vPointsMirrored,
                                     std::vector<FeatureVector> &vFeaturesMirrored, bool) const {
  takeMirroredExtraction(extract(toPlane(imgGray), values(), true), imgGray, imgMap, vPointsMirrored,
                         vFeaturesMirrored);
}

void FeatureCue::takeMirroredExtraction(Extraction run, const OpGrayImage &imgGray,
                                        const OpGrayImage &imgMap,
                                        std::vector<InterestPoint> &vPointsMirrored,
                                        std::vector<FeatureVector> &vFeaturesMirrored) const {
  CueExtraction &ex = run.ex;
  // The outputs are cleared before the success check, so a failed mirrored run leaves them empty.
  vPointsMirrored.clear();
  vFeaturesMirrored.clear();
  if (!run.ok) {
    reportErr() << "  " << run.error << std::endl;
    return;
  }
  keepForeground(imgMap, imgGray.width(), imgGray.height(), ex);
  vPointsMirrored = ex.points;
  vFeaturesMirrored = toFeatureVectors(std::move(ex.features));
}

void FeatureCue::getDescriptors(const OpGrayImage &imgGray, const OpGrayImage &,
                                const std::vector<InterestPoint> &vPointsIn,
                                std::vector<InterestPoint> &vPointsOut, std::vector<int> &vKept,
                                std::vector<FeatureVector> &vFeatures, bool) const {
  std::vector<FeatureValues> features;
  std::string error;
  if (!describePoints(toPlane(imgGray), values(), vPointsIn, vKept, features, error))
    reportErr() << "  " << error << std::endl;
  // vFeatures is sized in full before the parallel loop, so each index writes only its own slot
  // and the vector never reallocates during the writes. A grain of 256 hands the items out in
  // blocks.
  vFeatures.assign(features.size(), FeatureVector());
  parallelFor(features.size(), [&](size_t i) { vFeatures[i] = FeatureVector(std::move(features[i])); }, 256);
  // vPointsOut may be the same vector as vPointsIn; the copy is skipped then. The points are
  // passed through unchanged, and vKept links each feature to one of them.
  if (&vPointsOut != &vPointsIn) vPointsOut = vPointsIn;
}
