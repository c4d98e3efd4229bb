// The window's result display: recognition results in the views and image
// browsers, hypotheses and interest points drawn into the source view, and
// the drawing requests of the detectors. Browsers are top-level windows that
// stay open until the user closes them; headless runs open none.
#include "recognition/redevad.h"
#include "recognition/resultDisplay.h"
#include "recognition/outside/widgets/qtImgBrowser.h"
#include "recognition/outside/widgets/qtResizeImg.h"

#include "ImageContent/report.h"

#include <QApplication>
#include <algorithm>

namespace {

QStringList numbered(const QString &what, size_t n) {
  QStringList captions;
  for (size_t i = 0; i < n; i++) captions << QString("%1 %2").arg(what).arg(i + 1);
  return captions;
}

const QColor kPointColour(255, 255, 0);

} // namespace

void REDEvad::displayRecoResults(const std::vector<Hypothesis> &vResultHypos,
                                 const std::vector<OpGrayImage> &vResultImgSeg,
                                 const std::vector<OpGrayImage> &vResultImgPFig,
                                 const std::vector<OpGrayImage> &vResultImgPGnd,
                                 bool bDisplayResults) {
  std::vector<QImage> segs, supportQ;
  std::vector<OpGrayImage> support;
  if (bDisplayResults) {
    for (size_t i = 0; i < vResultHypos.size() && i < vResultImgSeg.size(); i++) {
      segs.push_back(vResultImgSeg[i].getQtImage(true));
      if (!m_bDisplaySupport) continue;
      const std::vector<OpGrayImage> &src = m_bDrawConf ? vResultImgPFig : vResultImgPGnd;
      if (i >= src.size()) continue;
      support.push_back(src[i]);
      supportQ.push_back(src[i].getQtImage(true));
    }
  }
  QApplication::processEvents();
  if (!bDisplayResults) return;

  if (m_bShowGUI && m_bDisplaySupport && !support.empty()) {
    QtImgBrowser *b = browser("Reco Results", 950, 200, 300, 350);
    b->load(supportQ, support, true);
    b->setCaptions(numbered(m_bDrawConf ? "Figure probability, hypo" : "Ground probability, hypo",
                            support.size()));
    b->show();
  }

  if (m_bDisplaySegment && !segs.empty()) {
    OpGrayImage m = combineSegmentations(vResultImgSeg, m_imgGray.width(), m_imgGray.height());
    segs.push_back(m.getQtImage(true));
    const OpGrayImage weighted = OpGrayImage(m_imgGray.mul(m, 0, 0)).div(255.0f);
    segs.push_back(weighted.getQtImage(true));
    // A voting space shown by this run keeps the result view.
    if (!m_bDisplayVS) {
      m_imgResult->loadImage(m.getQtImage(true));
      m_imgResult->display();
    }

    // The object: combined segmentation 100..255.
    m.opThresholdOutside(100.0f, 255.0f, 1.0f, 0.0f);
    const QImage cut = cutOut(m_qimgTest, m);
    segs.push_back(cut);
    m_imgResult2->loadImage(cut);
    m_imgResult2->display();
    QApplication::processEvents();
  }

  if (m_bShowGUI && !segs.empty()) {
    QStringList captions = numbered("Segmentation, hypo", segs.size());
    if (m_bDisplaySegment) {
      const int n = captions.size();
      captions[n - 3] = "All segmentations (maximum)";
      captions[n - 2] = "Image weighted by segmentation";
      captions[n - 1] = "Cut-out";
    }
    QtImgBrowser *b = browser("Reco Results(Ref)", 950, 600, 300, 350);
    b->load(segs, false);
    b->setCaptions(captions);
    b->show();
  }
}

void REDEvad::drawHypothesis(const Hypothesis &hypo, const QColor &col, bool bPermanent) {
  m_imgSource->drawRect(hypo.nBoxX1, hypo.nBoxY1, hypo.nBoxWidth, hypo.nBoxHeight, col,
                        bPermanent);
  QApplication::processEvents();
}

