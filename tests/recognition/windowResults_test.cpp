/*
 * Tests the REDEvad window's slots for saving images, saving segmentations, running image-list
 * series and reading and writing files. Each test builds a fresh window and loads images or a
 * detector. It queues file-dialog answers with DialogScript before the slot runs, then checks the
 * files written to a scratch directory, the dialog requests recorded and the text captured by
 * ReportCapture. IDL series tests write an image list with paths relative to the list's directory
 * or absolute, run the series and read the result list back with ImgDescrList.
 */
#include "recognition/constants.h"
#include "recognition/outside/widgets/fileDialogs.h"
#include "recognition/outside/io/imgDescrList.h"
#include "recognition/outside/widgets/qtResizeImg.h"
#include "recognition/redevad.h"

#include "ImageContent/report.h"
#include "testDetector.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Solid RGB32 image of the given size. Tests tell the source and result views apart by giving them
// different sizes, such as 6x4 against 5x3.
QImage colourImage(int w, int h, Qt::GlobalColor c) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

// The answer "run.png" is split at its extension, so the source view goes to run-Src.png and the
// result view to run-Dest.png. Each saved file's size is then checked against the view it came
// from.
TEST(WindowResults, SaveImagesWritesBothViews) {
  const std::string dir = scratchDir();
  REDEvad w;
  w.m_imgSource->loadImage(colourImage(6, 4, Qt::red));
  w.m_imgResult->loadImage(colourImage(5, 3, Qt::blue));
  DialogScript script;
  script.answer(QString::fromStdString(dir + "/run.png")).cancel();
  ReportCapture capture(true);
  // Invoking by name also checks that saveImages is reachable through Qt's meta-object system, not
  // only as a C++ member.
  ASSERT_TRUE(QMetaObject::invokeMethod(&w, "saveImages"));
  EXPECT_EQ(QImage(QString::fromStdString(dir + "/run-Src.png")).size(), QSize(6, 4));
  EXPECT_EQ(QImage(QString::fromStdString(dir + "/run-Dest.png")).size(), QSize(5, 3));
  ASSERT_EQ(script.requests().size(), 1u);
  EXPECT_EQ(script.requests()[0].caption, "Select name for displayed images");
  EXPECT_EQ(script.requests()[0].dir, DIR_RESULTS);
  EXPECT_EQ(script.requests()[0].filter, "Images (*.png);;All files (*.*)");

  // The second call gets the queued cancel, so the captured text must still hold the single
  // destination line from the first call.
  w.saveImages(); // cancelled: nothing more
  EXPECT_EQ(capture.text(), "Destination path is: " + dir + "/run.png\n");
}

// "Save Images" says which files it wrote; with no image loaded there is
// nothing to save, and no name is asked for.
TEST(WindowResults, SaveImagesNamesTheFilesItWrote) {
  const std::string dir = scratchDir();
  const struct {
    const char *what;
    bool image;
    std::string answer, src, dest, status;
  } rows[] = {
      {"a name ending in .png", true, dir + "/run.png", dir + "/run-Src.png",
       dir + "/run-Dest.png",
       "Views saved as " + dir + "/run-Src.png and " + dir + "/run-Dest.png."},
      {"a name without .png", true, dir + "/plain", dir + "/plain-Src.png",
       dir + "/plain-Dest.png",
       "Views saved as " + dir + "/plain-Src.png and " + dir + "/plain-Dest.png."},
      {"no image loaded", false, dir + "/none.png", "", "",
       "Nothing to save: no image is loaded."},
  };
  // Each row uses its own window and script. With no image loaded, the dialog must not be shown at
  // all, so zero requests are expected.
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    REDEvad w;
    if (r.image) {
      w.m_imgSource->loadImage(colourImage(6, 4, Qt::red));
      w.m_imgResult->loadImage(colourImage(5, 3, Qt::blue));
    }
    DialogScript script;
    script.answer(QString::fromStdString(r.answer));
    ReportSilence quiet(true);
    // Clicking the button named "saveImages" tests the wiring from the button to the slot, not
    // just the slot itself.
    w.findChild<QPushButton *>("saveImages")->click();
    EXPECT_EQ(w.statusText().toStdString(), r.status);
    EXPECT_EQ(script.requests().size(), r.image ? 1u : 0u);
    if (r.image) {
      EXPECT_EQ(QImage(QString::fromStdString(r.src)).size(), QSize(6, 4));
      EXPECT_EQ(QImage(QString::fromStdString(r.dest)).size(), QSize(5, 3));
    } else {
      EXPECT_FALSE(fileExists(r.answer));
      EXPECT_FALSE(fileExists(dir + "/none-Src.png"));
    }
  }
}

// Two calls, one answered and one cancelled, must give exactly one warning line and no file. The
// dialog still opens in the codebooks directory.
TEST(WindowResults, SaveSegmentationsOnlyWarns) {
  REDEvad w;
  DialogScript script;
  script.answer("/tmp/x.tab").cancel();
  ReportCapture capture;
  w.saveSegmentationsMatlab();
  w.saveSegmentationsMatlab();
  EXPECT_EQ(capture.text(), "  WARNING: Functionality currently not available!\n");
  EXPECT_EQ(script.requests()[0].dir, DIR_CODEBOOKS);
}

