// revovav's detector and cue management, test-image loading and feature
// extraction per distinct cue.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QTest>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "ImageContent/report.h"
#include "libs/duzudazeviv/opRGBImage.h"
#include "recognition/outside/model/detectorModel.h"
#include "recognition/redevad.h"
#include "recognition/startup.h"
#include "tests/support/scratch.h"
#include "testDetector.h"

// Maps an image file name and a ground-plane frame to a calibration file name; the
// CalibrationNames cases below pin down that mapping.
std::string calibrationFileName(const std::string &sImgName, int nGPFrame);

namespace {

QString cell(QTableWidget *t, int row, int col) {
  QTableWidgetItem *item = t->item(row, col);
  return item ? item->text() : QString("<none>");
}

// A REDEvad with its GUI switched off; quiet is declared after w, so it is built after the window
// and destroyed before it, and it stays in place for every add call.
struct Window {
  REDEvad w;
  ReportSilence quiet{true};
  Window() { w.setShowGUI(false); }
  void add(const std::string &file) { w.addDetector(QString::fromStdString(file), false); }
};

// Two detectors with the same extractor and feature share one cue, whose scale range is the union
// of theirs: [1, 3] and [2, 4] give 1.0 to 4.0 in the cue table's min and max columns.
TEST(DetectorManagement, MergedCueWidensItsScaleRange) {
  const std::string dir = scratchDir();
  Window win;
  win.add(writeDetector(dir, "a", {{kExtHesLap, kFeatSIFT, 1.0f, 3.0f}}));
  win.add(writeDetector(dir, "b", {{kExtHesLap, kFeatSIFT, 2.0f, 4.0f}}));
  REDEvad &w = win.w;
  ASSERT_EQ(w.m_nNumCues, 1u);
  EXPECT_EQ(w.m_tblCues->rowCount(), 1);
  EXPECT_EQ(cell(w.m_tblCues, 0, 0), "HesLap");
  EXPECT_EQ(cell(w.m_tblCues, 0, 1), "SIFT");
  EXPECT_EQ(cell(w.m_tblCues, 0, 3), "1.0");
  EXPECT_EQ(cell(w.m_tblCues, 0, 4), "4.0");
  // Each detector's list of cue indices points into the shared cue list, so both map to cue 0.
  EXPECT_EQ(w.m_vvDetCueIdx, (std::vector<std::vector<int>>{{0}, {0}}));
  // The first detector's cue panel shows the widened range.
  EXPECT_FLOAT_EQ(w.m_vDetectors[0]->m_vCues[0].params()->m_fMaxScale, 4.0f);
  // The detector table still has one row per detector, in the order they were added.
  EXPECT_EQ(w.m_tblDetectors->rowCount(), 2);
  EXPECT_EQ(cell(w.m_tblDetectors, 1, 0), "b");
  // The run keeps one point list and one mirrored-feature list per distinct cue, not per detector.
  EXPECT_EQ(w.run().m_vvPoints.size(), 1u);
  EXPECT_EQ(w.run().m_vvFeaturesMirrored.size(), 1u);
}

TEST(DetectorManagement, OneFlippedDetectorMarksTheCue) {
  // Both orders are tried because the shared cue must be marked flipped when any of its detectors
  // is flipped, whichever comes first.
  for (bool flippedFirst : {true, false}) {
    const std::string dir = scratchDir();
    Window win;
    win.add(writeDetector(dir, "a", {{kExtHesLap, kFeatSIFT, 1, 3}}, flippedFirst));
    win.add(writeDetector(dir, "b", {{kExtHesLap, kFeatSIFT, 1, 3}}, !flippedFirst));
    EXPECT_EQ(cell(win.w.m_tblCues, 0, 2), "X");
    EXPECT_EQ(win.w.m_vbCueFlipped, std::vector<bool>{true});
    // In the detector table only the flipped detector's row shows "X"; the other row stays empty.
    EXPECT_EQ(cell(win.w.m_tblDetectors, flippedFirst ? 0 : 1, 2), "X");
    EXPECT_EQ(cell(win.w.m_tblDetectors, flippedFirst ? 1 : 0, 2), "");
  }
}

// Cues are keyed by the extractor and feature pair and numbered as they first appear: a brings
// HarLap/SIFT (0) and HesLap/SIFT (1); b reuses 1 and adds HarLap/GLOH as 2, because the feature
// alone differs.
TEST(DetectorManagement, DistinctCuesInOrderOfFirstAppearance) {
  const std::string dir = scratchDir();
  Window win;
  win.add(writeDetector(dir, "a", {{kExtHarLap, kFeatSIFT, 1, 3}, {kExtHesLap, kFeatSIFT, 1, 3}}));
  win.add(writeDetector(dir, "b", {{kExtHesLap, kFeatSIFT, 1, 3}, {kExtHarLap, kFeatGLOH, 1, 3}}));
  REDEvad &w = win.w;
  EXPECT_EQ(w.m_vvDetCueIdx, (std::vector<std::vector<int>>{{0, 1}, {1, 2}}));
  ASSERT_EQ(w.m_tblCues->rowCount(), 3);
  const char *expected[][2] = {{"HarLap", "SIFT"}, {"HesLap", "SIFT"}, {"HarLap", "GLOH"}};
  for (int r = 0; r < 3; r++) {
    EXPECT_EQ(cell(w.m_tblCues, r, 0), expected[r][0]);
    EXPECT_EQ(cell(w.m_tblCues, r, 1), expected[r][1]);
  }
  ASSERT_EQ(w.m_vCueWidgets.size(), 3u);
  // The panel of a cue is the one owned by the detector that first brought that cue in, here b's
  // second cue.
  EXPECT_EQ(w.m_vCueWidgets[2], w.m_vDetectors[1].params()->m_vCueWidgets[1]);
}

// Detectors added with an empty file name still get colours, which repeat so that the fifteenth
// detector's colour equals the first one's.
TEST(DetectorManagement, FifteenthDetectorSharesTheFirstsColour) {
  Window win;
  for (int i = 0; i < 15; i++) win.w.addDetector(QString(), false);
  REDEvad &w = win.w;
  ASSERT_EQ(w.m_nNumDetectors, 15u);
  EXPECT_EQ(w.m_vDetectors[14].params()->m_qcColor, w.m_vDetectors[0].params()->m_qcColor);
  EXPECT_NE(w.m_vDetectors[13].params()->m_qcColor, w.m_vDetectors[0].params()->m_qcColor);
  // The table's colour column follows the repeated colour too.
  EXPECT_EQ(cell(w.m_tblDetectors, 14, 4), cell(w.m_tblDetectors, 0, 4));
  // Window titles count from 1, so index 14 is "Detector 15".
  EXPECT_EQ(w.m_vDetectorWidgets[14]->windowTitle(), "Detector 15");
  EXPECT_EQ(w.m_vRecoParams.size(), 15u);
  // m_recoParams shares its panel with the reco parameters of the detector added last.
  EXPECT_EQ(w.m_recoParams.params(), w.m_vRecoParams[14].params());
}

// The window's MDL settings are the smallest savings and the smallest weight over all detectors,
// each taken on its own.
TEST(DetectorManagement, MdlSettingsAreTheSmallestOverTheDetectors) {
  const std::string dir = scratchDir();
  Window win;
  REDEvad &w = win.w;
  QSignalSpy weightText(&w, &REDEvad::sigWeightPFigChanged);
  // With no detectors, updating the table sets 10000 and 1.0 and sends the weight as text with two
  // decimals.
  w.updateDetectorTable();
  EXPECT_FLOAT_EQ(w.m_fMinPFig, 10000.0f);
  EXPECT_FLOAT_EQ(w.m_fWeightPFig, 1.0f);
  ASSERT_GE(weightText.count(), 1);
  EXPECT_EQ(weightText.last().at(0).toString(), "1.00");
  win.add(writeDetector(dir, "a", {{kExtHesLap, kFeatSIFT, 1, 3}}, false, 900.0f, 0.8f));
  win.add(writeDetector(dir, "b", {{kExtHesLap, kFeatSIFT, 1, 3}}, false, 600.0f, 0.9f));
  // 900/0.8 and 600/0.9 give 600 from b and 0.8 from a, so the pair need not come from one
  // detector.
  EXPECT_FLOAT_EQ(w.m_fMinPFig, 600.0f);
  EXPECT_FLOAT_EQ(w.m_fWeightPFig, 0.8f);
  // The t_S column shows the detector's threshold with two decimals.
  EXPECT_EQ(cell(w.m_tblDetectors, 0, 3), QString::number(w.m_vRecoParams[0].params()->m_fThreshold, 'f', 2));
}

// What is edited in a detector's window shows in its row of the detector
// table at once; the window's MDL values stay as they are.
TEST(DetectorManagement, TheTableShowsTheDetectorsCurrentValues) {
  // Each row names the field, an edit to do in detector b's window, the table column it must
  // change and the text that column must then show.
  const std::string dir = scratchDir();
  const struct {
    const char *what;
    std::function<void(DetectorWidget &)> edit;
    int column;
    const char *shown;
  } rows[] = {
      {"Category",
       [](DetectorWidget &d) {
         QLineEdit *e = d.findChild<QLineEdit *>("edCategory");
         e->clear();
         QTest::keyClicks(e, "shark");
       },
       0, "shark"},
      {"Pose",
       [](DetectorWidget &d) {
         QLineEdit *e = d.findChild<QLineEdit *>("edPose");
         e->clear();
         QTest::keyClicks(e, "az090");
       },
       1, "az090"},
      {"mirrored", [](DetectorWidget &d) { d.findChild<QCheckBox *>("chkFlipped")->click(); }, 2,
       "X"},
      {"t_S",
       [](DetectorWidget &d) {
         QLineEdit *e = d.findChild<QLineEdit *>("edThreshold");
         e->clear();
         QTest::keyClicks(e, "3.456");
       },
       3, "3.46"},
  };
  Window win;
  win.add(writeDetector(dir, "a", {{kExtHesLap, kFeatSIFT, 1, 3}}));
  win.add(writeDetector(dir, "b", {{kExtHesLap, kFeatSIFT, 1, 3}}));
  REDEvad &w = win.w;
  // A savings value set by hand, so the loop can check that edits in a detector window do not
  // reset it.
  w.slotSetMinPFig("1234");
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    // Row 0 is read before the edit so the test can prove that only the edited detector's row
    // changes.
    const QString other = cell(w.m_tblDetectors, 0, r.column);
    r.edit(*w.m_vDetectorWidgets[1]);
    // The threshold typed as 3.456 shows as "3.46", while the stored value keeps all its digits.
    EXPECT_EQ(cell(w.m_tblDetectors, 1, r.column), r.shown);
    EXPECT_EQ(cell(w.m_tblDetectors, 0, r.column), other);
    EXPECT_EQ(w.m_tblDetectors->rowCount(), 2);
    EXPECT_FLOAT_EQ(w.m_fMinPFig, 1234.0f);
  }
  // The values the table shows are those the run uses.
  EXPECT_EQ(w.m_vDetectors[1].params()->m_qsCategory, "shark");
  EXPECT_TRUE(w.m_vDetectors[1].params()->m_bFlipped);
  EXPECT_FLOAT_EQ(w.m_vRecoParams[1].params()->m_fThreshold, 3.456f);
}

