/*
 * These tests check the recognition widgets drawn and clicked on screen. QtResizeImg must place
 * shapes at image positions, keep or drop overlays across display() and loadImage(), and map mouse
 * positions back to image pixels. QtCoordLabel must format a position, colour and value, and
 * QtImgBrowser must wrap its paging and scale images keeping their aspect ratio. QtClusterView
 * must group images under thumbnails by their group numbers. Most QtResizeImg checks use
 * ScaledView, where image pixel (x, y) is read at widget pixel (3x + 1, 3y + 1), the middle of its
 * 3 x 3 block.
 */
#include "recognition/outside/widgets/qtClusterView.h"
#include "recognition/outside/widgets/qtCoordLabel.h"
#include "recognition/outside/widgets/qtImgBrowser.h"
#include "recognition/outside/widgets/qtResizeImg.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A 40 x 30 dark grey image shown in a 120 x 90 view: every image pixel is
// a 3 x 3 block of the grabbed widget.
struct ScaledView {
  // The image is loaded, then the view sized to three times it, then shown, so every grab sees the
  // 3:1 scale.
  ScaledView() {
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(qRgb(20, 20, 20));
    view.loadImage(img);
    view.resize(120, 90);
    view.display();
  }
  // The grabbed colour at the centre of image pixel (x, y).
  QRgb shownAt(int x, int y) { return view.grab().toImage().pixel(3 * x + 1, 3 * y + 1); }
  // Each test draws on this view and reads it back through shownAt.
  QtResizeImg view;
};

// This is the same grey ScaledView fills with, so a match means nothing was drawn at that pixel.
const QRgb background = qRgb(20, 20, 20);

// Every shape here is drawn temporary (last argument false), so all of them still show before any
// second display().
TEST(QtResizeImg, DrawsLandAtTheirImagePositions) {
  ScaledView v;
  v.view.drawPoint(5, 7, Qt::red, false);
  // The rectangle is 6 x 4 from (10, 12), so its far corner is (15, 15): 10 + 6 - 1 and 12 + 4 -
  // 1.
  v.view.drawRect(10, 12, 6, 4, Qt::green, false); // corners (10, 12) .. (15, 15)
  v.view.drawLine(30, 2, 30, 9, Qt::blue, false);
  v.view.drawCross(20, 20, Qt::yellow, false);
  v.view.drawCircle(33, 22, 3.0f, Qt::cyan, false);
  EXPECT_EQ(v.shownAt(5, 7), QColor(Qt::red).rgb());
  EXPECT_EQ(v.shownAt(5, 8), background);
  EXPECT_EQ(v.shownAt(10, 12), QColor(Qt::green).rgb());
  EXPECT_EQ(v.shownAt(15, 15), QColor(Qt::green).rgb());
  // (12, 13) lies inside the rectangle, which is drawn as an outline only.
  EXPECT_EQ(v.shownAt(12, 13), background);
  EXPECT_EQ(v.shownAt(30, 2), QColor(Qt::blue).rgb());
  EXPECT_EQ(v.shownAt(30, 9), QColor(Qt::blue).rgb());
  EXPECT_EQ(v.shownAt(31, 5), background);
  // The cross reaches two pixels out along each axis, (18, 20) and (20, 22), but leaves its
  // diagonal (19, 19) untouched.
  EXPECT_EQ(v.shownAt(18, 20), QColor(Qt::yellow).rgb());
  EXPECT_EQ(v.shownAt(20, 22), QColor(Qt::yellow).rgb());
  EXPECT_EQ(v.shownAt(19, 19), background);
  // (36, 22) is the centre 33 plus the radius 3; the centre itself stays grey because only the
  // outline is drawn.
  EXPECT_EQ(v.shownAt(36, 22), QColor(Qt::cyan).rgb());
  EXPECT_EQ(v.shownAt(33, 22), background);
}

