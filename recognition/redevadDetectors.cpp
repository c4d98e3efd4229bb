// Detectors and their cues: adding detectors with their parameter windows,
// the detector table with the window's MDL settings, and the table of
// distinct cues that the test image is processed with once each.
#include "redevad.h"

#include <QApplication>
#include <QTableWidget>
#include <cstdlib>
#include <ostream>

#include "ImageContent/report.h"

#include "recognition/constants.h"
#include "recognition/outside/widgets/fileDialogs.h"
#include "recognition/windowAction.h"

#include <algorithm>
#include "recognition/outside/io/fileNames.h"

namespace {

std::string plain(const QString &s) { return s.toStdString(); }

std::string oneDecimal(float v) { return QString::number(v, 'f', 1).toStdString(); }

void setCell(QTableWidget *table, int row, int col, const std::string &text) {
  table->setItem(row, col, new QTableWidgetItem(QString::fromStdString(text)));
}

}  // namespace

void REDEvad::addDetector() { addDetector(QString(), true); }

// Adds a detector with its own parameter window, a table row and recognition parameters, then
// loads sDetFile if one is given. On a failed load, every part added here is taken back, so a
// failed load changes nothing.
void REDEvad::addDetector(QString sDetFile, bool bVerbose) {
  WindowAction action(*this, WindowAction::Task, "\"Add Detector\"",
                      sDetFile.isEmpty() ? QString("Adding a detector ...")
                                         : "Loading the detector " + sDetFile + " ...");
  // A refused action returns before anything is added, so the vectors and the table stay in step.
  if (action.refused()) return;
  // The detector table has one row per detector, so its row count is the index the new detector
  // gets.
  const unsigned nNewIdx = (unsigned)m_tblDetectors->rowCount();
  // Every add and remove keeps m_vDetectors and the table's rows at the same count. A mismatch
  // means the index below would point at the wrong row, so the program stops.
  if (m_vDetectors.size() != nNewIdx) {
    reportErr() << "revovav: REDEvad::addDetector: Assertion `m_vDetectors.size()==nNewIdx' failed."
                << std::endl;
    std::abort();
  }

  DetectorGUI *detGUI = nullptr;
  RecoGUI *recoGUI = nullptr;
  // Both pointers are handed to the widget's constructor before any use below.
  DetectorWidget *window = new DetectorWidget(detGUI, recoGUI, nullptr, "det1");
  window->setWindowTitle("Detector " + QString::number(nNewIdx + 1));
  window->hide();
  // The windows have no parent; they go with the main window.
  connect(this, &QObject::destroyed, window, [window]() { delete window; });
  m_vDetectorWidgets.push_back(window);
  // Any change to a window's cues rebuilds the shared cue list from all detectors.
  connect(window, &DetectorWidget::sigCuesChanged, this, &REDEvad::collectCueInformation);
  connect(window, &DetectorWidget::sigTableValuesChanged, this,
          [this, window] { showDetectorRow(window); });

  // m_vDetectors, m_vRecoParams and m_vDetectorWidgets are parallel: entry i of each belongs to
  // detector i.
  m_vDetectors.push_back(Detector());
  Detector &det = m_vDetectors.back();
  det.setGUI(detGUI);
  m_vRecoParams.push_back(RecoParams(recoGUI));
  det.setRecoParams(m_vRecoParams.back());
  // The window-level recognition parameters follow the detector added most recently.
  m_recoParams = m_vRecoParams.back();

  // Colours repeat in a cycle: detectors nNewIdx and nNewIdx + NUM_DETECTION_COLOURS get the same
  // colour.
  const int c = (int)(nNewIdx % NUM_DETECTION_COLOURS);
  detGUI->m_qcColor = QColor(COL_DETECTION[c]);
  detGUI->m_qsColorName = COL_COLORNAME[c];

  // The threshold is shown with two decimals, so 0.5 appears as "0.50". A flipped detector is
  // marked "X".
  addDetectorTableEntry(plain(detGUI->m_qsCategory), plain(detGUI->m_qsPose),
                        detGUI->m_bFlipped ? "X" : "",
                        QString::number(recoGUI->m_fThreshold, 'f', 2).toStdString(),
                        plain(detGUI->m_qsColorName));
  // The group grows within the column's layout, not over its neighbours.
  if (m_tblDetectors->parentWidget()) m_tblDetectors->parentWidget()->updateGeometry();
  // The count is set only after the row exists, because updateDetectorTable loops over
  // m_nNumDetectors.
  m_nNumDetectors = nNewIdx + 1;

  det.setDefaultDirs(localName(DIR_CODEBOOKS), localName(DIR_RESULTS));
  detGUI->setDefaultDir(DIR_CODEBOOKS);
  // All detectors share the window's codebook cache and the run's two match-info caches.
  det->setCaches(&m_mCodebookCache, &run().m_mMatchInfoCache1, &run().m_mMatchInfoCache2);

  DetectorObject *obj = det.object();
  // The panel's "Load Detector" loads through the window, which removes an
  // empty detector whose file fails to load.
  connect(window, &DetectorWidget::sigLoadDetectorClicked, this,
          [this, window]() { loadDetectorFromPanel(window); });
  // Saving reads the panels, clearing empties the detector: neither while a
  // run uses it.
  connect(window, &DetectorWidget::sigSaveDetectorClicked, obj, [this, obj]() {
    WindowAction action(*this, WindowAction::Task, "\"Save Detector\"");
    if (!action.refused()) obj->saveDetector();
  });
  connect(window, &DetectorWidget::sigClearDetectorClicked, obj, [this, obj]() {
    WindowAction action(*this, WindowAction::Task, "\"Clear Detector\"");
    if (!action.refused()) obj->clearDetector();
  });
  connect(obj, &DetectorObject::sigDrawHypothesis, this, &REDEvad::drawHypothesis);
  connect(obj, &DetectorObject::sigRefreshSrcImg, this, &REDEvad::refreshSrcImg);
  connect(obj, QOverload<const QImage &>::of(&DetectorObject::sigDisplayResultImg), this,
          QOverload<const QImage &>::of(&REDEvad::displayResultImg));
  connect(obj, QOverload<const QImage &, OpGrayImage>::of(&DetectorObject::sigDisplayResultImg),
          this, QOverload<const QImage &, OpGrayImage>::of(&REDEvad::displayResultImg));
  connect(obj, &DetectorObject::sigCuesChanged, this, &REDEvad::collectCueInformation);
  connect(obj, &DetectorObject::sigDetectorChanged, this, &REDEvad::updateDetectorTable);

  // Without the GUI the window is built but stays hidden, so the connections still work.
  if (m_bShowGUI) {
    window->adjustSize();
    placeWindow(window, 1024, 20, window->width(), window->height());
    window->show();
  }
  if (sDetFile.isEmpty()) {
    action.setResult(QString("Detector %1 added; load its file in its window.").arg(nNewIdx + 1));
  } else if (!det.loadDetector(localName(sDetFile), bVerbose)) {
    removeLastDetector();
  } else {
    const DetectorGUI *g = det.params();
    action.setResult(QString("Detector %1 loaded: %2/%3.")
                         .arg(nNewIdx + 1)
                         .arg(g ? g->m_qsCategory : QString())
                         .arg(g ? g->m_qsPose : QString()));
  }
}