// Clicks on rows outside the tables do nothing, and without the GUI a click opens no window.
TEST(DetectorManagement, ClicksOutsideTheListsOrHeadlessDoNothing) {
  const std::string dir = scratchDir();
  Window win;
  win.add(writeDetector(dir, "a", {{kExtHesLap, kFeatSIFT, 1, 3}}));
  REDEvad &w = win.w;
  // Headless: the detector's window stays hidden although the row exists.
  w.detectorTableClicked(0, 0, 0, QPoint());
  EXPECT_FALSE(w.m_vDetectorWidgets[0]->isVisible());  // headless
  w.setShowGUI(true);
  // Row 5 does not exist, and row -1 below is outside the cue table; neither call may touch a
  // widget.
  w.detectorTableClicked(5, 0, 0, QPoint());
  w.cueTableClicked(-1, 0, 0, QPoint());
  w.cueTableClicked(0, 0, 0, QPoint());
  EXPECT_TRUE(w.m_vCueWidgets[0]->isVisible());
  // Hidden again so that no window stays open after the test.
  w.m_vCueWidgets[0]->hide();
}

// Runs the start-up in this process; the window stays for inspection.
std::unique_ptr<REDEvad> startup(std::vector<std::string> args) {
  // The program name goes first, as argv[0] does for main.
  args.insert(args.begin(), "revovav");
  std::vector<char *> argv;
  // The pointers point into the strings of args, which live until this function returns and so
  // outlast the start-up call.
  for (std::string &a : args) argv.push_back(&a[0]);
  // argv ends with a null pointer, as main's argv does.
  argv.push_back(nullptr);
  std::unique_ptr<REDEvad> window;
  ReportSilence quiet(true);
  // Zero means the start-up succeeded; the window is handed out through the last argument.
  EXPECT_EQ(revovavStartup((int)args.size(), argv.data(), &window), 0);
  return window;
}

