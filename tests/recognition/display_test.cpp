// The window's result display: combined segmentation, cut-out, browsers in
// window mode and none headless, interest-point shapes, scale footprints and
// snapshots.
#include "recognition/outside/widgets/qtImgBrowser.h"
#include "recognition/outside/widgets/qtResizeImg.h"
#include "recognition/outside/model/histogram.h"
#include "recognition/redevad.h"
#include "recognition/resultDisplay.h"

#include "ImageContent/report.h"
#include "tests/support/scratch.h"

#include <QApplication>
#include <QScreen>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The image browsers open now with the given name.
std::vector<QtImgBrowser *> browsers(const char *name) {
  std::vector<QtImgBrowser *> found;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (QtImgBrowser *b = qobject_cast<QtImgBrowser *>(w))
      if (b->objectName() == name) found.push_back(b);
  return found;
}

// Frees every open browser, as the user closing them would.
void closeBrowsers() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (qobject_cast<QtImgBrowser *>(w)) delete w;
}

// The browser lies on the screen with the size it was asked for, as far as
// the screen allows.
void expectOnScreen(QWidget *b, int w, int h) {
  const QRect avail = b->screen()->availableGeometry();
  EXPECT_EQ(b->width(), std::min(w, avail.width()));
  EXPECT_LE(b->height(), h);
  EXPECT_GE(b->height(), std::min(h, avail.height() - 30));
  EXPECT_TRUE(avail.contains(b->geometry())) << b->x() << "," << b->y();
}

// Image i of a browser, as it shows it.
QImage browserImage(QtImgBrowser *b, int i) {
  b->showImage(i);
  return b->findChild<QtResizeImg *>("browser image")->shownImage();
}

TEST(CombinedSegmentation, OverlapsTakeTheMaximumNeverTheSum) {
  OpGrayImage a(4, 2, 0.0f), b(4, 2, 0.0f);
  struct Px {
    int x, y;
    float a, b, combined;
  } cases[] = {{0, 0, 200, 150, 200}, {1, 0, 150, 200, 200}, {2, 0, 0, 90, 90},
               {3, 0, 255, 255, 255}, {0, 1, 0, 0, 0},       {1, 1, -5, 0, 0}};
  for (const Px &p : cases) a(p.x, p.y) = p.a, b(p.x, p.y) = p.b;
  const OpGrayImage m = combineSegmentations({a, b}, 4, 2);
  for (const Px &p : cases) EXPECT_FLOAT_EQ(m(p.x, p.y), p.combined) << p.x << "," << p.y;
  // A segmentation smaller than the image counts where it covers it.
  const OpGrayImage s = combineSegmentations({OpGrayImage(2, 1, 7.0f)}, 4, 2);
  EXPECT_FLOAT_EQ(s(1, 0), 7.0f);
  EXPECT_FLOAT_EQ(s(2, 0), 0.0f);
}

TEST(CutOut, ShowsTheObjectWhereTheMaskIsOne) {
  QImage colour(3, 1, QImage::Format_RGB32);
  colour.setPixel(0, 0, qRgb(10, 20, 30));
  colour.setPixel(1, 0, qRgb(40, 50, 60));
  colour.setPixel(2, 0, qRgb(70, 80, 90));
  OpGrayImage mask(3, 1, 0.0f);
  mask(1, 0) = 1.0f;
  const QImage c = cutOut(colour, mask);
  EXPECT_EQ(qAlpha(c.pixel(0, 0)), 0);
  EXPECT_EQ(c.pixel(1, 0), qRgba(40, 50, 60, 255));
  EXPECT_EQ(qAlpha(c.pixel(2, 0)), 0);
}

TEST(RegionShape, CrossCircleOrEllipseByThePointRule) {
  auto point = [](float scale, float l1, float l2, float angle) {
    InterestPoint p;
    p.scale = scale, p.l1 = l1, p.l2 = l2, p.angle = angle;
    return p;
  };
  struct Case {
    const char *what;
    InterestPoint p;
    float factor;
    RegionShape::Kind kind;
    float a, b, angle;
  } cases[] = {
      {"scale 1.0: cross only", point(1.0f, 4, 6, 0.3f), 3, RegionShape::Cross, 0, 0, 0},
      {"scale below 1: cross only", point(0.5f, 4, 6, 0.3f), 3, RegionShape::Cross, 0, 0, 0},
      {"equal axes: circle 3 x scale", point(2.0f, 5, 5, 0.3f), 3, RegionShape::Circle, 6, 0, 0},
      {"4/6 x 3: ellipse 12, 18", point(2.0f, 4, 6, 0.3f), 3, RegionShape::Ellipse, 12, 18, -0.3f},
  };
  for (const Case &c : cases) {
    const RegionShape s = regionShape(c.p, c.factor);
    EXPECT_EQ(s.kind, c.kind) << c.what;
    EXPECT_FLOAT_EQ(s.a, c.a) << c.what;
    EXPECT_FLOAT_EQ(s.b, c.b) << c.what;
    EXPECT_FLOAT_EQ(s.angle, c.angle) << c.what;
  }
  EXPECT_EQ(regionShape(point(2.0f, NAN, NAN, 0), 3).kind, RegionShape::Ellipse);
}

