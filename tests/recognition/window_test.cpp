/*
 * Checks REDEvad's main window as it is built: each check box and line edit starts with its
 * setting and drives its own member, the two tables start empty with five columns, the radio
 * buttons choose the ground-plane frame, and parameters are saved and loaded through the scripted
 * file dialogs. The small helpers look widgets up by object name or label and record a test
 * failure, not a crash, when one is missing. Closing sends sigClosed, and deleting the window
 * takes its child widgets along. The last test checks the program's constant names and tables.
 */
#include "recognition/constants.h"
#include "recognition/outside/widgets/fileDialogs.h"
#include "recognition/outside/widgets/qtResizeImg.h"
#include "recognition/redevad.h"

#include "ImageContent/report.h"

#include <QCheckBox>
#include <QPointer>
#include <QSignalSpy>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// A missing widget is recorded as a failure naming it, and null is still returned, so callers must
// check before use.
template <class T> T *child(QWidget &w, const char *name) {
  T *c = w.findChild<T *>(name);
  EXPECT_NE(c, nullptr) << name;
  return c;
}

// Takes the first check box whose label matches exactly.
QCheckBox *boxWithText(QWidget &w, const QString &text) {
  for (QCheckBox *b : w.findChildren<QCheckBox *>())
    if (b->text() == text)
      return b;
  ADD_FAILURE() << "no check box " << text.toStdString();
  return nullptr;
}

