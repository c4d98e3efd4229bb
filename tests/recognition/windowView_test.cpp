// The window as the user sees it: views that keep their image's shape and
// show every side of a drawn box at any zoom, nothing of an earlier result
// left on show, a window that fits a laptop screen, browsers that page with
// the mouse, and detectors whose file fails to load leaving no trace.
#include "recognition/outside/widgets/fileDialogs.h"
#include "recognition/outside/widgets/qtClusterView.h"
#include "recognition/outside/widgets/qtImgBrowser.h"
#include "recognition/outside/widgets/qtResizeImg.h"
#include "recognition/redevad.h"

#include "ImageContent/report.h"
#include "fishFixture.h"
#include "tests/support/scratch.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const QRgb kRed = qRgb(255, 0, 0);

QImage filled(int w, int h, QRgb colour) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(colour);
  return img;
}

// The bounding box of the pixels of this colour in the view as painted.
QRect paintedBounds(QtResizeImg &view, QRgb colour) {
  const QImage shot = view.grab().toImage();
  QRect box;
  for (int y = 0; y < shot.height(); y++)
    for (int x = 0; x < shot.width(); x++)
      if ((shot.pixel(x, y) & 0xffffff) == (colour & 0xffffff)) box |= QRect(x, y, 1, 1);
  return box;
}

TEST(ResizeView, ImagesKeepTheirShapeInEveryBox) {
  const QSize images[] = {{400, 100}, {100, 300}, {640, 480}};
  const QSize boxes[] = {{300, 300}, {500, 120}, {120, 500}, {900, 700}};
  for (const QSize &is : images)
    for (const QSize &bs : boxes) {
      QtResizeImg view;
      view.loadImage(filled(is.width(), is.height(), kRed));
      view.resize(bs);
      const QRect shown = paintedBounds(view, kRed);
      ASSERT_FALSE(shown.isEmpty());
      const double want = double(is.width()) / is.height();
      const double got = double(shown.width()) / shown.height();
      EXPECT_NEAR(got / want, 1.0, 0.02) << is.width() << "x" << is.height() << " in "
                                         << bs.width() << "x" << bs.height();
      // It fills the box in one direction and is centred in the other.
      EXPECT_TRUE(shown.width() == bs.width() || shown.height() == bs.height());
      EXPECT_NEAR(shown.center().x(), bs.width() / 2.0, 1.0);
      EXPECT_NEAR(shown.center().y(), bs.height() / 2.0, 1.0);
    }
}

// Boxes with one-pixel sides anywhere in a 640 x 480 image: inside, tight
// (3 x 3), along the right and bottom borders and the left and top ones.
struct DrawnBox {
  int left, top, width, height;
};
const DrawnBox kBoxes[] = {
    {101, 57, 40, 30}, {301, 201, 3, 3}, {560, 400, 80, 80}, {0, 0, 25, 17}, {333, 3, 1, 60}};

TEST(ResizeView, EverySideOfABoxIsLitAtQuarterAndFullZoom) {
  const int W = 640, H = 480;
  for (double zoom : {0.25, 1.0}) {
    for (const DrawnBox &b : kBoxes) {
      QtResizeImg view;
      view.loadImage(filled(W, H, qRgb(0, 0, 0)));
      view.resize(int(W * zoom), int(H * zoom));
      view.drawRect(b.left, b.top, b.width, b.height, Qt::red, true);
      const QImage shot = view.grab().toImage();
      const QRect r = view.imageRect();
      ASSERT_EQ(r.size(), QSize(int(W * zoom), int(H * zoom)));
      // Screen column and row where image column x and row y begin.
      auto sx = [&](int x) { return r.x() + int(std::floor(x * zoom)); };
      auto sy = [&](int y) { return r.y() + int(std::floor(y * zoom)); };
      auto lit = [&](int x, int y) { return (shot.pixel(x, y) & 0xffffff) == (kRed & 0xffffff); };
      const int right = b.left + b.width - 1, bottom = b.top + b.height - 1;
      const int midX = sx(b.left + b.width / 2);
      const int midY = sy(b.top + b.height / 2);
      const std::string where = std::to_string(b.left) + "," + std::to_string(b.top) + " at " +
                                std::to_string(zoom);
      EXPECT_TRUE(lit(sx(b.left), midY)) << "left side of " << where;
      EXPECT_TRUE(lit(sx(right), midY)) << "right side of " << where;
      EXPECT_TRUE(lit(midX, sy(b.top))) << "top side of " << where;
      EXPECT_TRUE(lit(midX, sy(bottom))) << "bottom side of " << where;
      // The saved picture keeps the drawing at the image's own size.
      const QImage full = view.shownImage();
      ASSERT_EQ(full.size(), QSize(W, H));
      EXPECT_EQ(full.pixel(b.left, b.top + b.height / 2) & 0xffffff, kRed & 0xffffff);
      EXPECT_EQ(full.pixel(right, b.top + b.height / 2) & 0xffffff, kRed & 0xffffff);
    }
  }
}

