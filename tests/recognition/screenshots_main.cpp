// revovav-screenshots OUTDIR [FRAMEBUFFER]: opens revovav's window on real X
// windows of a 1366 x 768 screen (run it under Xvfb) and saves screenshots
// of the whole screen into OUTDIR: from Xvfb's framebuffer file FRAMEBUFFER
// (an xwd file, converted with netpbm) when given, so that everything the
// server shows is in them, else through Qt. The program answers the file
// dialogs itself through the dialog seam; the window has no test mode.
//   demo.png  the fish scene recognised with verification on: boxes and
//             yellow silhouettes in the source view, the combined
//             segmentation and the cut-out in the result views, browsers
//             beside the window.
//   error.png then a file that is not an image: empty views, the error in
//             the status line, no result browser left.
//   tall.png  a tall photo (300 x 900) with two fish pasted in, recognised.
//   wide.png  a wide photo (1600 x 480) with two fish pasted in, recognised.
//   dialog.png the window with its "Load Test Image" file dialog open.
//   grid.png  a photo with a synthetic camera calibration and its
//             ground-plane grid in the source view.
//   votes.png the fish scene with "Display Voting Space" and "Draw Tight
//             BBoxes" and "Display Result List" on: the vote density in the
//             result view, tight boxes in the source view, the list of
//             hypotheses under the views.
//   ground.png the fish scene with the shipped calibration run as a series
//             that writes results: each fish's post from its foot point to
//             its height and its facing direction in the source view.
#include "recognition/outside/widgets/fileDialogs.h"
#include "recognition/outside/io/imgDescrList.h"
#include "recognition/outside/widgets/qtImgBrowser.h"
#include "recognition/redevad.h"
#include "fishFixture.h"
#include "silhouettes.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QFileDialog>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <iostream>

namespace {

QString framebuffer; // Xvfb's screen file, when given

// Lets the window paint, then saves the screen.
bool saveScreen(const QString &file) {
  QTest::qWait(800);
  bool saved;
  if (!framebuffer.isEmpty()) {
    const QString command = "xwdtopnm '" + framebuffer + "' 2>/dev/null | pnmtopng > '" + file + "'";
    saved = QProcess::execute("sh", {"-c", command}) == 0 && QFileInfo(file).size() > 0;
  } else {
    saved = QGuiApplication::primaryScreen()->grabWindow(0).save(file);
  }
  if (!saved) {
    std::cerr << "revovav-screenshots: cannot write " << file.toStdString() << std::endl;
    return false;
  }
  std::cout << "saved " << file.toStdString() << std::endl;
  return true;
}

// A photo of the given size cut from the building photo (scaled evenly, no
// distortion) with the fish pasted at the given places and scales.
bool photoWithFish(const QString &fish, const QString &out, QSize size,
                   const std::vector<std::pair<QPoint, double>> &copies) {
  const QImage building(TEST_DATA_DIR "/building_800x600.png");
  const QImage body(fish + "fish.png"), mask(fish + "fish-mask.png");
  if (building.isNull() || body.isNull() || mask.isNull()) return false;
  const QImage scaled = building.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  QImage photo = scaled.copy((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2,
                             size.width(), size.height()).convertToFormat(QImage::Format_RGB32);
  QImage cut = body.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < cut.height(); y++)
    for (int x = 0; x < cut.width(); x++)
      if (qGray(mask.pixel(x, y)) < 128) cut.setPixel(x, y, qRgba(0, 0, 0, 0));
  QPainter p(&photo);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  for (const auto &c : copies)
    p.drawImage(QRect(c.first, cut.size() * c.second), cut);
  p.end();
  return photo.save(out);
}

// The building photo in work/grid/ with a camera 1.6 units above the
// ground, tilted down a little, focal length 700.
bool gridScene(const QString &work, QString &image) {
  QDir().mkpath(work + "/grid/maps");
  image = work + "/grid/building.png";
  QFile::remove(image);
  if (!QFile::copy(TEST_DATA_DIR "/building_800x600.png", image)) return false;
  std::ofstream calib((work + "/grid/maps/camera.default").toStdString());
  calib << "calibration\n"
           "K 700 0 400 0 700 300 0 0 1\n"
           "R 1 0 0 0 0.9950042 0.0998334 0 -0.0998334 0.9950042\n"
           "o 0 0 0\nn 0 -1 0\nd -1.6\n";
  return (bool)calib;
}

// Ticks the window's check box with this text as the user would.
void tick(REDEvad &w, const QString &text) {
  for (QCheckBox *box : w.findChildren<QCheckBox *>())
    if (box->text() == text) box->setChecked(true);
}

// Hides every other top-level window but the image browsers.
void hideOthers(REDEvad &w) {
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top != &w && !qobject_cast<QtImgBrowser *>(top)) top->hide();
}

void closeBrowsers() {
  for (QWidget *top : QApplication::topLevelWidgets())
    if (qobject_cast<QtImgBrowser *>(top)) top->close();
}