TEST(ScaleFootprints, EachImageHoldsTheCuesSoFar) {
  auto pts = [](std::initializer_list<float> scales) {
    std::vector<InterestPoint> v;
    for (float s : scales) {
      InterestPoint p;
      p.scale = s;
      v.push_back(p);
    }
    return v;
  };
  const std::vector<std::vector<InterestPoint>> cues = {pts({1.5f, 1.5f}), pts({4.0f}),
                                                       pts({8.0f, 8.0f, 8.0f})};
  const std::vector<QImage> imgs = scaleFootprints(cues, 3);
  ASSERT_EQ(imgs.size(), 3u);
  // The last image is the histogram of all six points.
  VisualHistogram all(100, 1.0f, 9.0f);
  for (const auto &c : cues)
    for (const InterestPoint &p : c) all.insertValue(p.scale);
  QImage expected;
  all.drawHistogram(expected, -1.0f);
  EXPECT_EQ(imgs[2], expected);
  EXPECT_NE(imgs[0], imgs[1]);
  EXPECT_NE(imgs[1], imgs[2]);
}

// A window holding a loaded 60x40 colour test image.
struct DisplayWindow {
  REDEvad w;
  explicit DisplayWindow(bool gui, int width = 60, int height = 40) {
    const std::string dir = scratchDir();
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(qRgb(200, 100, 50));
    img.save(QString::fromStdString(dir + "/test.png"));
    w.setShowGUI(gui);
    ReportSilence quiet;
    w.loadImage(QString::fromStdString(dir + "/test.png"));
  }
};

// Two overlapping hypotheses: segmentation 1 covers columns 0..29 with 200,
// segmentation 2 columns 20..59 with 150.
void twoHypotheses(std::vector<Hypothesis> &h, std::vector<OpGrayImage> &seg,
                   std::vector<OpGrayImage> &fig, std::vector<OpGrayImage> &gnd) {
  h.assign(2, Hypothesis());
  seg.assign(2, OpGrayImage(60, 40, 0.0f));
  fig.assign(2, OpGrayImage(60, 40, 0.7f));
  gnd.assign(2, OpGrayImage(60, 40, 0.2f));
  for (int y = 0; y < 40; y++) {
    for (int x = 0; x < 30; x++) seg[0](x, y) = 200;
    for (int x = 20; x < 60; x++) seg[1](x, y) = 150;
  }
  gnd[0](0, 0) = 0.9f;  // tells the ground images apart from the figure ones
}

TEST(DisplayRecoResults, HeadlessOpensNoBrowserButFillsTheResultViews) {
  DisplayWindow d(false);
  std::vector<Hypothesis> h;
  std::vector<OpGrayImage> seg, fig, gnd;
  twoHypotheses(h, seg, fig, gnd);
  d.w.m_bDisplaySupport = true;
  const size_t before = QApplication::topLevelWidgets().size();
  d.w.displayRecoResults(h, seg, fig, gnd, true);
  EXPECT_EQ(QApplication::topLevelWidgets().size(), before);

  // The result view: the combined segmentation, stretched 0..200 to 0..255.
  const QImage res = d.w.m_imgResult->shownImage();
  ASSERT_EQ(res.size(), QSize(60, 40));
  EXPECT_EQ(qGray(res.pixel(25, 10)), 255);  // max(200, 150), not 350
  EXPECT_EQ(qGray(res.pixel(45, 10)), qGray(combineSegmentations(seg, 60, 40).getQtImage(true).pixel(45, 10)));
  // The second view: the colour cut-out, opaque where the combination is
  // 100..255, which is everywhere here.
  const QImage cut = d.w.m_imgResult2->shownImage();
  EXPECT_EQ(cut.pixel(5, 5) & 0xffffff, qRgb(200, 100, 50) & 0xffffff);

  // Without results to display nothing changes.
  DisplayWindow e(false);
  const QImage emptyView = e.w.m_imgResult->shownImage();
  e.w.displayRecoResults(h, seg, fig, gnd, false);
  EXPECT_EQ(e.w.m_imgResult->shownImage(), emptyView);
}

