// Single-image runs around the recognition run: box overlap, tight boxes
// from a segmentation, and the run of one test image with its score
// output, result display and optional silhouette verification.
#include "redevad.h"

#include <QApplication>
#include <QFileInfo>
#include <cmath>
#include <iomanip>

#include "ImageContent/report.h"
#include "recognition/outside/widgets/fileDialogs.h"
#include "recognition/outside/model/histogram.h"
#include "recognition/outside/widgets/qtImgBrowser.h"
#include "recognition/outside/widgets/qtResizeImg.h"
#include "recognition/resultFiles.h"
#include "recognition/runSteps.h"
#include "recognition/windowAction.h"
#include "recognition/outside/io/fileNames.h"

float REDEvad::computeBoundingBoxOverlap(Hypothesis h1, Hypothesis h2) {
  return boundingBoxOverlap(h1, h2);
}

Hypothesis REDEvad::computeTightBBox(OpGrayImage imgSeg, int nOffX, int nOffY) {
  const RecoGUI *r = m_recoParams.params();
  const int h0 = r ? r->m_nObjHeight : RecoValues().objHeight;
  const int W = imgSeg.width(), H = imgSeg.height();
  Histogram columns(W, 0.0f, (float)(W - 1));
  Histogram rows(H, 0.0f, (float)(H - 1));
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      columns.incrementValue((float)x, imgSeg(x, y));
      rows.incrementValue((float)y, imgSeg(x, y));
    }
  Hypothesis h;
  h.nBoxX1 = (int)columns.getQuantile(0.01f, true) + nOffX;
  const int right = (int)columns.getQuantile(0.01f, false) + nOffX;
  h.nBoxWidth = right - h.nBoxX1;
  h.nBoxY1 = (int)rows.getQuantile(0.01f, true) + nOffY;
  const int bottom = (int)rows.getQuantile(0.01f, false) + nOffY;
  h.nBoxHeight = bottom - h.nBoxY1;
  h.x = h.nBoxX1 + h.nBoxWidth / 2;
  h.y = h.nBoxY1 + h.nBoxHeight / 2;
  h.dScale = (float)h.nBoxHeight / (float)h0 * 1.02f;
  return h;
}

void REDEvad::drawTightBox(const Segmentation &seg) {
  // An empty segmentation has no extent to box.
  const OpGrayImage img = seg.getSegImg();
  if (!(img.getMax() > 0)) return;
  const Hypothesis t = computeTightBBox(img, seg.x0, seg.y0);
  sourceView()->drawRect(t.nBoxX1, t.nBoxY1, t.nBoxWidth, t.nBoxHeight, QColor(250, 250, 0), true);
}

// Silhouette verification of a run's result when it is switched on: prints
// the verified hypotheses, redraws the source view with their tight boxes and
// silhouettes and lets the view repaint. False (outputs untouched) when
// verification is off or there is nothing to verify. An unknown method
// leaves the verified lists empty.
bool REDEvad::verifyAndDrawHypos(const std::vector<Hypothesis> &vHypos,
                                 const std::vector<Hypothesis> &vTight,
                                 const std::vector<OpGrayImage> &vImgSegment,
                                 const std::vector<OpGrayImage> &vImgPFig,
                                 const std::vector<OpGrayImage> &vImgPGnd,
                                 std::vector<Hypothesis> &vVerifiedHypos,
                                 std::vector<Hypothesis> &vVerifiedHyposTight,
                                 std::vector<QImage> &vResultQImgs) {
  const VeriGUI *veri = m_veriParams.params();
  if (!veri || !veri->m_bDoVerif || vHypos.empty()) return false;

  std::vector<EdgePtVec> vTemplates;
  std::vector<int> vVerifiedTemplIds;
  if (veri->m_nVerifMethod == 0)
    verifyHyposTemplate(vHypos, vTight, vImgSegment, vImgPFig, vImgPGnd,
                        vVerifiedHypos, vVerifiedHyposTight, vTemplates, vVerifiedTemplIds,
                        vResultQImgs);
  else
    reportErr() << "  Error in REDEvad::processTestImgStd(): "
                << "Unknown verification method (" << veri->m_nVerifMethod << ")!" << std::endl;

  // Without silhouettes nothing was verified: no result of this run or an
  // earlier one stays on show as if it were verified.
  if (!m_bSilhouettesLoaded) clearResults();
  run().m_bRunBoxesShown = false;

  std::ostream &out = reportOut();
  out << "=======================================" << std::endl << "Final Hypotheses:" << std::endl;
  for (size_t i = 0; i < vVerifiedHypos.size(); i++) {
    out << "  " << std::setw(2) << i + 1 << ". ";
    printHypothesisMDL(vVerifiedHypos[i]);
  }
  out << "=======================================" << std::endl;

  sourceView()->loadImage(run().m_imgGray.getQtImage(true), run().m_imgGray);
  sourceView()->display();
  const int W = run().m_imgGray.width(), H = run().m_imgGray.height();
  for (size_t i = 0; i < vVerifiedHyposTight.size(); i++) {
    const Hypothesis &h = vVerifiedHyposTight[i];
    sourceView()->drawRect(h.nBoxX1, h.nBoxY1, h.nBoxWidth, h.nBoxHeight, QColor(255, 255, 0), true);
    // A template id without a silhouette has nothing to overlay.
    if (i >= vVerifiedTemplIds.size() || vVerifiedTemplIds[i] < 0 ||
        (size_t)vVerifiedTemplIds[i] >= m_vSilhouettes.size())
      continue;
    const OpGrayImage &silh = m_vSilhouettes[(size_t)vVerifiedTemplIds[i]];
    const OpGrayImage t = silh.opRescaleToWidth(
        (int)std::floor(silh.width() * (h.dScale / veri->m_fTemplateScale) + 0.5));
    for (int y = std::max(h.nBoxY1, 0); y < std::min(H, h.nBoxY1 + t.height()); y++)
      for (int x = std::max(h.nBoxX1, 0); x < std::min(W, h.nBoxX1 + t.width()); x++) {
        const float v = t(x - h.nBoxX1, y - h.nBoxY1);
        if (v == 0) continue;
        const int c = (int)std::floor((0.5 * v + 0.5) * 255 + 0.5);
        sourceView()->drawPoint(x, y, QColor(c, c, 0), true);
      }
  }
  letEventsRun();
  return true;
}