// Loads a file into the detector that belongs to the clicked panel. Panels that are not in
// m_vDetectorWidgets are ignored.
void REDEvad::loadDetectorFromPanel(QObject *panel) {
  const auto it = std::find(m_vDetectorWidgets.begin(), m_vDetectorWidgets.end(), panel);
  WindowAction action(*this, WindowAction::Task, "\"Load Detector\"");
  if (it == m_vDetectorWidgets.end() || action.refused()) return;
  const unsigned nIdx = (unsigned)(it - m_vDetectorWidgets.begin());
  const QString name = FileDialogs::getOpenFileName(nullptr, "Load detector", DIR_CODEBOOKS,
                                                    "Detector files (*.det);;All files (*)");
  // Cancelling the dialog leaves the detector as it was.
  if (name.isEmpty()) return;
  action.working("Loading the detector " + name + " ...");
  Detector &det = m_vDetectors[nIdx];
  // Emptiness is read before loading, so that only a detector that had no cues beforehand is
  // removed on failure. A detector that already had cues keeps them.
  const bool wasEmpty = det->m_nNumCues == 0;
  if (det.loadDetector(localName(name), true)) {
    action.setResult(QString("Detector %1 loaded from %2.").arg(nIdx + 1).arg(name));
  } else if (wasEmpty) {
    removeDetector(nIdx);
    reportErr() << "  The empty detector " << nIdx + 1 << " was removed." << std::endl;
  }
}