// The fish detector facing az000 with a real height of 0.5, in work/fish/.
bool facingDetector(const QString &fish, QString &det) {
  std::ifstream in((fish + "fish.det").toStdString());
  det = fish + "fish-az.det";
  std::ofstream out(det.toStdString());
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("pose=", 0) == 0) line = "pose=az000";
    if (line.rfind("object_real_height=", 0) == 0) line = "object_real_height=0.5";
    out << line << "\n";
  }
  return (bool)out;
}

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::cerr << "usage: revovav-screenshots OUTDIR [FRAMEBUFFER]" << std::endl;
    return 1;
  }
  if (argc > 2) framebuffer = QString::fromLocal8Bit(argv[2]);
  const QString out = QString::fromLocal8Bit(argv[1]);
  const QString work = out + "/work";
  QDir().mkpath(work);

  // The fish scene, its detector and a silhouette from the fish mask.
  const std::string fishDir = (work + "/fish").toStdString();
  QDir().mkpath(work + "/fish");
  const std::string error = makeFishFixture(fishDir, "two");
  if (!error.empty()) {
    std::cerr << "revovav-screenshots: " << error << std::endl;
    return 1;
  }
  const QString fish = work + "/fish/";
  silhouetteFromMask(QImage(fish + "fish-mask.png")).save(fish + "fish-silhouette.png");
  {
    REDEvad w;
    w.setGeometry(w.initialGeometry());
    w.show();
    w.addDetector(fish + "fish.det", false);
    DialogScript script;
    script.answerMany({fish + "fish-silhouette.png"});
    w.loadSilhouettes();
    // "Do Verification" as the user ticks it.
    for (QCheckBox *box : w.findChildren<QCheckBox *>())
      if (box->text() == "Do Verification") box->setChecked(true);
    script.answer(fish + "scene.png");
    w.processTestImgStd();
    // The detector's own panel window would cover the main window.
    for (QWidget *top : QApplication::topLevelWidgets())
      if (top != &w && !qobject_cast<QtImgBrowser *>(top)) top->hide();
    if (!saveScreen(out + "/demo.png")) return 1;
    // Then a file that is no image: nothing of the fish stays on show and
    // the status line says why.
    const QString broken = work + "/broken.png";
    std::ofstream(broken.toStdString()) << "not an image\n";
    script.answer(broken);
    w.processTestImgStd();
    if (!saveScreen(out + "/error.png")) return 1;
    for (QWidget *top : QApplication::topLevelWidgets())
      if (qobject_cast<QtImgBrowser *>(top)) top->close();
  }

  // A tall and a wide photo, each with two fish.
  const struct {
    const char *name;
    QSize size;
    std::vector<std::pair<QPoint, double>> copies;
  } photos[] = {{"tall", {300, 900}, {{{60, 120}, 1.0}, {{20, 560}, 1.5}}},
                {"wide", {1600, 480}, {{{150, 200}, 1.0}, {{1150, 120}, 1.6}}}};
  for (const auto &ph : photos) {
    const QString file = work + "/" + ph.name + ".png";
    if (!photoWithFish(fish, file, ph.size, ph.copies)) {
      std::cerr << "revovav-screenshots: cannot make the " << ph.name << " photo" << std::endl;
      return 1;
    }
    REDEvad w;
    w.setGeometry(w.initialGeometry());
    w.show();
    w.addDetector(fish + "fish.det", false);
    DialogScript script;
    script.answer(file);
    w.processTestImgStd();
    hideOthers(w);
    if (!saveScreen(out + "/" + ph.name + ".png")) return 1;
    closeBrowsers();
  }

  // A real file dialog over the window, captured while it is open.
  {
    REDEvad w;
    w.setGeometry(w.initialGeometry());
    w.show();
    w.addDetector(fish + "fish.det", false); // its panel opens beside the window
    bool shot = false;
    QTimer::singleShot(1500, [&] {
      shot = saveScreen(out + "/dialog.png");
      if (QWidget *dialog = QApplication::activeModalWidget()) dialog->close();
    });
    w.loadImage();
    if (!shot) return 1;
  }

  QString image;
  if (!gridScene(work, image)) {
    std::cerr << "revovav-screenshots: cannot prepare the calibrated scene" << std::endl;
    return 1;
  }
  {
    REDEvad w;
    w.setGeometry(w.initialGeometry());
    w.show();
    DialogScript script;
    script.answer(image);
    w.loadImage();
    if (!w.run().m_bCalibLoaded) {
      std::cerr << "revovav-screenshots: the calibration was not loaded" << std::endl;
      return 1;
    }
    if (!saveScreen(out + "/grid.png")) return 1;
  }

  {
    REDEvad w;
    w.setGeometry(w.initialGeometry());
    w.show();
    w.addDetector(fish + "fish.det", false);
    tick(w, "Display Voting Space");
    tick(w, "Draw Tight BBoxes");
    tick(w, "Display Result List");
    DialogScript script;
    script.answer(fish + "scene.png");
    w.processTestImgStd();
    hideOthers(w);
    if (!saveScreen(out + "/votes.png")) return 1;
    closeBrowsers();
  }

  // The fish scene with the calibration shipped for it.
  QString det;
  const QString ground = work + "/ground/";
  QDir().mkpath(ground + "maps");
  QFile::remove(ground + "scene.png");
  QFile::remove(ground + "maps/camera.default");
  if (!facingDetector(fish, det) || !QFile::copy(fish + "scene.png", ground + "scene.png") ||
      !QFile::copy(TEST_DATA_DIR "/ground/maps/camera.default", ground + "maps/camera.default")) {
    std::cerr << "revovav-screenshots: cannot prepare the ground-plane scene" << std::endl;
    return 1;
  }
  {
    REDEvad w;
    w.setGeometry(w.initialGeometry());
    w.show();
    w.addDetector(det, false);
    tick(w, "Write Result Images");
    ImgDescrList list;
    list.findOrCreate((ground + "scene.png").toStdString());
    w.performIDLTestSeries(list, "", ground + "result.idl", ground + "out",
                           ground + "out/results.txt");
    hideOthers(w);
    if (!saveScreen(out + "/ground.png")) return 1;
    closeBrowsers();
  }
  return 0;
}