// A window in window mode (not shown) with a 60 x 40 image.
struct ShownWindow {
  REDEvad w;
  std::string dir = scratchDir();
  QString image(const char *name, int width, int height) {
    const QString file = QString::fromStdString(dir + "/" + name);
    filled(width, height, qRgb(200, 100, 50)).save(file);
    return file;
  }
};

bool resultBrowserShown() {
  for (QWidget *top : QApplication::topLevelWidgets())
    if (qobject_cast<QtImgBrowser *>(top) && top->objectName().startsWith("Reco Results") &&
        top->isVisible())
      return true;
  return false;
}

// Puts two hypotheses' segmentations on show: the result views and the
// "Reco Results(Ref)" browser.
void showResults(REDEvad &w) {
  std::vector<Hypothesis> h(2);
  std::vector<OpGrayImage> seg(2, OpGrayImage(60, 40, 200.0f)), fig = seg, gnd = seg;
  w.displayRecoResults(h, seg, fig, gnd, true);
}

TEST(WindowResults, NothingOfAnEarlierResultStaysOnShow) {
  struct Case {
    const char *what;
    bool readable;       // the next image can be read (else nothing changes)
    const char *status;  // what the status line then says
  } cases[] = {{"unreadable image", false, "Error in REDEvad::loadImage()"},
               {"image without a detector", true, "no detector is loaded"}};
  for (const Case &c : cases) {
    ShownWindow s;
    ReportSilence quiet(true);
    s.w.loadImage(s.image("first.png", 60, 40));
    showResults(s.w);
    ASSERT_FALSE(s.w.m_imgResult2->isEmpty());
    ASSERT_TRUE(resultBrowserShown());

    const QString next = c.readable ? s.image("second.png", 80, 50)
                                    : QString::fromStdString(s.dir + "/missing.png");
    s.w.processTestImgStd(next);
    EXPECT_TRUE(s.w.statusText().contains(c.status)) << c.what << ": " << s.w.statusText().toStdString();
    if (!c.readable) {
      // Nothing was searched: the earlier image and its result stay together.
      EXPECT_EQ(s.w.run().m_sImgName, "first.png");
      EXPECT_FALSE(s.w.m_imgResult2->isEmpty());
      EXPECT_TRUE(resultBrowserShown());
      continue;
    }
    // The result views hold nothing but the black result view of the new
    // image's size; no browser of the earlier result is shown.
    s.w.m_imgResult->resize(160, 100);
    const QImage view = s.w.m_imgResult->grab().toImage();
    for (int y = 0; y < view.height(); y += 5)
      for (int x = 0; x < view.width(); x += 5)
        ASSERT_NE(view.pixel(x, y) & 0xffffff, 0xffffffu) << c.what;  // never the segmentation
    EXPECT_FALSE(s.w.m_imgResult->isEmpty()) << c.what;
    EXPECT_TRUE(s.w.m_imgResult2->isEmpty()) << c.what;
    EXPECT_FALSE(resultBrowserShown()) << c.what;
  }
}

TEST(WindowLayout, FitsALaptopScreen) {
  ShownWindow s;
  ReportSilence quiet(true);
  // A large photo and a detector change nothing about it.
  for (int step = 0; step < 3; step++) {
    if (step == 1) s.w.loadImage(s.image("large.png", 2000, 1333));
    if (step == 2) s.w.addDetector();
    const QSize hint = s.w.sizeHint(), least = s.w.minimumSizeHint();
    EXPECT_LE(hint.width(), 1366) << step;
    EXPECT_LE(hint.height(), 768 - 30) << step;
    EXPECT_LE(least.width(), 1366 - 340) << step;
    EXPECT_LE(least.height(), 768 - 30) << step;
  }
  // It opens on the screen it finds.
  const QRect avail = s.w.screen()->availableGeometry();
  EXPECT_TRUE(avail.contains(s.w.initialGeometry()));
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top != &s.w) top->deleteLater();
}