TEST(DisplayRecoResults, WindowModeBrowsesSegmentationsAndSupport) {
  DisplayWindow d(true);
  std::vector<Hypothesis> h;
  std::vector<OpGrayImage> seg, fig, gnd;
  twoHypotheses(h, seg, fig, gnd);
  // A part of the image below 100 is left out of the cut-out.
  for (int y = 0; y < 40; y++)
    for (int x = 50; x < 60; x++) seg[1](x, y) = 60;
  d.w.m_bDisplaySupport = true;
  d.w.m_bDrawConf = false;  // ground probabilities
  d.w.displayRecoResults(h, seg, fig, gnd, true);
  // A second display reuses the open browsers instead of piling new ones.
  d.w.displayRecoResults(h, seg, fig, gnd, true);

  ASSERT_EQ(browsers("Reco Results").size(), 1u);
  QtImgBrowser *support = browsers("Reco Results")[0];
  EXPECT_EQ(support->count(), 2);
  // The first ground image with its marked pixel, stretched.
  const QImage g0 = browserImage(support, 0);
  EXPECT_EQ(qGray(g0.pixel(0, 0)), 255);
  EXPECT_EQ(qGray(g0.pixel(1, 0)), 0);

  ASSERT_EQ(browsers("Reco Results(Ref)").size(), 1u);
  QtImgBrowser *ref = browsers("Reco Results(Ref)")[0];
  ASSERT_EQ(ref->count(), 5);  // two segmentations, combined, weighted, cut-out
  // The view shows the cut-out's transparent part black.
  const QImage cut = browserImage(ref, 4);
  EXPECT_EQ(cut.pixel(10, 10) & 0xffffff, qRgb(200, 100, 50) & 0xffffff);
  EXPECT_EQ(cut.pixel(55, 10) & 0xffffff, 0u);
  closeBrowsers();

  // Without "Display Segmentations" only the segmentations are browsed.
  d.w.m_bDisplaySegment = false;
  d.w.m_bDisplaySupport = false;
  d.w.displayRecoResults(h, seg, fig, gnd, true);
  EXPECT_TRUE(browsers("Reco Results").empty());
  ASSERT_EQ(browsers("Reco Results(Ref)").size(), 1u);
  EXPECT_EQ(browsers("Reco Results(Ref)")[0]->count(), 2);
  closeBrowsers();

  // No hypotheses: no browser.
  d.w.displayRecoResults({}, {}, {}, {}, true);
  EXPECT_TRUE(browsers("Reco Results(Ref)").empty());
}

// What a display leaves on show: every page of both browsers and the two
// result views.
std::vector<QImage> shownResults(REDEvad &w) {
  std::vector<QImage> shown = {w.m_imgResult->shownImage(), w.m_imgResult2->shownImage()};
  for (const char *name : {"Reco Results", "Reco Results(Ref)"})
    for (QtImgBrowser *b : browsers(name))
      for (int i = 0; i < b->count(); i++) shown.push_back(browserImage(b, i));
  return shown;
}

TEST(DisplayRecoResults, WindowSizedImagesShowAsTheirTestImageSizedOnes) {
  // Three segmentation windows on the 60x40 image, one partly outside it;
  // figure values above 0 everywhere, so that a window stretches otherwise
  // than the image it lies in.
  const QRect windows[] = {QRect(5, 5, 20, 15), QRect(30, 10, 25, 25), QRect(-6, 28, 18, 20)};
  std::vector<Hypothesis> h(3);
  std::vector<OpGrayImage> seg, fig, gnd, fullSeg, fullFig, fullGnd;
  std::vector<QRect> places;
  for (int k = 0; k < 3; k++) {
    const QRect &r = windows[k];
    OpGrayImage s(r.width(), r.height(), 0.0f), f(r.width(), r.height(), 0.0f);
    for (int y = 0; y < r.height(); y++)
      for (int x = 0; x < r.width(); x++) {
        s(x, y) = (x + y + k) % 3 ? 255.0f : 0.0f;
        f(x, y) = 0.2f + 0.01f * (x + 2 * y + k);
      }
    seg.push_back(s), fig.push_back(f), gnd.push_back(OpGrayImage(f).div(2.0f));
    places.push_back(QRect(r.topLeft(), QSize(60, 40)));
    fullSeg.push_back(placedImage(s, places.back()));
    fullFig.push_back(placedImage(fig.back(), places.back()));
    fullGnd.push_back(placedImage(gnd.back(), places.back()));
  }
  struct Case {
    const char *what;
    bool segsPlaced, supportPlaced, displaySegment, displaySupport, drawConf;
  } cases[] = {
      {"segmentations", true, false, true, false, true},
      {"segmentations and figure probabilities", true, true, true, true, true},
      {"ground probabilities", true, true, true, true, false},
      {"without Display Segmentations", true, false, false, false, true},
  };
  for (const Case &c : cases) {
    auto shown = [&](bool placed) {
      DisplayWindow d(true);
      d.w.m_bDisplaySegment = c.displaySegment;
      d.w.m_bDisplaySupport = c.displaySupport;
      d.w.m_bDrawConf = c.drawConf;
      if (placed) {
        d.w.run().m_vResultPlaces = places;
        d.w.run().m_bSegsPlaced = c.segsPlaced;
        d.w.run().m_bSupportPlaced = c.supportPlaced;
      }
      d.w.displayRecoResults(h, placed && c.segsPlaced ? seg : fullSeg,
                             placed && c.supportPlaced ? fig : fullFig,
                             placed && c.supportPlaced ? gnd : fullGnd, true);
      const std::vector<QImage> images = shownResults(d.w);
      closeBrowsers();
      return images;
    };
    const std::vector<QImage> full = shown(false), placed = shown(true);
    ASSERT_EQ(placed.size(), full.size()) << c.what;
    EXPECT_GE(full.size(), 2u + 3u + (c.displaySegment ? 3u : 0u) + (c.displaySupport ? 3u : 0u))
        << c.what;
    for (size_t i = 0; i < full.size(); i++) {
      EXPECT_EQ(placed[i].size(), full[i].size()) << c.what << ", image " << i;
      EXPECT_TRUE(placed[i] == full[i]) << c.what << ", image " << i;
    }
  }
}