// A detector whose file could not be loaded into it, while it was still
// empty, goes with its window, table row and parameters; later detectors
// move up.
void REDEvad::removeDetector(unsigned nIdx) {
  // An index past the end does nothing.
  if (nIdx >= m_vDetectors.size()) return;
  m_vDetectors.erase(m_vDetectors.begin() + nIdx);
  m_vRecoParams.erase(m_vRecoParams.begin() + nIdx);
  // It may be the sender of the click that brought us here.
  DetectorWidget *window = m_vDetectorWidgets[nIdx];
  window->hide();
  // Hidden now, deleted once control is back in the event loop.
  window->deleteLater();
  m_vDetectorWidgets.erase(m_vDetectorWidgets.begin() + nIdx);
  // With no detectors left, the window parameters fall back to a default RecoParams.
  m_recoParams = m_vRecoParams.empty() ? RecoParams() : m_vRecoParams.back();
  m_nNumDetectors = (unsigned)m_vDetectors.size();
  // Removing the row keeps the table's row count equal to m_vDetectors.size(), which addDetector
  // checks.
  m_tblDetectors->removeRow((int)nIdx);
  // Later windows are renamed to match their new positions. For example, removing index 1 of three
  // detectors turns "Detector 3" into "Detector 2".
  for (size_t i = nIdx; i < m_vDetectorWidgets.size(); i++)
    m_vDetectorWidgets[i]->setWindowTitle("Detector " + QString::number(i + 1));
}

// A detector whose file could not be loaded leaves no trace: its window,
// table row and parameters go, and the window's parameters follow the
// detector added before it again.
void REDEvad::removeLastDetector() {
  if (m_vDetectors.empty()) return;
  m_vDetectors.pop_back();
  m_vRecoParams.pop_back();
  // Deleted at once: here the window cannot be the sender of the current signal.
  delete m_vDetectorWidgets.back();
  m_vDetectorWidgets.pop_back();
  m_recoParams = m_vRecoParams.empty() ? RecoParams() : m_vRecoParams.back();
  m_nNumDetectors = (unsigned)m_vDetectors.size();
  // Shrinking the row count drops the last row, the one addDetector appended.
  m_tblDetectors->setRowCount((int)m_nNumDetectors);
}

// Appends one row. Its columns are category, pose, flip mark, threshold and colour name.
void REDEvad::addDetectorTableEntry(std::string sCategory, std::string sPose,
                                    std::string sFlipped, std::string sThresh,
                                    std::string sColor) {
  const int row = m_tblDetectors->rowCount();
  m_tblDetectors->setRowCount(row + 1);
  setCell(m_tblDetectors, row, 0, sCategory);
  setCell(m_tblDetectors, row, 1, sPose);
  setCell(m_tblDetectors, row, 2, sFlipped);
  setCell(m_tblDetectors, row, 3, sThresh);
  setCell(m_tblDetectors, row, 4, sColor);
}

// A window's index in m_vDetectorWidgets is its table row. Unknown windows, rows not yet in the
// table and missing parameters leave the table as it is. The colour column is not touched.
void REDEvad::showDetectorRow(const DetectorWidget *window) {
  const auto it = std::find(m_vDetectorWidgets.begin(), m_vDetectorWidgets.end(), window);
  const int row = (int)(it - m_vDetectorWidgets.begin());
  if (it == m_vDetectorWidgets.end() || row >= m_tblDetectors->rowCount()) return;
  const DetectorGUI *g = m_vDetectors[(size_t)row].params();
  const RecoGUI *r = m_vRecoParams[(size_t)row].params();
  if (!g || !r) return;
  setCell(m_tblDetectors, row, 0, plain(g->m_qsCategory));
  setCell(m_tblDetectors, row, 1, plain(g->m_qsPose));
  setCell(m_tblDetectors, row, 2, g->m_bFlipped ? "X" : "");
  setCell(m_tblDetectors, row, 3, QString::number(r->m_fThreshold, 'f', 2).toStdString());
}