TEST(WindowLayout, TheTwoResultViewsKeepEqualWidths) {
  ShownWindow s;
  ReportSilence quiet(true);
  s.w.resize(1000, 700);
  s.w.show();
  s.w.loadImage(s.image("wide.png", 1600, 480));
  QApplication::processEvents();
  const int before = s.w.m_imgResult->width();
  EXPECT_NEAR(s.w.m_imgResult2->width(), before, 1);
  showResults(s.w);
  s.w.m_imgResult2->loadImage(QImage());
  QApplication::processEvents();
  EXPECT_EQ(s.w.m_imgResult->width(), before);
  EXPECT_NEAR(s.w.m_imgResult2->width(), before, 1);
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top != &s.w) top->deleteLater();
}

TEST(ImageBrowser, PagesWithItsButtonsAndCaptionsEachImage) {
  QtImgBrowser::verbosity = 0;
  QtImgBrowser browser(nullptr, "Reco Results(Ref)", "");
  browser.setGeometry(0, 30, 300, 350);
  browser.load(std::vector<QImage>(5, filled(40, 30, kRed)), false);
  browser.setCaptions({"Segmentation, hypo 1", "Segmentation, hypo 2"});
  browser.show();
  QApplication::processEvents();
  QPushButton *next = browser.findChild<QPushButton *>("next");
  QPushButton *previous = browser.findChild<QPushButton *>("previous");
  ASSERT_TRUE(next && previous);
  for (QPushButton *b : {next, previous}) {
    EXPECT_GE(b->width(), 24);
    EXPECT_GE(b->height(), 16);
  }
  EXPECT_EQ(browser.infoText(), "1 / 5: Segmentation, hypo 1");
  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_EQ(browser.current(), 1);
  EXPECT_EQ(browser.infoText(), "2 / 5: Segmentation, hypo 2");
  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_EQ(browser.infoText(), "3 / 5");
  QTest::mouseClick(previous, Qt::LeftButton);
  QTest::mouseClick(previous, Qt::LeftButton);
  QTest::mouseClick(previous, Qt::LeftButton);
  EXPECT_EQ(browser.current(), 4);
}

// The fish detector learnt once for the tests below, and part.png: the part
// of its scene around the smaller fish, as much a scene with a fish for the
// window as the whole scene at a fifth of the recognition's work.
const std::string &fishDir() {
  static const std::string dir = [] {
    const std::string d = scratchDir("windowViewFish");
    const std::string error = makeFishFixture(d, "two");
    EXPECT_EQ(error, "");
    EXPECT_TRUE(QImage(QString::fromStdString(d + "/scene.png"))
                    .copy(40, 30, 250, 200)
                    .save(QString::fromStdString(d + "/part.png")));
    return d;
  }();
  return dir;
}