// -minsc is applied to every detector's reco parameters, not only to the first one; each ends with
// 0.5 to 2.5.
TEST(DetectorManagement, CommandLineScalesReachEveryDetector) {
  const std::string dir = scratchDir();
  const std::string a = writeDetector(dir, "a", {{kExtHesLap, kFeatSIFT, 1, 3}});
  const std::string b = writeDetector(dir, "b", {{kExtHesLap, kFeatSIFT, 1, 3}});
  std::unique_ptr<REDEvad> w =
      startup({"-nw", "-img", TEST_DATA_DIR "/fish_128x96.png", "-det", a, "-det", b, "-minsc",
               "0.5"});
  ASSERT_TRUE(w);
  ASSERT_EQ(w->m_nNumDetectors, 2u);
  for (int i = 0; i < 2; i++) {
    EXPECT_FLOAT_EQ(w->m_vRecoParams[i].params()->m_fScaleMin, 0.5f);
    EXPECT_FLOAT_EQ(w->m_vRecoParams[i].params()->m_fScaleMax, 2.5f);
  }
}

// The detectors' own minimum savings (the smallest of them) stand unless -t
// is given; a given -t wins, above or below them.
TEST(DetectorManagement, DetectorsMinimumSavingsStandUnlessTheThresholdIsGiven) {
  // Without -t the smaller of 900 and 2500 stands; a given -t replaces it whether it is lower
  // (300, 400) or higher (5000).
  const std::string dir = scratchDir();
  const std::string a =
      writeDetector(dir, "a", {{kExtHesLap, kFeatSIFT, 1, 3}}, false, 900.0f, 0.8f);
  const std::string b =
      writeDetector(dir, "b", {{kExtHesLap, kFeatSIFT, 1, 3}}, false, 2500.0f, 0.9f);
  const struct {
    std::vector<std::string> threshold;
    float expected;
    const char *shown;
  } cases[] = {{{}, 900.0f, "900"}, {{"-t", "300"}, 300.0f, "300"},
               {{"-t", "5000"}, 5000.0f, "5000"}, {{"-t", "400"}, 400.0f, "400"}};
  for (const auto &c : cases) {
    std::vector<std::string> args = {"-nw", "-img", TEST_DATA_DIR "/fish_128x96.png",
                                     "-det", a, "-det", b};
    args.insert(args.end(), c.threshold.begin(), c.threshold.end());
    SCOPED_TRACE(c.shown);
    std::unique_ptr<REDEvad> w = startup(args);
    ASSERT_TRUE(w);
    EXPECT_FLOAT_EQ(w->m_fMinPFig, c.expected);
    // The savings field shows the value as a whole number.
    EXPECT_EQ(w->findChild<QLineEdit *>("edpfig")->text(), c.shown);
  }
}