TEST(ShowResultImg, SnapshotBrowserIsAtLeast100Square) {
  struct Case {
    int w, h, bw, bh;
  } cases[] = {{60, 40, 100, 100}, {800, 600, 800, 600}};
  for (const Case &c : cases) {
    DisplayWindow d(true, c.w, c.h);
    d.w.showResultImg(3, 4);
    ASSERT_EQ(browsers("result").size(), 1u);
    QtImgBrowser *b = browsers("result")[0];
    expectOnScreen(b, c.bw, c.bh);
    EXPECT_EQ(b->count(), 2);
    closeBrowsers();
  }
  DisplayWindow headless(false);
  headless.w.showResultImg();
  EXPECT_TRUE(browsers("result").empty());
}

TEST(InterestPoints, DrawnInYellowIntoTheSourceView) {
  DisplayWindow d(false);
  const QImage plain = d.w.m_imgSource->shownImage();
  d.w.drawInterestPointsEllipse(3.0f);  // no points: nothing
  EXPECT_EQ(d.w.m_imgSource->shownImage(), plain);

  InterestPoint p;
  p.x = 30, p.y = 20, p.scale = 3.0f, p.l1 = p.l2 = 2.0f;
  d.w.run().m_vPoints = {p};
  d.w.m_bShowTxtDetails = true;
  ReportCapture cap;
  d.w.drawInterestPointsEllipse(3.0f);
  EXPECT_EQ(cap.text(), "  Drawing 1 points...\n");
  const QImage drawn = d.w.m_imgSource->shownImage();
  EXPECT_EQ(drawn.pixel(30, 20) & 0xffffff, 0xffff00u);
  // The circle of radius 9 passes (39, 20).
  bool onCircle = false;
  for (int x = 38; x <= 40; x++) onCircle |= (drawn.pixel(x, 20) & 0xffffff) == 0xffff00u;
  EXPECT_TRUE(onCircle);
  EXPECT_NE(drawn.pixel(35, 20) & 0xffffff, 0xffff00u);
}

TEST(BrowsingAndIndices, PatchesFootprintsAndPixelIndex) {
  DisplayWindow d(true);
  std::vector<OpGrayImage> patches = {OpGrayImage(5, 5, 1.0f), OpGrayImage(5, 5, 2.0f)};
  d.w.displayPatchesForBrowsing(patches);
  ASSERT_EQ(browsers("patches").size(), 1u);
  expectOnScreen(browsers("patches")[0], 100, 150);
  EXPECT_EQ(browsers("patches")[0]->count(), 2);
  std::vector<OpGrayImage> none;
  d.w.displayPatchesForBrowsing(none, 5, 5);
  EXPECT_EQ(browsers("patches").size(), 1u);

  d.w.m_nNumCues = 3;
  d.w.run().m_vvPoints.assign(3, std::vector<InterestPoint>(1));
  d.w.displayScaleFootprint();
  ASSERT_EQ(browsers("Scale Footprints").size(), 1u);
  EXPECT_EQ(browsers("Scale Footprints")[0]->count(), 3);
  closeBrowsers();

  InterestPoint p;
  p.x = 7, p.y = 2;
  EXPECT_EQ(d.w.transformPoint(p), 2 * 60 + 7);
  EXPECT_EQ(d.w.transformPoint(7, 2), 2 * 60 + 7);
}

} // namespace
