// The window's result display: recognition results in the views and image
// browsers, hypotheses and interest points drawn into the source view, and
// the drawing requests of the detectors. Browsers are top-level windows that
// stay open until the user closes them; headless runs open none.
#include "recognition/windowAction.h"
#include "recognition/redevad.h"
#include "recognition/resultDisplay.h"
#include "recognition/outside/widgets/qtImgBrowser.h"
#include "recognition/outside/widgets/qtResizeImg.h"

#include "ImageContent/report.h"

#include <QApplication>
#include <algorithm>
#include <memory>

namespace {

QStringList numbered(const QString &what, size_t n) {
  QStringList captions;
  for (size_t i = 0; i < n; i++) captions << QString("%1 %2").arg(what).arg(i + 1);
  return captions;
}

const QColor kPointColour(255, 255, 0);

} // namespace

namespace {

// The image of hypothesis i as the display shows it: placed into the test
// image when the run kept it at the size of its window.
OpGrayImage shownImage(const std::vector<OpGrayImage> &images, size_t i, bool placed,
                       const std::vector<QRect> &places) {
  if (placed && i < places.size()) return placedImage(images[i], places[i]);
  return images[i];
}

// Browser pages of the images of the hypotheses, each made as it is shown
// (the images are shared, not copied); with its grey image when asked.
std::vector<QtImgBrowser::Page> hypothesisPages(const std::vector<OpGrayImage> &images, size_t n,
                                                bool placed, const std::vector<QRect> &places,
                                                bool withGrey) {
  auto kept = std::make_shared<const std::vector<OpGrayImage>>(images.begin(), images.begin() + n);
  auto where = std::make_shared<const std::vector<QRect>>(places);
  std::vector<QtImgBrowser::Page> pages(n);
  for (size_t i = 0; i < n; i++) {
    auto grey = [kept, where, i, placed] { return shownImage(*kept, i, placed, *where); };
    pages[i].image = [grey] { return grey().getQtImage(true); };
    if (withGrey) pages[i].grey = grey;
  }
  return pages;
}

// A page showing an image made already.
QtImgBrowser::Page madePage(const QImage &image) {
  QtImgBrowser::Page page;
  page.image = [image] { return image; };
  return page;
}

} // namespace

void REDEvad::displayRecoResults(const std::vector<Hypothesis> &vResultHypos,
                                 const std::vector<OpGrayImage> &vResultImgSeg,
                                 const std::vector<OpGrayImage> &vResultImgPFig,
                                 const std::vector<OpGrayImage> &vResultImgPGnd,
                                 bool bDisplayResults) {
  // Every hypothesis' segmentation, and with "Display Support" its figure
  // or ground probability. Their browsers make each image as they show it:
  // a run with many hypotheses on a large image keeps one shown image, not
  // one per hypothesis.
  const std::vector<QRect> &places = run().m_vResultPlaces;
  const std::vector<OpGrayImage> &supportSrc = m_bDrawConf ? vResultImgPFig : vResultImgPGnd;
  size_t nSegs = 0, nSupport = 0;
  if (bDisplayResults) {
    nSegs = std::min(vResultHypos.size(), vResultImgSeg.size());
    if (m_bDisplaySupport) nSupport = std::min(nSegs, supportSrc.size());
  }
  letEventsRun();
  if (!bDisplayResults) return;

  if (m_bShowGUI && m_bDisplaySupport && nSupport > 0) {
    QtImgBrowser *b = browser("Reco Results", 950, 200, 300, 350);
    b->load(hypothesisPages(supportSrc, nSupport, run().m_bSupportPlaced, places, true), true);
    b->setCaptions(numbered(m_bDrawConf ? "Figure probability, hypo" : "Ground probability, hypo",
                            nSupport));
    b->show();
  }

  std::vector<QImage> made;  // combined, weighted and cut-out
  if (m_bDisplaySegment && nSegs > 0) {
    std::vector<QPoint> origins;
    if (run().m_bSegsPlaced)
      for (const QRect &place : places) origins.push_back(place.topLeft());
    OpGrayImage m = combineSegmentations(vResultImgSeg, run().m_imgGray.width(),
                                         run().m_imgGray.height(), origins);
    made.push_back(m.getQtImage(true));
    const OpGrayImage weighted = OpGrayImage(run().m_imgGray.mul(m, 0, 0)).div(255.0f);
    made.push_back(weighted.getQtImage(true));
    // A voting space shown by this run keeps the result view.
    if (!m_bDisplayVS) {
      resultView()->loadImage(made[0]);
      resultView()->display();
    }

    // The object: combined segmentation 100..255.
    m.opThresholdOutside(100.0f, 255.0f, 1.0f, 0.0f);
    const QImage cut = cutOut(run().m_qimgTest, m);
    made.push_back(cut);
    m_imgResult2->loadImage(cut);
    m_imgResult2->display();
    letEventsRun();
  }

  if (m_bShowGUI && nSegs > 0) {
    std::vector<QtImgBrowser::Page> pages =
        hypothesisPages(vResultImgSeg, nSegs, run().m_bSegsPlaced, places, false);
    for (const QImage &image : made) pages.push_back(madePage(image));
    QStringList captions = numbered("Segmentation, hypo", pages.size());
    if (m_bDisplaySegment) {
      const int n = captions.size();
      captions[n - 3] = "All segmentations (maximum)";
      captions[n - 2] = "Image weighted by segmentation";
      captions[n - 1] = "Cut-out";
    }
    QtImgBrowser *b = browser("Reco Results(Ref)", 950, 600, 300, 350);
    b->load(std::move(pages), false);
    b->setCaptions(captions);
    b->show();
  }
}