// Clears the field, types text and presses Return.
void typeAndReturn(QLineEdit *edit, const QString &text) {
  edit->clear();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

// Reads the whole file into a string; a file that cannot be opened yields an empty string.
std::string fileText(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(MainWindow, StartsWithTheControlsSettings) {
  REDEvad w;
  EXPECT_TRUE(w.m_bShowGUI);
  struct Flag {
    const char *text;
    bool REDEvad::*member;
    bool initial;
  };
  // Each row holds a box label, the member it must drive and the value both start with.
  const Flag flags[] = {
      {"Better RGB->Gray Conversion", &REDEvad::m_bGrayConv, true},
      {"Perform Gamma Normalization", &REDEvad::m_bGammaNorm, false},
      {"Draw Confidence", &REDEvad::m_bDrawConf, true},
      {"Draw Tight BBoxes", &REDEvad::m_bDrawTightBB, false},
      {"Text Output: Main steps", &REDEvad::m_bShowTxtSteps, true},
      {"Text Output: Details", &REDEvad::m_bShowTxtDetails, true},
      {"Text Output: Voting Results", &REDEvad::m_bShowTxtVoting, true},
      {"Text Output: MDL Results", &REDEvad::m_bShowTxtMDL, true},
      {"Show Timings", &REDEvad::m_bShowTimings, true},
      {"Display Interest Points", &REDEvad::m_bShowIntPts, true},
      {"Display Voting Space", &REDEvad::m_bDisplayVS, false},
      {"Display Support", &REDEvad::m_bDisplaySupport, false},
      {"Display Segmentations", &REDEvad::m_bDisplaySegment, true},
      {"Display Result List", &REDEvad::m_bDisplayMultiCue, false},
      {"Write Result Images", &REDEvad::m_bWriteResults, false},
      {"Write Segmentations", &REDEvad::m_bWriteSegs, false},
      {"Do MDL Selection", &REDEvad::m_bDoMDL, true},
      {"Rej. Overl>", &REDEvad::m_bRejectOverlap, false},
      {"Rej. Savings<", &REDEvad::m_bRejectPFig, true},
  };
  for (const Flag &f : flags) {
    SCOPED_TRACE(f.text);
    EXPECT_EQ(w.*f.member, f.initial);
    QCheckBox *box = boxWithText(w, f.text);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->isChecked(), f.initial);
    // Every box drives its own setting, and only that one.
    box->setChecked(!f.initial);
    EXPECT_EQ(w.*f.member, !f.initial);
    // A partly checked box counts as on.
    box->setCheckState(Qt::PartiallyChecked);
    EXPECT_TRUE(w.*f.member);
    box->setChecked(f.initial);
    EXPECT_EQ(w.*f.member, f.initial);
  }
  EXPECT_FLOAT_EQ(w.m_fMaxOverlap, 0.2f);
  EXPECT_FLOAT_EQ(w.m_fMinPFig, 400.0f);
  EXPECT_FLOAT_EQ(w.m_fWeightPFig, 0.95f);
  EXPECT_FLOAT_EQ(w.m_fMinPFigResampled, 45000.0f);
  EXPECT_FLOAT_EQ(w.m_fImgScale, 1.0f);
  EXPECT_FLOAT_EQ(w.m_fWorldScale, 1.0f);
  EXPECT_EQ(w.m_nGPFrame, 0);
  EXPECT_EQ(w.m_qsImgFile, DIR_IMAGES);
  EXPECT_FALSE(w.m_bSilhouettesLoaded);
  EXPECT_EQ(child<QLineEdit>(w, "edovlp")->text(), "0.20");
  EXPECT_EQ(child<QLineEdit>(w, "edpfig")->text(), "400");
  EXPECT_EQ(child<QLineEdit>(w, "edwpfig")->text(), "0.95");
  EXPECT_EQ(child<QLineEdit>(w, "edImgSc")->text(), "1.0");
  EXPECT_EQ(child<QLineEdit>(w, "edWorldSc")->text(), "1.0");
  // Three check boxes share the object name "showtxtd".
  EXPECT_EQ(w.findChildren<QCheckBox *>("showtxtd").size(), 3);
}

TEST(MainWindow, TablesStartEmptyWithTheirColumns) {
  REDEvad w;
  for (QTableWidget *t : {w.m_tblDetectors, w.m_tblCues}) {
    EXPECT_EQ(t->rowCount(), 0);
    EXPECT_EQ(t->columnCount(), 5);
    EXPECT_LE(t->maximumWidth(), 270);
  }
  EXPECT_EQ(w.m_tblDetectors->horizontalHeaderItem(3)->text(), "t_S");
  EXPECT_EQ(w.m_tblCues->horizontalHeaderItem(4)->text(), "MaxSc.");
  EXPECT_GT(w.m_tblDetectors->columnWidth(1), 0);
}

// Pressing Return rewrites each field in its own format and stores the rounded value: the overlap
// 0.257 becomes "0.26" and 0.26.
TEST(MainWindow, ReturnReformatsTheField) {
  REDEvad w;
  QLineEdit *overlap = child<QLineEdit>(w, "edovlp");
  typeAndReturn(overlap, "0.257");
  EXPECT_EQ(overlap->text(), "0.26");
  EXPECT_FLOAT_EQ(w.m_fMaxOverlap, 0.26f);

  QLineEdit *weight = child<QLineEdit>(w, "edwpfig");
  weight->clear();
  QTest::keyClicks(weight, "abc");
  // The weight follows the text as it is typed, so "abc" sets it to 0 before Return is pressed.
  EXPECT_EQ(w.m_fWeightPFig, 0.0f);
  QTest::keyClick(weight, Qt::Key_Return);
  EXPECT_EQ(weight->text(), "0.00");

  struct Field {
    const char *name;
    const char *typed;
    const char *shown;
    float REDEvad::*member;
  };
  // Savings show as a whole number (1234.4 to "1234"), the image scale with two decimals, and the
  // world scale with six.
  const Field fields[] = {
      {"edpfig", "1234.4", "1234", &REDEvad::m_fMinPFig},
      {"edImgSc", "0.123", "0.12", &REDEvad::m_fImgScale},
      {"edWorldSc", "2.5", "2.500000", &REDEvad::m_fWorldScale},
  };
  for (const Field &f : fields) {
    SCOPED_TRACE(f.name);
    QLineEdit *edit = child<QLineEdit>(w, f.name);
    typeAndReturn(edit, f.typed);
    EXPECT_EQ(edit->text(), f.shown);
    // The member holds the value parsed from the text as shown, so the rounding reaches the member
    // as well.
    EXPECT_FLOAT_EQ(w.*f.member, std::stof(f.shown));
  }
}

TEST(MainWindow, RadioButtonsChooseTheGroundPlaneFrame) {
  REDEvad w;
  // "selGPPre" chooses frame 1 and "selGPCur" frame 0.
  child<QRadioButton>(w, "selGPPre")->click();
  EXPECT_EQ(w.m_nGPFrame, 1);
  child<QRadioButton>(w, "selGPCur")->click();
  EXPECT_EQ(w.m_nGPFrame, 0);
}

TEST(MainWindow, SaveParamsWritesTheSectionHeader) {
  REDEvad w;
  const std::string path = TEST_BINARY_DIR "/tests/recognition/window_test.params";
  w.saveParams(path);
  // With no interface parameters of its own, saving writes only the section header.
  EXPECT_EQ(fileText(path), "\n*** Section zaveduva-interface ***\n");
  std::remove(path.c_str());
  // A path in a directory that does not exist is skipped without a report.
  w.saveParams(std::string(TEST_BINARY_DIR "/no/such/dir/x.params")); // skipped silently
}

TEST(MainWindow, ParameterDialogsGoThroughTheSeam) {
  REDEvad w;
  const std::string path = TEST_BINARY_DIR "/tests/recognition/dialog_test.params";
  std::remove(path.c_str());
  DialogScript script;
  // The script answers three dialogs in order: the first save is cancelled, the second gets the
  // path, and the load gets "some.params".
  script.cancel().answer(QString::fromStdString(path)).answer("some.params");
  w.saveParams(true);
  // A cancelled dialog writes nothing.
  EXPECT_FALSE(std::ifstream(path).good());
  w.saveParams(true);
  EXPECT_TRUE(std::ifstream(path).good());
  std::remove(path.c_str());
  ReportCapture capture;
  w.loadParams(true);
  // Loading a name that cannot be read reports that no interface parameters were loaded and names
  // the file.
  EXPECT_EQ(capture.text(),
            "  Loading no main interface parameters...\n    (file was 'some.params')\n");
  // Each dialog is recorded with its kind, start directory and filter, so the test can check what
  // the window asked for.
  ASSERT_EQ(script.requests().size(), 3u);
  EXPECT_EQ(script.requests()[0].kind, DialogRequest::Save);
  EXPECT_EQ(script.requests()[0].dir, DIR_CODEBOOKS);
  EXPECT_EQ(script.requests()[0].filter, "Parameter file (*.params)");
  EXPECT_EQ(script.requests()[2].kind, DialogRequest::Open);
}

TEST(MainWindow, ClosingIsSignalledAndTheWidgetsGoWithTheWindow) {
  auto *w = new REDEvad;
  QSignalSpy closed(w, &REDEvad::sigClosed);
  w->show();
  w->close();
  EXPECT_EQ(closed.count(), 1);
  // QPointer becomes null when its widget is deleted, which shows that the panel, the view and the
  // table are owned by the window.
  const QPointer<QWidget> panel = w->m_veriParams.params();
  const QPointer<QWidget> view = w->m_imgResult2;
  const QPointer<QWidget> table = w->m_tblCues;
  delete w;
  EXPECT_TRUE(panel.isNull());
  EXPECT_TRUE(view.isNull());
  EXPECT_TRUE(table.isNull());
}

TEST(MainWindow, NamesAndTablesOfTheProgram) {
  EXPECT_TRUE(DIR_HOME.endsWith('/'));
  EXPECT_EQ(DIR_IMAGES, DIR_HOME + "images");
  EXPECT_EQ(STR_NAME, "Vodozodiv");
  EXPECT_STREQ(NAMES_FEATURE[13], "SURF128");
  EXPECT_STREQ(NAMES_PATCHEXT[12], "EdgeLap");
  EXPECT_EQ(COL_DETECTION[8], Qt::darkYellow);
  EXPECT_STREQ(COL_COLORNAME[11], "dk cn");
}

} // namespace