void REDEvad::processTestImgStd(QString qsFileName, int nImgNumber,
                                std::vector<Hypothesis> &vResultHyposSingle,
                                std::vector<OpGrayImage> &vImgSegment,
                                std::vector<OpGrayImage> &vImgPFig,
                                std::vector<OpGrayImage> &vImgPGnd, std::ofstream &ofileSingle,
                                bool bDisplayResults) {
  WindowAction action(*this, WindowAction::Run, "Processing an image");
  if (action.refused()) return;
  vResultHyposSingle.clear();
  vImgSegment.clear();
  vImgPFig.clear();
  vImgPGnd.clear();
  std::vector<Hypothesis> vTight;
  processTestImgBothDir(qsFileName, nImgNumber, vResultHyposSingle, vTight, vImgSegment, vImgPFig,
                        vImgPGnd, bDisplayResults);
  ResultFiles::writeResultsToDiskScore(ofileSingle, nImgNumber + 1, vResultHyposSingle);
  // The views keep the image before one that could not be read.
  if (!run().m_bImageRead) return;
  displayRecoResults(vResultHyposSingle, vImgSegment, vImgPFig, vImgPGnd, bDisplayResults);

  std::vector<Hypothesis> vVerifiedHypos, vVerifiedHyposTight;
  std::vector<QImage> vResultQImgs;
  if (!verifyAndDrawHypos(vResultHyposSingle, vTight, vImgSegment, vImgPFig, vImgPGnd,
                          vVerifiedHypos, vVerifiedHyposTight, vResultQImgs))
    return;
  vResultHyposSingle = vVerifiedHyposTight;

  if (!vResultQImgs.empty() && bDisplayResults && m_bShowGUI) {
    // A window of its own that stays open; the program never deletes it.
    // Above the "Reco Results(Ref)" browser, not over it.
    QtImgBrowser *b = browser("CutOuts", 950, 200, 300, 350);
    b->load(vResultQImgs, false);
    // Each verified hypothesis brings its window, segmentation, distance
    // transform and best match.
    const char *kinds[] = {"image window", "segmentation", "distance transform", "best match"};
    QStringList captions;
    for (size_t i = 0; i < vResultQImgs.size(); i++)
      captions << QString("Hypo %1: %2").arg(i / 4 + 1).arg(kinds[i % 4]);
    b->setCaptions(captions);
    b->show();
  }
}

void REDEvad::processTestImgStd(QString qsFileName) {
  WindowAction action(*this, WindowAction::Run, "\"Process Test Image\"",
                      "Processing " + qsFileName + " ...");
  if (action.refused()) return;
  std::vector<OpGrayImage> vImgSegment, vImgPFig, vImgPGnd;
  std::ofstream unattached;  // the score output of a single image writes nothing
  m_bResultsUnread = m_bResultsUnseen;
  try {
    processTestImgStd(qsFileName, 0, m_vHypos, vImgSegment, vImgPFig, vImgPGnd, unattached,
                      !m_bResultsUnseen);
  } catch (...) {
    m_bResultsUnread = false;
    throw;
  }
  m_bResultsUnread = false;
  const QString name = QFileInfo(qsFileName).fileName();
  if (!run().m_bImageRead)
    action.setResult(name + ": not processed, the image could not be read.");
  else if (m_vDetectors.empty())
    action.setResult(name + ": no detector is loaded, so nothing was detected "
                            "(load one with \"Add Detector\").");
  else if (!anyDetectorLoaded())
    action.setResult(name + ": no detector is loaded, so nothing was detected "
                            "(load a detector file with \"Load Detector\" in its window).");
  else if (m_vHypos.empty())
    action.setResult(name + ": no detection.");
  else
    action.setResult(QString("%1: %2 detection%3.").arg(name).arg(m_vHypos.size())
                         .arg(m_vHypos.size() == 1 ? "" : "s"));
}

void REDEvad::processTestImgStd() {
  WindowAction action(*this, WindowAction::Run, "\"Process Test Image\"");
  if (action.refused()) return;
  m_qsImgFile = FileDialogs::getOpenFileName(this, QString(), m_qsImgFile,
                                             "Images (*.png *.xpm *.jpg *.ppm);;all files (*.*)");
  if (!m_qsImgFile.isEmpty()) processTestImgStd(m_qsImgFile);
}