// Rebuilds every row, and also takes the smallest per-detector values for the window's MDL
// settings.
void REDEvad::updateDetectorTable() {
  m_tblDetectors->setRowCount(0);
  // The starting values act as caps. If every detector has m_fWeightPFig 1.5, the window's weight
  // stays 1.0. With no detectors, the minimum stays 10000.
  float minSav = 10000.0f, weight = 1.0f;
  for (unsigned i = 0; i < m_nNumDetectors; i++) {
    const DetectorGUI *g = m_vDetectors[i].params();
    const RecoGUI *r = m_vRecoParams[i].params();
    addDetectorTableEntry(plain(g->m_qsCategory), plain(g->m_qsPose), g->m_bFlipped ? "X" : "",
                          QString::number(r->m_fThreshold, 'f', 2).toStdString(),
                          plain(g->m_qsColorName));
    // Each detector's minimum savings are scaled by its divisor. For example, 20 with a divisor of
    // 4 gives 5.
    const float q = r->m_fMinSavings / g->m_fMinSavDivisor;
    if (q < minSav) minSav = q;
    if (r->m_fWeightPFig < weight) weight = r->m_fWeightPFig;
  }
  m_fMinPFig = minSav;
  slotUpdateMinPFig();
  m_fWeightPFig = weight;
  slotUpdateWeightPFig();
  letEventsRun();
}

// An index out of range gives a default RecoParams, not an error.
RecoParams REDEvad::getRecoParams(int nIdx) {
  if (nIdx < 0 || nIdx >= (int)m_vRecoParams.size()) return RecoParams();
  return m_vRecoParams[(size_t)nIdx];
}

void REDEvad::showDetectorWindow(int nIdx) {
  if (nIdx >= 0 && nIdx < (int)m_vDetectorWidgets.size() && m_bShowGUI)
    m_vDetectorWidgets[(size_t)nIdx]->show();
}

// Only the row matters: any cell of a row opens that detector's window.
void REDEvad::detectorTableClicked(int nRow, int, int, const QPoint &) { showDetectorWindow(nRow); }

void REDEvad::showCueWindow(int nIdx) {
  if (nIdx >= 0 && nIdx < (int)m_vCueWidgets.size() && m_bShowGUI)
    m_vCueWidgets[(size_t)nIdx]->show();
}

void REDEvad::cueTableClicked(int nRow, int, int, const QPoint &) { showCueWindow(nRow); }