// A true last argument makes a draw permanent. display() clears the temporary ones, and only
// loading an image clears the permanent ones.
TEST(QtResizeImg, TemporaryDrawsLastUntilDisplayPermanentOnesUntilLoad) {
  ScaledView v;
  v.view.drawPoint(3, 3, Qt::red, false);
  v.view.drawPoint(6, 6, Qt::green, true);
  v.view.display();
  EXPECT_EQ(v.shownAt(3, 3), background);
  EXPECT_EQ(v.shownAt(6, 6), QColor(Qt::green).rgb());
  // shownImage() holds the permanent overlay as well, at image resolution.
  EXPECT_EQ(v.view.shownImage().pixel(6, 6), QColor(Qt::green).rgb());
  QImage other(40, 30, QImage::Format_RGB32);
  other.fill(qRgb(20, 20, 20));
  v.view.loadImage(other);
  v.view.display();
  EXPECT_EQ(v.shownAt(6, 6), background);
}

// With half-axes 8 and 2 at angle 0, the long axis runs horizontally: (28, 15) is 20 + 8.
TEST(QtResizeImg, EllipseFollowsItsAngle) {
  ScaledView v;
  v.view.drawEllipse(20, 15, 8.0f, 2.0f, 0.0f, Qt::white, false);
  EXPECT_EQ(v.shownAt(28, 15), QColor(Qt::white).rgb());
  // This clears the unturned temporary ellipse before the turned one is drawn.
  v.view.display();
  v.view.drawEllipse(20, 15, 8.0f, 2.0f, 1.5707963f, Qt::white, false);
  // A grey level above 200 is accepted in place of exact white, since the turned outline need not
  // hit (20, 7) as pure white.
  EXPECT_GT(qGray(v.shownAt(20, 7)), 200); // turned: the long axis is vertical
  EXPECT_EQ(v.shownAt(28, 15), background);
}

// Widget positions are divided by 3 and rounded down: (31, 61) gives (10, 20), and (119, 89) gives
// (39, 29), the last image pixel.
TEST(QtResizeImg, MouseSignalsGiveImageCoordinatesAndValues) {
  ScaledView v;
  OpGrayImage gray(40, 30, 0.0f);
  gray(10, 20) = 42.0f;
  QImage img(40, 30, QImage::Format_RGB32);
  img.fill(qRgb(1, 2, 3));
  // The grey image supplies the float value reported with each pixel, here 42 at (10, 20).
  v.view.loadImage(img, gray);
  // Without mouse tracking, Qt sends no move events while no button is held.
  v.view.setMouseTracking(true);
  v.view.show();
  int mx = -1, my = -1;
  QRgb colour = 0;
  float value = -1;
  QObject::connect(&v.view, QOverload<int, int, QRgb, float>::of(&QtResizeImg::mouseMovedOnPixel),
                   [&](int x, int y, QRgb c, float f) {
                     mx = x;
                     my = y;
                     colour = c;
                     value = f;
                   });
  QSignalSpy clicked(&v.view, &QtResizeImg::leftClickOnPixel);
  QTest::mouseMove(&v.view, QPoint(31, 61));
  EXPECT_EQ(mx, 10);
  EXPECT_EQ(my, 20);
  EXPECT_EQ(colour, qRgb(1, 2, 3));
  EXPECT_EQ(value, 42.0f);
  QTest::mouseClick(&v.view, Qt::LeftButton, Qt::NoModifier, QPoint(119, 89));
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked[0][0].toInt(), 39);
  EXPECT_EQ(clicked[0][1].toInt(), 29);
}

TEST(QtCoordLabel, ShowsPositionColourAndValue) {
  QtCoordLabel label("Position:");
  label.setCoordValue(4, 5, qRgb(7, 8, 9), 1.5f);
  EXPECT_EQ(label.text(), "Position: (4, 5)  RGB (7, 8, 9)  value 1.5");
}

// Paging wraps: previous() from 0 goes to 2, and next() from 2 goes back to 0.
TEST(QtImgBrowser, PagesThroughItsImages) {
  QtImgBrowser::verbosity = 0;
  auto *browser = new QtImgBrowser(nullptr, "patches", "");
  std::vector<QImage> images(3, QImage(4, 4, QImage::Format_RGB32));
  browser->load(images, false);
  EXPECT_EQ(browser->count(), 3);
  EXPECT_EQ(browser->current(), 0);
  browser->previous();
  EXPECT_EQ(browser->current(), 2);
  browser->next();
  EXPECT_EQ(browser->current(), 0);
  // With a null parent the browser is a top-level window.
  EXPECT_TRUE(browser->isWindow());
  delete browser;
}