// The digits before the extension become the number, padded to five places: "frame0001234" gives
// 1234, so "01234"; seven digits stay seven; a name without digits counts as 0; frame 1 takes 2
// off, so 123 gives 00121 and 0 gives "-0002".
TEST(TestImage, CalibrationNames) {
  const struct {
    const char *image;
    int frame;
    const char *calibration;
  } cases[] = {
      {"img_00123.png", 0, "camera.00123"},   {"img_00123.png", 1, "camera.00121"},
      {"frame0001234.png", 0, "camera.01234"}, {"s_1234567.png", 0, "camera.1234567"},
      {"left.png", 0, "camera.00000"},         {"left.png", 1, "camera.-0002"},
      {"a.b.png", 0, "camera.00000"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(calibrationFileName(c.image, c.frame), c.calibration) << c.image;
}

// Calibration text in the format the loader reads; the test reads back only K's entry 50.
const char *kCalibration =
    "calibration\nK 100 0 50 0 100 40 0 0 1\nR 1 0 0 0 1 0 0 0 1\no 0 0 -10\nn 0 -1 0\nd -1\n";

// The calibration file and the "-map.png" segmentation map are looked for in a maps directory next
// to the image.
TEST(TestImage, SideFilesNextToTheImage) {
  const std::string dir = scratchDir();
  std::filesystem::create_directories(dir + "/maps");
  std::filesystem::copy_file(TEST_DATA_DIR "/fish_128x96.png", dir + "/img_00123.png");
  writeFile(dir + "/maps", "camera.00123", kCalibration);
  {
    QImage map(128, 96, QImage::Format_RGB32);
    map.fill(Qt::black);
    // A white 20 by 10 block, so the map's sum divided by 255 is 200.
    for (int y = 10; y < 20; y++)
      for (int x = 10; x < 30; x++) map.setPixel(x, y, qRgb(255, 255, 255));
    ASSERT_TRUE(map.save(QString::fromStdString(dir + "/maps/img_00123-map.png")));
  }
  Window win;
  REDEvad &w = win.w;
  w.loadImage(QString::fromStdString(dir + "/img_00123.png"));
  EXPECT_EQ(w.run().m_sImgName, "img_00123.png");
  EXPECT_EQ(w.run().m_imgGray.width(), 128);
  EXPECT_EQ(w.run().m_imgResultGray.height(), 96);
  // 200 white pixels of 255 each; the black ones add nothing.
  EXPECT_DOUBLE_EQ(w.run().m_imgSegMap.getSum() / 255, 200.0);
  EXPECT_TRUE(w.run().m_bCalibLoaded);
  EXPECT_FLOAT_EQ(w.run().m_calibration.m_mK(0, 2), 50.0f);

  // Without a directory the side files are looked for relative to the
  // working directory, and the name is the whole name.
  const QString cwd = QDir::currentPath();
  // The working directory is changed only around this load and restored at once, so later tests
  // are not affected.
  QDir::setCurrent(QString::fromStdString(dir));
  w.loadImage("img_00123.png");
  QDir::setCurrent(cwd);
  EXPECT_EQ(w.run().m_sImgName, "img_00123.png");
  EXPECT_TRUE(w.run().m_bCalibLoaded);
  EXPECT_DOUBLE_EQ(w.run().m_imgSegMap.getSum() / 255, 200.0);

  // A broken calibration file is not replaced by the default one.
  writeFile(dir + "/maps", "camera.00123", "calibration\nK 1 2\n");
  writeFile(dir + "/maps", "camera.default", kCalibration);
  w.loadImage(QString::fromStdString(dir + "/img_00123.png"));
  EXPECT_FALSE(w.run().m_bCalibLoaded);
}

// The better grey conversion is the colour image's own: every pixel 0.3 R +
// 0.59 G + 0.11 B of the colour image's bytes; a grey image keeps its values.
// Without it the grey image is Qt's.
TEST(TestImage, BetterGreyIsTheColourImagesGrey) {
  // The varied image has no grey pixels; the grey image is a ramp 255 - x on each of its 256
  // columns.
  const std::string dir = scratchDir();
  QImage varied(67, 45, QImage::Format_RGB32);
  for (int y = 0; y < varied.height(); y++)
    for (int x = 0; x < varied.width(); x++)
      varied.setPixel(x, y, qRgb((x * 41 + y * 7) & 255, (x * 3 + y * 59 + 5) & 255, (x * y + 77) & 255));
  ASSERT_TRUE(varied.save(QString::fromStdString(dir + "/varied.png")));
  QImage grey(256, 2, QImage::Format_Grayscale8);
  for (int y = 0; y < grey.height(); y++)
    for (int x = 0; x < grey.width(); x++) grey.scanLine(y)[x] = (uchar)(255 - x);
  ASSERT_TRUE(grey.save(QString::fromStdString(dir + "/grey.png")));
  const struct {
    std::string file;
    bool better, isGrey;
  } rows[] = {
      {dir + "/varied.png", true, false},
      {dir + "/grey.png", true, true},
      {TEST_DATA_DIR "/HappyFish_140x110.png", true, false},
      {TEST_DATA_DIR "/HappyFish_140x110.png", false, false},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.file + (row.better ? " better" : " Qt"));
    Window win;
    // The switch is set before loading because the grey image is made when the image is loaded.
    win.w.slotSetGrayConvOnOff(row.better);
    win.w.loadImage(QString::fromStdString(row.file));
    const QImage image(QString::fromStdString(row.file));
    ASSERT_FALSE(image.isNull());
    const OpGrayImage &g = win.w.run().m_imgGray;
    ASSERT_EQ(g.width(), image.width());
    ASSERT_EQ(g.height(), image.height());
    const OpRGBImage rgb(image);
    const OpGrayImage qtGrey(image);
    for (int y = 0; y < g.height(); y++)
      for (int x = 0; x < g.width(); x++) {
        const RGBPixel p = rgb(x, y);
        // The weighted sum is formed in double and then cast to float, and the grey value must
        // equal it exactly.
        const float weighed = (float)(0.3 * p.r + 0.59 * p.g + 0.11 * p.b);
        ASSERT_EQ(g(x, y), row.better ? weighed : qtGrey(x, y)) << x << "," << y;
        if (row.isGrey) {
          // For the grey file the weighted sum of three equal channels must come back as the
          // stored 255 - x.
          ASSERT_EQ(g(x, y), (float)(255 - x)) << x << "," << y;
        }
      }
  }
}

TEST(TestImage, UnreadableImageIsReportedAndEmpty) {
  const std::string dir = scratchDir();
  // A file with a png name whose bytes are no image.
  writeFile(dir, "broken.png", "not an image");
  REDEvad w;
  w.setShowGUI(false);
  ReportCapture capture(true);
  w.loadImage(QString::fromStdString(dir + "/broken.png"));
  // The failure is reported with this prefix, and the run's images stay empty and no calibration
  // counts as loaded.
  EXPECT_NE(capture.text().find("Error in REDEvad::loadImage(): "), std::string::npos);
  EXPECT_EQ(w.run().m_imgGray.width(), 0);
  EXPECT_EQ(w.run().m_imgSegMap.width(), 0);
  EXPECT_FALSE(w.run().m_bCalibLoaded);
}

// Both detectors use the same cue, so features are extracted once for it; b is flipped, so
// mirrored points are made as well.
TEST(TestFeatures, SharedCueIsExtractedOnceAndBothDetectorsGetIt) {
  const std::string dir = scratchDir();
  Window win;
  win.add(writeDetector(dir, "a", {{kExtHesAff, kFeatSIFT, 0, 1000}}));
  win.add(writeDetector(dir, "b", {{kExtHesAff, kFeatSIFT, 0, 1000}}, true));
  REDEvad &w = win.w;
  ASSERT_EQ(w.m_nNumCues, 1u);
  w.processImage(TEST_DATA_DIR "/fish_128x96.png");
  const size_t n = w.run().m_vvPoints[0].size();
  ASSERT_GT(n, 10u);
  EXPECT_EQ(w.run().m_vvFeatures[0].size(), n);
  // The patch and point lists hold n entries, the count of one extraction, not two.
  EXPECT_EQ(w.run().m_vPatches.size(), n);  // one extraction's patches
  EXPECT_EQ(w.run().m_vPoints.size(), n);
  EXPECT_GT(w.run().m_vvPointsMirrored[0].size(), 0u);  // b is flipped
  // Against a zero vector of length 128 the SSD is the squared length, so 1 means each feature is
  // normalised to unit length.
  EXPECT_NEAR(w.run().m_vvFeatures[0][0].compSSD(FeatureVector(128)), 1.0f, 1e-4);  // unit length
  // compareFeatures hands the per-cue results to each detector; only the flipped detector b gets
  // mirrored points.
  w.compareFeatures();
  EXPECT_EQ(w.m_vDetectors[0]->m_vvPoints[0].size(), n);
  EXPECT_EQ(w.m_vDetectors[1]->m_vvPoints[0].size(), n);
  EXPECT_TRUE(w.m_vDetectors[0]->m_vvPointsMirrored[0].empty());
  EXPECT_EQ(w.m_vDetectors[1]->m_vvPointsMirrored[0].size(), w.run().m_vvPointsMirrored[0].size());
}

// Gamma normalisation changes the features but leaves the stored grey image as it was loaded.
TEST(TestFeatures, GammaNormalisationLeavesTheLoadedImage) {
  const std::string dir = scratchDir();
  Window win;
  win.add(writeDetector(dir, "a", {{kExtHesAff, kFeatSIFT, 0, 1000}}));
  REDEvad &w = win.w;
  w.processImage(TEST_DATA_DIR "/fish_128x96.png");
  const OpGrayImage plain = w.run().m_imgGray;
  const std::vector<FeatureVector> plainFeatures = w.run().m_vvFeatures[0];
  w.m_bGammaNorm = true;
  // Emptied before the second run so that what the first run left behind cannot make the features
  // look unchanged.
  w.run().m_vvFeatures[0].clear();
  w.run().m_vvPoints[0].clear();
  w.run().m_vPatches.clear();
  w.processImage(TEST_DATA_DIR "/fish_128x96.png");
  ASSERT_EQ(w.run().m_imgGray.width(), plain.width());
  // Every seventh pixel in each direction is compared with the grey image of the plain run.
  for (int y = 0; y < plain.height(); y += 7)
    for (int x = 0; x < plain.width(); x += 7) EXPECT_EQ(w.run().m_imgGray(x, y), plain(x, y));
  // The features came from the normalised image.
  EXPECT_NE(w.run().m_vvFeatures[0].size() == plainFeatures.size() &&
                w.run().m_vvFeatures[0][0].getData() == plainFeatures[0].getData(),
            true);
}

}  // namespace