// Merges the cues of all detectors into one list of distinct cues. Two cues are the same if their
// patch extraction type and feature type match. m_vvDetCueIdx[i][j] then gives the list index of
// detector i's cue j.
void REDEvad::collectCueInformation() {
  m_nNumCues = 0;
  m_vCues.clear();
  m_vbCueFlipped.clear();
  m_vvDetCueIdx.clear();
  m_tblCues->setRowCount(0);
  m_vCueWidgets.clear();
  // The run keeps one point and feature buffer, plain and mirrored, per distinct cue. They are
  // rebuilt along with the list.
  run().m_vvPoints.clear();
  run().m_vvPointsMirrored.clear();
  run().m_vvFeatures.clear();
  run().m_vvFeaturesMirrored.clear();

  for (unsigned i = 0; i < m_nNumDetectors; i++) {
    m_vvDetCueIdx.push_back(std::vector<int>());
    const Detector &det = m_vDetectors[i];
    const bool flipped = det.params()->m_bFlipped;
    for (unsigned j = 0; j < det->m_nNumCues; j++) {
      const FeatureCue &c = det->m_vCues[j];
      const FeatureGUI *p = c.params();
      int m = -1;
      // The search stops at the first match. Because m_vCues never holds two cues with the same
      // pair of types, at most one can match.
      for (unsigned k = 0; k < m_nNumCues && m < 0; k++) {
        const FeatureGUI *e = m_vCues[k].params();
        if (p->m_nPatchExtType == e->m_nPatchExtType && p->m_nFeatureType == e->m_nFeatureType)
          m = (int)k;
      }
      // A repeated cue widens the stored cue's scale range to cover both. For example, 1.0–3.0
      // merged with 2.0–5.0 gives 1.0–5.0.
      if (m >= 0) {
        FeatureGUI *e = m_vCues[(size_t)m].params();
        const float lo = e->m_fMinScale <= p->m_fMinScale ? e->m_fMinScale : p->m_fMinScale;
        const float hi = p->m_fMaxScale > e->m_fMaxScale ? p->m_fMaxScale : e->m_fMaxScale;
        // The range is set through text with one decimal, so merged scales are rounded to one
        // decimal.
        e->slotSetMinScale(QString::number(lo, 'f', 1));
        e->slotSetMaxScale(QString::number(hi, 'f', 1));
        // A cue is marked flipped if any detector that uses it is flipped.
        m_vbCueFlipped[(size_t)m] = m_vbCueFlipped[(size_t)m] || flipped;
        m_vvDetCueIdx[i].push_back(m);
        updateCueTableEntry((unsigned)m, NAMES_PATCHEXT[e->m_nPatchExtType],
                            NAMES_FEATURE[e->m_nFeatureType],
                            m_vbCueFlipped[(size_t)m] ? "X" : "", oneDecimal(e->m_fMinScale),
                            oneDecimal(e->m_fMaxScale));
      } else {
        m_vbCueFlipped.push_back(flipped);
        m_vCues.push_back(c);
        const unsigned n = m_nNumCues;
        m_nNumCues = n + 1;
        m_vvDetCueIdx[i].push_back((int)n);
        // The table row opens the cue window of the first detector that had this cue.
        m_vCueWidgets.push_back(det.params()->m_vCueWidgets[j]);
        const FeatureGUI *q = m_vCues.back().params();
        addCueTableEntry(NAMES_PATCHEXT[q->m_nPatchExtType], NAMES_FEATURE[q->m_nFeatureType],
                         flipped ? "X" : "", oneDecimal(q->m_fMinScale),
                         oneDecimal(q->m_fMaxScale));
        run().m_vvPoints.push_back({});
        run().m_vvPointsMirrored.push_back({});
        run().m_vvFeatures.push_back({});
        run().m_vvFeaturesMirrored.push_back({});
      }
    }
  }
  for (unsigned k = 0; k < m_nNumCues; k++) {
    run().m_vvPoints[k].clear();
    run().m_vvPointsMirrored[k].clear();
    run().m_vvFeatures[k].clear();
    run().m_vvFeaturesMirrored[k].clear();
  }
}

// Appends a row. collectCueInformation passes the patch extraction name, the feature name, the
// flip mark and the minimum and maximum scale, in that order.
void REDEvad::addCueTableEntry(std::string sDetector, std::string sFeature, std::string sFlipped,
                               std::string sNumCl, std::string sNumOcc) {
  const int row = m_tblCues->rowCount();
  m_tblCues->setRowCount(row + 1);
  setCell(m_tblCues, row, 0, sDetector);
  setCell(m_tblCues, row, 1, sFeature);
  setCell(m_tblCues, row, 2, sFlipped);
  setCell(m_tblCues, row, 3, sNumCl);
  setCell(m_tblCues, row, 4, sNumOcc);
}

void REDEvad::updateCueTableEntry(unsigned nIdx, std::string sDetector, std::string sFeature,
                                  std::string sFlipped, std::string sNumCl,
                                  std::string sNumOcc) {
  // Rows are added if nIdx is past the end. For example, nIdx 3 with two rows gives four rows, and
  // row 2 stays blank.
  if ((int)nIdx >= m_tblCues->rowCount()) m_tblCues->setRowCount((int)nIdx + 1);
  setCell(m_tblCues, (int)nIdx, 0, sDetector);
  setCell(m_tblCues, (int)nIdx, 1, sFeature);
  setCell(m_tblCues, (int)nIdx, 2, sFlipped);
  setCell(m_tblCues, (int)nIdx, 3, sNumCl);
  setCell(m_tblCues, (int)nIdx, 4, sNumOcc);
}