// img1.png is named relative to the list and img2.png by absolute path. The result list must hold
// both as absolute paths, in list order.
TEST(WindowResults, IdlSeriesFromTheDialogsWritesTheResultList) {
  const std::string dir = scratchDir();
  // A relative and an absolute name.
  QDir().mkpath(QString::fromStdString(dir + "/abs"));
  colourImage(40, 30, Qt::gray).save(QString::fromStdString(dir + "/img1.png"));
  colourImage(40, 30, Qt::gray).save(QString::fromStdString(dir + "/abs/img2.png"));
  const std::string idl = writeFile(dir, "list.idl", "\"img1.png\": (1, 2, 3, 4):0.5;\n\"" +
                                                         dir + "/abs/img2.png\".\n");
  REDEvad w;
  // With result and segmentation writing off, the series asks only for the input list and the
  // output name, so exactly two dialog requests are expected.
  ASSERT_FALSE(w.m_bWriteResults || w.m_bWriteSegs);
  {
    ReportSilence quiet(true);
    w.addDetector(QString::fromStdString(writeOneCueDetector(dir)), false);
  }
  DialogScript script;
  script.answer(QString::fromStdString(idl)).answer(QString::fromStdString(dir + "/r.idl"));
  {
    ReportSilence quiet(true);
    ASSERT_TRUE(QMetaObject::invokeMethod(&w, "performIDLTestSeries"));
  }
  EXPECT_EQ(script.requests().size(), 2u); // no directory or text file without writing
  ImgDescrList back;
  std::string error;
  ASSERT_TRUE(back.load(dir + "/r.idl", error)) << error;
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].m_sName, dir + "/img1.png");
  EXPECT_EQ(back[1].m_sName, dir + "/abs/img2.png");
  // The uniform gray image yields no detections, so the rectangle given for img1 in the input list
  // is replaced by an empty list.
  EXPECT_TRUE(back[0].m_vRects.empty()); // replaced by the image's detections
}

TEST(WindowResults, FileSlotsThroughTheWindow) {
  const std::string dir = scratchDir();
  REDEvad w;
  ReportSilence quiet(true);
  GrayImage img(2, 2, 0.5f);
  w.saveImageAscii(img, dir + "/m.tab");
  // The ASCII image is saved under the given name with ".gz" appended.
  EXPECT_TRUE(fileExists(dir + "/m.tab.gz"));
  FeatureVector v;
  // The text "2 1 2", three numbers, must read as a vector of two dimensions.
  EXPECT_TRUE(w.readVector(writeFile(dir, "v.txt", "2 1 2"), v));
  EXPECT_EQ(v.numDims(), 2);
  std::vector<std::string> names;
  std::vector<std::vector<Hypothesis>> annots;
  w.loadExperimentFile(QString::fromStdString(writeFile(dir, "e.txt", "a.png 1 2 3 4 5\n")), names,
                       annots);
  EXPECT_EQ(names, std::vector<std::string>({"a.png"}));
  w.savePFigPGndMatlab(img, img, dir + "/o.mat");
  EXPECT_TRUE(fileExists(dir + "/o.mat"));
}

// Quit, or closing the window, while a series runs: the image under way is
// finished, the series stops and says so, and its result list holds the
// images done, whole.
TEST(WindowResults, QuitDuringASeriesStopsAfterTheCurrentImage) {
  // Two ways of leaving the window are run through the same checks: the Quit button and close().
  struct Case {
    const char *what;
    std::function<void(REDEvad &)> leave;
  } cases[] = {
      {"Quit", [](REDEvad &w) { w.findChild<QPushButton *>("quit")->click(); }},
      {"closing the window", [](REDEvad &w) { w.close(); }},
  };
  // Four images leave room for the series to stop partway, with at least one image finished and
  // fewer than all four listed.
  const unsigned n = 4;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = scratchDir();
    std::string list;
    for (unsigned i = 0; i < n; i++) {
      const std::string name = "img" + std::to_string(i) + ".png";
      colourImage(40, 30, Qt::gray).save(QString::fromStdString(dir + "/" + name));
      // Entries are separated by ";" and the last ends with "."; for n = 4, entry i = 3 gets
      // ".\n".
      list += "\"" + name + "\"" + (i + 1 < n ? ";\n" : ".\n");
    }
    const std::string idl = writeFile(dir, "list.idl", list);
    REDEvad w;
    w.show();
    {
      ReportSilence quiet(true);
      w.addDetector(QString::fromStdString(writeOneCueDetector(dir)), false);
    }
    // Asked as soon as the series lets the window's events run.
    QTimer::singleShot(0, &w, [&w, &c] { c.leave(w); });
    std::string text;
    {
      ReportCapture capture(true);
      // Both list names are passed directly, so no dialog is needed; the two empty strings are the
      // remaining arguments.
      w.performIDLTestSeries(QString::fromStdString(idl), QString::fromStdString(dir + "/r.idl"),
                             QString(), QString());
      text = capture.text();
    }
    ImgDescrList back;
    std::string error;
    ASSERT_TRUE(back.load(dir + "/r.idl", error)) << error;
    ASSERT_GE(back.size(), 1u);
    ASSERT_LT(back.size(), n) << text;
    for (unsigned i = 0; i < back.size(); i++)
      EXPECT_EQ(back[i].m_sName, dir + "/img" + std::to_string(i) + ".png");
    // For example, one finished image gives "Series stopped after image 1 of 4: the window is
    // closing." and no "Processing image 2" line.
    const std::string line = "Series stopped after image " + std::to_string(back.size()) + " of " +
                             std::to_string(n) + ": the window is closing.\n";
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find("Processing image " + std::to_string(back.size() + 1)), std::string::npos)
        << text;
    // A series stopped by closing the window must not be counted as failed.
    EXPECT_FALSE(w.m_bSeriesFailed);
  }
}

} // namespace