TEST(WindowDetectors, AFailedLoadLeavesTableAndSettingsAsTheyWere) {
  ShownWindow s;
  ReportSilence quiet(true);
  s.w.addDetector(QString::fromStdString(fishDir() + "/fish.det"), false);
  ASSERT_EQ(s.w.m_tblDetectors->rowCount(), 1);
  QLineEdit *savings = s.w.findChild<QLineEdit *>("edpfig");
  const QString before = savings->text();
  const float minPFig = s.w.m_fMinPFig;
  const QString bad = s.image("not-a-detector.det", 4, 4);

  // From the command line or a caller: a file that fails.
  s.w.addDetector(bad, false);
  EXPECT_EQ(s.w.m_tblDetectors->rowCount(), 1);
  EXPECT_EQ(s.w.m_vDetectors.size(), 1u);

  // "Add Detector", then "Load Detector" in its window with a bad file.
  s.w.findChild<QPushButton *>("addDet")->click();
  ASSERT_EQ(s.w.m_tblDetectors->rowCount(), 2);
  {
    DialogScript script;
    script.answer(bad);
    emit s.w.m_vDetectorWidgets.back()->sigLoadDetectorClicked();
  }
  QApplication::processEvents();
  EXPECT_EQ(s.w.m_tblDetectors->rowCount(), 1);
  EXPECT_EQ(s.w.m_nNumDetectors, 1u);
  EXPECT_EQ(s.w.m_vDetectorWidgets.size(), 1u);
  EXPECT_EQ(savings->text(), before);
  EXPECT_EQ(s.w.m_fMinPFig, minPFig);
  EXPECT_TRUE(s.w.statusText().contains("Error in Detector::loadDetector()"))
      << s.w.statusText().toStdString();

  // A good file through the same button still loads.
  {
    DialogScript script;
    script.answer(QString::fromStdString(fishDir() + "/fish.det"));
    s.w.findChild<QPushButton *>("addDet")->click();
    emit s.w.m_vDetectorWidgets.back()->sigLoadDetectorClicked();
  }
  EXPECT_EQ(s.w.m_tblDetectors->rowCount(), 2);
  EXPECT_EQ(s.w.m_tblDetectors->item(1, 0)->text(), s.w.m_tblDetectors->item(0, 0)->text());
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top != &s.w) top->deleteLater();
  QApplication::processEvents();
}

int countColour(const QImage &img, const QColor &col) {
  int n = 0;
  for (int y = 0; y < img.height(); y++)
    for (int x = 0; x < img.width(); x++) n += QColor(img.pixel(x, y)) == col;
  return n;
}

TEST(WindowResults, AVerificationThatCannotRunLeavesTheViewsEmptyAndSaysWhy) {
  ShownWindow s;
  ReportSilence quiet(true);
  s.w.addDetector(QString::fromStdString(fishDir() + "/fish.det"), false);
  for (QCheckBox *box : s.w.findChildren<QCheckBox *>())
    if (box->text() == "Do Verification") box->setChecked(true);
  ASSERT_FALSE(s.w.m_bSilhouettesLoaded);
  s.w.processTestImgStd(QString::fromStdString(fishDir() + "/part.png"));
  EXPECT_TRUE(s.w.m_vHypos.empty());
  EXPECT_TRUE(s.w.m_imgResult->isEmpty());
  EXPECT_TRUE(s.w.m_imgResult2->isEmpty());
  EXPECT_FALSE(resultBrowserShown());
  // The source view: the plain image, no box of the unverified run.
  const QColor detColour = s.w.m_vDetectors[0].params()->m_qcColor;
  const QImage src = s.w.m_imgSource->shownImage();
  int boxPixels = 0;
  for (int y = 0; y < src.height(); y++)
    for (int x = 0; x < src.width(); x++) boxPixels += QColor(src.pixel(x, y)) == detColour;
  EXPECT_EQ(boxPixels, 0);
  EXPECT_TRUE(s.w.statusText().contains("Need to load verification silhouettes first!"))
      << s.w.statusText().toStdString();
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top != &s.w) top->deleteLater();
  QApplication::processEvents();
}

TEST(WindowLayout, GroupsAndTheResultListKeepTheirRoom) {
  ShownWindow s;
  ReportSilence quiet(true);
  // Low enough that the control columns are squeezed to their least height.
  s.w.resize(1000, 400);
  s.w.show();
  QApplication::processEvents();
  s.w.findChild<QPushButton *>("addDet")->click();
  s.w.addDetector(QString::fromStdString(fishDir() + "/fish.det"), false);
  QApplication::processEvents();
  // "Cues:" stays below the grown detector group.
  const QGroupBox *detectors = s.w.findChild<QGroupBox *>("detectors");
  const QGroupBox *cues = s.w.findChild<QGroupBox *>("cues");
  EXPECT_FALSE(detectors->geometry().intersects(cues->geometry()));
  // The result list shows whole thumbnails with their captions.
  s.w.m_chkDisplayMultiCue->setChecked(true);
  s.w.processTestImgStd(QString::fromStdString(fishDir() + "/part.png"));
  QApplication::processEvents();
  ASSERT_GT(s.w.m_viewResults->numThumbnails(), 0);
  EXPECT_TRUE(s.w.m_viewResults->isVisible());
  const QWidget *row = s.w.m_viewResults->widget();
  EXPECT_GE(s.w.m_viewResults->viewport()->height(), std::min(row->sizeHint().height(), 150));
  // Numbered as the terminal lists the final hypotheses, from 1.
  QStringList captions;
  for (const QLabel *label : row->findChildren<QLabel *>()) captions << label->text();
  EXPECT_TRUE(captions.contains("Hypo 1")) << captions.join(", ").toStdString();
  EXPECT_FALSE(captions.contains("Hypo 0")) << captions.join(", ").toStdString();
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top != &s.w) top->deleteLater();
  QApplication::processEvents();
}

