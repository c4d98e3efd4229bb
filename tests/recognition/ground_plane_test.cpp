// The ground-plane grid: its lines, their image points through a synthetic
// calibration, and the grid drawn into the window's source view.
#include "recognition/groundGrid.h"
#include "recognition/outside/widgets/qtResizeImg.h"
#include "recognition/redevad.h"

#include "ImageContent/report.h"
#include "tests/support/scratch.h"

#include <QImage>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// A camera at the origin looking along +z, image y (and world y) pointing
// down, 1.5 units above the ground; focal length f, principal point (cx, cy),
// optionally tilted down by `tilt` radians about the x axis.
std::string calibrationText(double f, double cx, double cy, double tilt = 0.0) {
  const double c = std::cos(tilt), s = std::sin(tilt);
  std::ostringstream t;
  t.imbue(std::locale::classic());
  t.precision(17);
  t << "calibration\nK " << f << " 0 " << cx << " 0 " << f << " " << cy << " 0 0 1\n"
    << "R 1 0 0 0 " << c << " " << s << " 0 " << -s << " " << c << "\n"
    << "o 0 0 0\nn 0 -1 0\nd -1.5\n";
  return t.str();
}

Calibration loadCalibration(const std::string &text) {
  const std::string dir = scratchDir();
  Calibration c;
  EXPECT_TRUE(c.load(writeFile(dir, "camera.calib", text)));
  return c;
}

TEST(GroundPlaneGrid, HoldsTheLinesInDrawingOrder) {
  const std::vector<GridLine> g = groundPlaneGrid();
  ASSERT_EQ(g.size(), 122u);
  EXPECT_EQ(g[0].kind, 'Z');
  EXPECT_EQ(g[0].col, QColor(0, 0, 255));
  EXPECT_FLOAT_EQ(g[0].a1, -7.5f);
  EXPECT_FLOAT_EQ(g[0].a2, 1.0f);
  EXPECT_FLOAT_EQ(g[0].a3, 10.0f);
  EXPECT_FLOAT_EQ(g[0].a4, 0.0f);
  EXPECT_EQ(g[31].kind, 'Z');
  EXPECT_FLOAT_EQ(g[31].a1, 7.5f);  // the sixteenth lateral offset, at height 2
  EXPECT_EQ(g[31].col, QColor(255, 0, 0));
  int z = 0, v = 0, h = 0, white = 0;
  for (const GridLine &l : g) {
    z += l.kind == 'Z', v += l.kind == 'V', h += l.kind == 'H';
    if (l.col == QColor(255, 255, 255)) {
      white++;
      EXPECT_EQ(l.kind, 'Z');
      EXPECT_FLOAT_EQ(std::fabs(l.a1), 2.5f);
      EXPECT_FLOAT_EQ(l.a2, 1.0f);
      EXPECT_FLOAT_EQ(l.a3, 70.0f);
      EXPECT_FLOAT_EQ(l.a4, 1.0f);
    }
  }
  EXPECT_EQ(z, 32 + 10);
  EXPECT_EQ(v, 20 + 2 + 14 + 2);
  EXPECT_EQ(h, 20 + 2 + 14 + 6);
  EXPECT_EQ(white, 2);
  // The last line: lateral 2.5, height 2, magenta.
  EXPECT_FLOAT_EQ(g.back().a1, 2.5f);
  EXPECT_FLOAT_EQ(g.back().a4, 2.0f);
  EXPECT_EQ(g.back().col, QColor(255, 0, 255));
}

TEST(GroundPlaneGrid, ScenePointsLandWhereTheCameraPutsThem) {
  ReportSilence quiet;
  const Calibration level = loadCalibration(calibrationText(300, 320, 240));
  const double tilt = 0.1;
  const Calibration tilted = loadCalibration(calibrationText(300, 320, 240, tilt));
  // Independently: with R = rot_x(tilt), the lateral axis is -x, the up axis
  // R's second column and the depth axis its third column; the ground point
  // below (lateral, depth) lies at y = 1.5, and the height lifts it along
  // the camera's up axis.
  auto expected = [&](double t, double lat, double d, double h, double ws, int &ix, int &iy) {
    const double c = std::cos(t), s = std::sin(t);
    // P = d' * (0, s', c') + lat' * (-1, 0, 0) with R(1,2) = s, R(2,2) = c.
    const double L = lat / ws, D = d / ws, H = h / ws;
    double X = -L, Y = D * s, Z = D * c;
    Y = 1.5;  // onto the ground along the normal (0, -1, 0)
    X -= 0 * H, Y -= c * H, Z -= -s * H;
    // Camera coordinates R^T (W - o).
    const double cx = X, cy = c * Y - s * Z, cz = s * Y + c * Z;
    ix = (int)(300 * cx / cz + 320);
    iy = (int)(300 * cy / cz + 240);
  };
  struct Case {
    double tilt;
    float lat, depth, height, ws;
  } cases[] = {
      {0, -7.5f, 1, 0, 1}, {0, 7.5f, 10, 0, 1}, {0, -2.5f, 10, 2, 1}, {0, 2.5f, 70, 1, 1},
      {tilt, -7.5f, 1, 0, 1}, {tilt, 2.5f, 5, 2, 1}, {tilt, -2.5f, 50, 1, 1},
      {tilt, 2.5f, 5, 2, 2}, {0, -7.5f, 10, 2, 0.5f},
  };
  for (const Case &c : cases) {
    QPoint p;
    ASSERT_TRUE(sceneToImage(c.tilt == 0 ? level : tilted, c.ws, c.lat, c.depth, c.height, p));
    int ex = 0, ey = 0;
    expected(c.tilt, c.lat, c.depth, c.height, c.ws, ex, ey);
    EXPECT_NEAR(p.x(), ex, 1) << c.lat << " " << c.depth << " " << c.height << " ws " << c.ws;
    EXPECT_NEAR(p.y(), ey, 1) << c.lat << " " << c.depth << " " << c.height << " ws " << c.ws;
  }
  // World scale 2 draws at half the distances of world scale 1.
  for (const Case &c : cases) {
    QPoint half, scaled;
    ASSERT_TRUE(sceneToImage(tilted, 2.0f, c.lat, c.depth, c.height, scaled));
    ASSERT_TRUE(sceneToImage(tilted, 1.0f, c.lat / 2, c.depth / 2, c.height / 2, half));
    EXPECT_EQ(scaled, half);
  }
}