// Four quadrants: red, green / blue, white.
QImage quadrants(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  // Pixels with x below w / 2 and y below h / 2 are red; the right half is green above and white
  // below, the left half blue below.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      img.setPixel(x, y, y < h / 2 ? (x < w / 2 ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                   : (x < w / 2 ? qRgb(0, 0, 255) : qRgb(255, 255, 255)));
  return img;
}

TEST(QtImgBrowser, ScalesEachImageToTheWindowKeepingItsAspectRatio) {
  QtImgBrowser::verbosity = 0;
  auto *browser = new QtImgBrowser(nullptr, "Reco Results(Ref)", "");
  browser->setGeometry(950, 600, 300, 350);
  browser->load({quadrants(640, 480), quadrants(40, 30)}, false);
  browser->show();
  // Pending events are handled, so the shown window has laid out its child before its size is
  // read.
  QApplication::processEvents();
  QtResizeImg *view = browser->findChild<QtResizeImg *>("browser image");
  ASSERT_NE(view, nullptr);
  // The 640 x 480 image is wider than the view, so it is shrunk to the view's width and 0.75 of
  // that in height, centred vertically.
  ASSERT_LE(view->width(), 300);

  // The large image fills the view's width, 4:3, centred, whole.
  const QRect r = view->imageRect();
  EXPECT_EQ(r.width(), view->width());
  EXPECT_NEAR(r.height(), view->width() * 0.75, 1.0);
  EXPECT_NEAR(r.center().y(), view->height() / 2.0, 1.0);
  const QImage shot = view->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(r.left() + 2, r.top() + 2)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(shot.pixel(r.right() - 2, r.top() + 2)), QColor(0, 255, 0));
  EXPECT_EQ(QColor(shot.pixel(r.left() + 2, r.bottom() - 2)), QColor(0, 0, 255));
  EXPECT_EQ(QColor(shot.pixel(r.right() - 2, r.bottom() - 2)), QColor(255, 255, 255));
  // Only when there is room above the image is the pixel two rows above it checked, to show it
  // lies outside the red quadrant.
  if (r.top() > 2) {
    EXPECT_NE(QColor(shot.pixel(r.left() + 2, r.top() - 2)), QColor(255, 0, 0));
  }

  // A small image keeps its size unless the browser is asked to enlarge it.
  browser->showImage(1);
  EXPECT_EQ(view->imageRect().size(), QSize(40, 30));
  // The true argument asks for enlarging, so the 40 x 30 image grows to the view's width.
  browser->load({quadrants(40, 30)}, true);
  EXPECT_EQ(view->imageRect().width(), view->width());
  EXPECT_NEAR(view->imageRect().height(), view->width() * 0.75, 1.0);
  // A click maps through the scaled image: its bottom-right pixel.
  const QRect big = view->imageRect();
  QSignalSpy clicks(view, SIGNAL(leftClickOnPixel(int, int)));
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, big.bottomRight());
  ASSERT_EQ(clicks.count(), 1);
  EXPECT_EQ(clicks[0][0].toInt(), 39);
  EXPECT_EQ(clicks[0][1].toInt(), 29);
  delete browser;
}

// The numbers {0, 0, 1, 1} put images 0 and 1 under thumbnail 0 and images 2 and 3 under thumbnail
// 1, so imagesOf(1) starts with the value 3.
TEST(QtClusterView, GroupsImagesByNumber) {
  QtClusterView view;
  std::vector<OpGrayImage> thumbs(2, OpGrayImage(10, 5, 1.0f));
  std::vector<OpGrayImage> images = {OpGrayImage(2, 2, 1.0f), OpGrayImage(2, 2, 2.0f),
                                     OpGrayImage(2, 2, 3.0f), OpGrayImage(2, 2, 4.0f)};
  view.loadImageSets(thumbs, "Hypo", images, {0, 0, 1, 1});
  EXPECT_EQ(view.numThumbnails(), 2);
  ASSERT_EQ(view.imagesOf(1).size(), 2u);
  EXPECT_EQ(view.imagesOf(1)[0](0, 0), 3.0f);
  // Empty sets clear the view to no thumbnails.
  view.loadImageSets({}, "Hypo", {}, {});
  EXPECT_EQ(view.numThumbnails(), 0);
}

} // namespace
