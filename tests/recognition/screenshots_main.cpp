// revovav-screenshots OUTDIR: opens revovav's window on real X windows
// (run it under xvfb-run) and saves screenshots of the whole screen into
// OUTDIR. The program answers the file dialogs itself through the dialog
// seam; the window has no test mode.
//   fish.png  the fish scene recognised with verification on: boxes and
//             yellow silhouettes in the source view, the combined
//             segmentation and the cut-out in the result views, browsers.
//   grid.png  a photo with a synthetic camera calibration and its
//             ground-plane grid in the source view.
//   votes.png the fish scene with "Display Voting Space" and "Draw Tight
//             BBoxes" on: the vote density in the result view, tight boxes
//             in the source view, the result browser fitting its images.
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
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <fstream>
#include <iostream>

namespace {

// Lets the window paint, then saves the screen.
bool saveScreen(const QString &file) {
  QTest::qWait(800);
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
  if (!shot.save(file)) {
    std::cerr << "revovav-screenshots: cannot write " << file.toStdString() << std::endl;
    return false;
  }
  std::cout << "saved " << file.toStdString() << std::endl;
  return true;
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
    std::cerr << "usage: revovav-screenshots OUTDIR" << std::endl;
    return 1;
  }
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
    w.setGeometry(0, 0, 1000, 800);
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
    if (!saveScreen(out + "/fish.png")) return 1;
    for (QWidget *top : QApplication::topLevelWidgets())
      if (qobject_cast<QtImgBrowser *>(top)) top->close();
  }

  QString image;
  if (!gridScene(work, image)) {
    std::cerr << "revovav-screenshots: cannot prepare the calibrated scene" << std::endl;
    return 1;
  }
  {
    REDEvad w;
    w.setGeometry(0, 0, 1000, 800);
    w.show();
    DialogScript script;
    script.answer(image);
    w.loadImage();
    if (!w.m_bCalibLoaded) {
      std::cerr << "revovav-screenshots: the calibration was not loaded" << std::endl;
      return 1;
    }
    if (!saveScreen(out + "/grid.png")) return 1;
  }

  {
    REDEvad w;
    w.setGeometry(0, 0, 1000, 800);
    w.show();
    w.addDetector(fish + "fish.det", false);
    tick(w, "Display Voting Space");
    tick(w, "Draw Tight BBoxes");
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
    w.setGeometry(0, 0, 1000, 800);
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