TEST(GroundPlaneGrid, TruncatesAndRefusesPointsWithoutAnImagePoint) {
  ReportSilence quiet;
  // f = 10 and the principal point at 0: the world point (1.29, -0.07, 1)
  // appears at (12.9, -0.7).
  const Calibration c = loadCalibration(calibrationText(10, 0, 0));
  QPoint p;
  ASSERT_TRUE(sceneToImage(c, 1.0f, -1.29f, 1.0f, 1.57f, p));
  EXPECT_EQ(p, QPoint(12, 0));
  // World scale 0 makes every offset infinite; behind the camera there is
  // no image point.
  EXPECT_FALSE(sceneToImage(c, 0.0f, -1.29f, 1.0f, 1.57f, p));
  EXPECT_FALSE(sceneToImage(c, 1.0f, 0.0f, -3.0f, 0.0f, p));
}

// Number of pixels of the view with the given colour.
int countColour(const QImage &img, QRgb col) {
  int n = 0;
  for (int y = 0; y < img.height(); y++)
    for (int x = 0; x < img.width(); x++) n += (img.pixel(x, y) & 0xffffff) == (col & 0xffffff);
  return n;
}

bool colourNear(const QImage &img, int x, int y, QRgb col) {
  for (int dy = -1; dy <= 1; dy++)
    for (int dx = -1; dx <= 1; dx++)
      if (img.valid(x + dx, y + dy) && (img.pixel(x + dx, y + dy) & 0xffffff) == (col & 0xffffff))
        return true;
  return false;
}

struct GridWindow {
  std::string dir;
  REDEvad w;
  GridWindow(bool withCalibration) {
    dir = scratchDir();
    QImage black(640, 480, QImage::Format_RGB32);
    black.fill(qRgb(0, 0, 0));
    black.save(QString::fromStdString(dir + "/street.png"));
    std::filesystem::create_directories(dir + "/maps");
    if (withCalibration) writeFile(dir + "/maps", "camera.default", calibrationText(300, 320, 240));
    w.setShowGUI(false);
  }
  QImage load() {
    ReportSilence quiet;
    w.loadImage(QString::fromStdString(dir + "/street.png"));
    return w.m_imgSource->shownImage();
  }
};

TEST(GroundPlaneWindow, DrawsTheGridOnlyWithACalibration) {
  GridWindow withCalib(true);
  const QImage grid = withCalib.load();
  ASSERT_TRUE(withCalib.w.run().m_bCalibLoaded);
  // The white line at lateral -2.5, height 1, passes (2.5, 0.5, 3.5) in the
  // camera frame: image point (534.3, 282.9).
  EXPECT_TRUE(colourNear(grid, 534, 283, qRgb(255, 255, 255)));
  // The ground line at depth 50 runs across (320 +- 45, 249).
  EXPECT_TRUE(colourNear(grid, 320, 249, qRgb(0, 0, 255)));
  EXPECT_GT(countColour(grid, qRgb(0, 255, 255)), 100);
  EXPECT_GT(countColour(grid, qRgb(255, 0, 255)), 100);

  // Without a calibration the view keeps the image alone.
  GridWindow plain(false);
  const QImage none = plain.load();
  ASSERT_FALSE(plain.w.run().m_bCalibLoaded);
  EXPECT_EQ(countColour(none, qRgb(0, 0, 0)), 640 * 480);
  plain.w.drawDistZLine(0, 1, 10, 0);
  EXPECT_EQ(countColour(plain.w.m_imgSource->shownImage(), qRgb(0, 0, 0)), 640 * 480);
}

TEST(GroundPlaneWindow, LineSlotsDrawInCyanByDefaultAndSurviveWorldScaleZero) {
  GridWindow g(true);
  g.load();
  g.w.m_imgSource->display();  // clear the grid
  // A depth line straight ahead on the ground: from depth 2 at (320, 465)
  // to depth 20 at (320, 262).
  g.w.drawDistZLine(0, 2, 20, 0);
  const QImage img = g.w.m_imgSource->shownImage();
  EXPECT_TRUE(colourNear(img, 320, 400, qRgb(0, 255, 255)));
  EXPECT_TRUE(colourNear(img, 320, 263, qRgb(0, 255, 255)));
  EXPECT_FALSE(colourNear(img, 320, 250, qRgb(0, 255, 255)));

  g.w.m_imgSource->display();
  g.w.slotSetWorldScale("0");
  ASSERT_EQ(g.w.m_fWorldScale, 0.0f);
  g.w.drawGroundPlane();
  EXPECT_EQ(countColour(g.w.m_imgSource->shownImage(), qRgb(0, 0, 0)), 640 * 480);
}

} // namespace