TEST(WindowResults, AShownRunKeepsItsHypothesesImagesAtTheirWindowsSize) {
  struct Case {
    const char *what;
    bool displayed, writeSegs, verification;
    bool full;  // kept at the test image's size (files and verification read them)
  } cases[] = {
      {"shown, only displayed", true, false, false, false},
      {"shown, segmentations written", true, true, false, true},
      {"shown, verified", true, false, true, true},
      {"a series image, not shown", false, false, false, true},
  };
  for (const Case &c : cases) {
    ShownWindow s;
    ReportSilence quiet(true);
    s.w.addDetector(QString::fromStdString(fishDir() + "/fish.det"), false);
    s.w.m_bDisplaySupport = true;
    s.w.m_bWriteSegs = c.writeSegs;
    if (c.verification) {
      ASSERT_NE(s.w.m_veriParams.params(), nullptr);
      s.w.m_veriParams.params()->m_bDoVerif = true;
    }
    std::vector<Hypothesis> hypos, tight;
    std::vector<OpGrayImage> seg, fig, gnd;
    s.w.processTestImg(QString::fromStdString(fishDir() + "/part.png"), 0, hypos, tight, seg, fig,
                       gnd, c.displayed);
    ASSERT_FALSE(hypos.empty()) << c.what;
    ASSERT_EQ(seg.size(), hypos.size()) << c.what;
    const QSize image(s.w.run().m_imgGray.width(), s.w.run().m_imgGray.height());
    const std::vector<QRect> &places = s.w.run().m_vResultPlaces;
    ASSERT_EQ(places.size(), hypos.size()) << c.what;
    EXPECT_EQ(s.w.run().m_bSegsPlaced, !c.full) << c.what;
    EXPECT_EQ(s.w.run().m_bSupportPlaced, !c.full) << c.what;
    for (size_t i = 0; i < seg.size(); i++)
      for (const OpGrayImage *img : {&seg[i], &fig[i], &gnd[i]}) {
        const QSize kept(img->width(), img->height());
        if (c.full) {
          EXPECT_EQ(kept, image) << c.what;
        } else {
          // The window's size, smaller than the image, and placed it is
          // the image of the test image's size.
          EXPECT_LT((long)kept.width() * kept.height(), (long)image.width() * image.height())
              << c.what;
          EXPECT_EQ(places[i].size(), image) << c.what;
        }
      }
    for (QWidget *top : QApplication::topLevelWidgets())
      if (top != &s.w) top->deleteLater();
    QApplication::processEvents();
  }
}

TEST(WindowDetectors, DrawTightBoxesRedrawsAtOnce) {
  ShownWindow s;
  ReportSilence quiet(true);
  s.w.addDetector(QString::fromStdString(fishDir() + "/fish.det"), false);
  s.w.processTestImgStd(QString::fromStdString(fishDir() + "/part.png"));
  ASSERT_FALSE(s.w.m_vHypos.empty());
  const QColor tight(250, 250, 0);
  EXPECT_EQ(countColour(s.w.m_imgSource->shownImage(), tight), 0);
  s.w.m_chkDrawTightBB->setChecked(true);
  EXPECT_GT(countColour(s.w.m_imgSource->shownImage(), tight), 100);
  s.w.m_chkDrawTightBB->setChecked(false);
  EXPECT_EQ(countColour(s.w.m_imgSource->shownImage(), tight), 0);
  EXPECT_GT(countColour(s.w.m_imgSource->shownImage(),
                        s.w.m_vDetectors[0].params()->m_qcColor),
            100);
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top != &s.w) top->deleteLater();
  QApplication::processEvents();
}

} // namespace