void REDEvad::refreshSrcImg() {
  m_imgSource->loadImage(m_qimgSource, m_imgGray);
  m_imgSource->display();
  QApplication::processEvents();
}

void REDEvad::displayResultImg(const QImage &qimg) {
  m_imgResultGray = OpGrayImage(qimg);
  m_qimgResult = qimg;
  m_imgResult->loadImage(qimg);
  m_imgResult->display();
  QApplication::processEvents();
}

void REDEvad::displayResultImg(const QImage &qimg, OpGrayImage img) {
  m_imgResultGray = img;
  m_qimgResult = qimg;
  m_imgResult->loadImage(qimg, img);
  m_imgResult->display();
  QApplication::processEvents();
}

void REDEvad::showResultImg() {
  if (!m_bShowGUI) return;
  const std::vector<QImage> images = {m_imgSource->shownImage(), m_imgResult->shownImage()};
  const std::vector<OpGrayImage> grays = {m_imgGray, m_imgResultGray};
  // A snapshot of its own each time, as it was when clicked.
  QtImgBrowser *b = new QtImgBrowser(nullptr, "result", "");
  placeWindow(b, 400, 200, std::max(100, m_imgGray.width()), std::max(100, m_imgGray.height()));
  b->load(images, grays, true);
  b->setCaptions({"Source view", "Result view"});
  b->show();
}

void REDEvad::showResultImg(int, int) { showResultImg(); }

void REDEvad::drawInterestPointsEllipse(float dScaleFactor) {
  if (m_vPoints.empty()) return;
  if (m_bShowTxtDetails) reportOut() << "  Drawing " << m_vPoints.size() << " points..." << std::endl;
  m_imgSource->display();
  for (const InterestPoint &p : m_vPoints) {
    m_imgSource->drawCross(p.x, p.y, kPointColour, true);
    const RegionShape s = regionShape(p, dScaleFactor);
    if (s.kind == RegionShape::Ellipse)
      m_imgSource->drawEllipse(p.x, p.y, s.a, s.b, s.angle, kPointColour, true);
    else if (s.kind == RegionShape::Circle)
      m_imgSource->drawCircle(p.x, p.y, s.a, kPointColour, true);
  }
  QApplication::processEvents();
}

void REDEvad::drawInterestPoints() {
  if (m_vPoints.empty()) return;
  m_imgSource->display();
  for (const InterestPoint &p : m_vPoints) {
    m_imgSource->drawCross(p.x, p.y, kPointColour, true);
    if (p.scale > 1.0f) m_imgSource->drawCircle(p.x, p.y, 3.0f * p.scale, kPointColour, true);
  }
  QApplication::processEvents();
}

void REDEvad::displayScaleFootprint() {
  const std::vector<QImage> images = scaleFootprints(m_vvPoints, m_nNumCues);
  if (!m_bShowGUI) return;
  QtImgBrowser *b = browser("Scale Footprints", 950, 200, 300, 350);
  b->load(images, false);
  QStringList captions;
  for (size_t k = 0; k < images.size(); k++)
    captions << (k == 0 ? QString("Scales of cue 1") : QString("Scales of cues 1-%1").arg(k + 1));
  b->setCaptions(captions);
  b->show();
}

void REDEvad::displayPatchesForBrowsing(std::vector<OpGrayImage> &vPatches, int pos_x, int pos_y) {
  if (vPatches.empty() || !m_bShowGUI) return;
  std::vector<QImage> images;
  for (const OpGrayImage &p : vPatches) images.push_back(p.getQtImage(true));
  QtImgBrowser *b = browser("patches", pos_x, pos_y, 100, 150);
  b->load(images, false);
  b->setCaptions(numbered("Patch", images.size()));
  b->show();
}

int REDEvad::transformPoint(InterestPoint &ipt) { return ipt.y * m_qimgResult.width() + ipt.x; }

int REDEvad::transformPoint(int w, int h) { return w + h * m_qimgResult.width(); }

void REDEvad::listenToSocket() {}