void REDEvad::drawHypothesis(const Hypothesis &hypo, const QColor &col, bool bPermanent) {
  sourceView()->drawRect(hypo.nBoxX1, hypo.nBoxY1, hypo.nBoxWidth, hypo.nBoxHeight, col,
                        bPermanent);
  letEventsRun();
}

void REDEvad::refreshSrcImg() {
  sourceView()->loadImage(run().m_qimgSource, run().m_imgGray);
  sourceView()->display();
  letEventsRun();
}

void REDEvad::displayResultImg(const QImage &qimg) {
  run().m_imgResultGray = OpGrayImage(qimg);
  run().m_qimgResult = qimg;
  resultView()->loadImage(qimg);
  resultView()->display();
  letEventsRun();
}

void REDEvad::displayResultImg(const QImage &qimg, OpGrayImage img) {
  run().m_imgResultGray = img;
  run().m_qimgResult = qimg;
  resultView()->loadImage(qimg, img);
  resultView()->display();
  letEventsRun();
}

void REDEvad::showResultImg() {
  if (!m_bShowGUI) return;
  const std::vector<QImage> images = {sourceView()->shownImage(), resultView()->shownImage()};
  const std::vector<OpGrayImage> grays = {run().m_imgGray, run().m_imgResultGray};
  // A snapshot of its own each time, as it was when clicked.
  QtImgBrowser *b = new QtImgBrowser(nullptr, "result", "");
  placeWindow(b, 400, 200, std::max(100, run().m_imgGray.width()), std::max(100, run().m_imgGray.height()));
  b->load(images, grays, true);
  b->setCaptions({"Source view", "Result view"});
  b->show();
}

void REDEvad::showResultImg(int, int) {
  // The run in progress is still making what the browser would show.
  WindowAction action(*this, WindowAction::Task, "Showing the result");
  if (action.refused()) return;
  showResultImg();
}

void REDEvad::drawInterestPointsEllipse(float dScaleFactor) {
  if (run().m_vPoints.empty()) return;
  if (m_bShowTxtDetails) reportOut() << "  Drawing " << run().m_vPoints.size() << " points..." << std::endl;
  sourceView()->display();
  for (const InterestPoint &p : run().m_vPoints) {
    sourceView()->drawCross(p.x, p.y, kPointColour, true);
    const RegionShape s = regionShape(p, dScaleFactor);
    if (s.kind == RegionShape::Ellipse)
      sourceView()->drawEllipse(p.x, p.y, s.a, s.b, s.angle, kPointColour, true);
    else if (s.kind == RegionShape::Circle)
      sourceView()->drawCircle(p.x, p.y, s.a, kPointColour, true);
  }
  letEventsRun();
}

void REDEvad::drawInterestPoints() {
  if (run().m_vPoints.empty()) return;
  sourceView()->display();
  for (const InterestPoint &p : run().m_vPoints) {
    sourceView()->drawCross(p.x, p.y, kPointColour, true);
    if (p.scale > 1.0f) sourceView()->drawCircle(p.x, p.y, 3.0f * p.scale, kPointColour, true);
  }
  letEventsRun();
}

void REDEvad::displayScaleFootprint() {
  WindowAction action(*this, WindowAction::Task, "\"Display Scale Footprint\"");
  if (action.refused()) return;
  const std::vector<QImage> images = scaleFootprints(run().m_vvPoints, m_nNumCues);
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

int REDEvad::transformPoint(InterestPoint &ipt) { return ipt.y * run().m_qimgResult.width() + ipt.x; }

int REDEvad::transformPoint(int w, int h) { return w + h * run().m_qimgResult.width(); }

void REDEvad::listenToSocket() {}
