// One run at a time in the window: clicks during a run (from the command
// line or a button) start nothing and change nothing of its results, which
// equal those of a headless run byte for byte; Quit and closing during a run
// end the program after the current image; a run without a loaded detector
// says so.
#include "recognition/outside/detector.h"
#include "recognition/outside/widgets/fileDialogs.h"
#include "recognition/redevad.h"
#include "recognition/startup.h"
#include "recognition/windowAction.h"

#include "ImageContent/report.h"
#include "fishFixture.h"
#include "testDetector.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace {

// The fish scene between two blank photos, and the fish detector.
struct SeriesFiles {
  std::string dir, det, list, scene;
  SeriesFiles() {
    dir = scratchDir();
    EXPECT_EQ(makeFishFixture(dir, "two"), "");
    det = dir + "/fish.det";
    scene = dir + "/scene.png";
    for (const char *name : {"blank1.png", "blank2.png"}) {
      QImage blank(96, 72, QImage::Format_Grayscale8);
      blank.fill(128);
      blank.save(QString::fromStdString(dir + "/" + name));
    }
    list = writeFile(dir, "list.idl", "\"blank1.png\";\n\"scene.png\";\n\"blank2.png\".\n");
  }
};

// Every file of a directory with its bytes.
std::map<std::string, std::string> filesIn(const std::string &dir) {
  std::map<std::string, std::string> files;
  for (const QString &name : QDir(QString::fromStdString(dir)).entryList(QDir::Files))
    files[name.toStdString()] = readFile(dir + "/" + name.toStdString());
  return files;
}

// The last "Final Hypotheses:" listing of a run's text, as printed.
std::string listingText(const std::string &text) {
  const size_t start = text.rfind("Final Hypotheses:");
  if (start == std::string::npos) return std::string();
  return text.substr(start, text.find("=====", start) - start);
}

// The headless run of revovav with these arguments (in dir).
ToolRun headless(const std::string &dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"-c", "QT_QPA_PLATFORM=offscreen exec \"$0\" -nw \"$@\"", kRevovav});
  return runTool("/bin/sh", dir, args);
}

// A file name for a row.
std::string fileNameOf(const char *what) {
  return QString(what).replace(QRegularExpression("[^A-Za-z0-9]"), "_").toStdString();
}

// Does `act` once to the window while it runs an image or a series, as a
// user would click during the run; the window may be made later (by the
// start-up).
class DuringRun {
public:
  explicit DuringRun(std::function<void(REDEvad &)> act) : m_act(std::move(act)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *w = qobject_cast<REDEvad *>(top);
        if (!w || !w->running()) continue;
        m_timer.stop();
        m_status = w->statusText();
        m_act(*w);
        m_statusAfter = w->statusText();
        m_done = true;
        return;
      }
    });
    m_timer.start(0);
  }
  bool done() const { return m_done; }
  QString statusBefore() const { return m_status; }
  QString statusAfter() const { return m_statusAfter; }

private:
  std::function<void(REDEvad &)> m_act;
  QTimer m_timer;
  bool m_done = false;
  QString m_status, m_statusAfter;
};

// The start-up in this process, in window mode, with its event loop when
// no window is kept (a loop still running after a minute ends with 7).
struct WindowStartup {
  WindowStartup(std::vector<std::string> args, bool keep) {
    args.insert(args.begin(), "revovav");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    QTimer hang;
    hang.setSingleShot(true);
    QObject::connect(&hang, &QTimer::timeout, [] { QApplication::exit(7); });
    hang.start(60000);
    ReportCapture capture(true);
    status = revovavStartup((int)args.size(), argv.data(), keep ? &window : nullptr);
    output = capture.text();
  }
  int status;
  std::string output;
  std::unique_ptr<REDEvad> window;
};

DetectorWidget *detectorWindow(REDEvad &w) {
  return w.m_vDetectorWidgets.empty() ? nullptr : w.m_vDetectorWidgets[0];
}

// Loads a detector into the window without its messages.
void addDetectorQuietly(REDEvad &w, const std::string &det) {
  ReportSilence quiet(true);
  w.addDetector(QString::fromStdString(det), false);
}

void clickIn(QWidget *top, const char *name) {
  ASSERT_NE(top, nullptr);
  QPushButton *b = top->findChild<QPushButton *>(name);
  ASSERT_NE(b, nullptr) << name;
  QTest::mouseClick(b, Qt::LeftButton);
}

// A control clicked, or its slot reached, during a run.
struct Click {
  const char *what;
  std::function<void(REDEvad &)> act;
  bool refusedAloud;  // the slot itself was reached: the status line says why not
};

const std::vector<Click> &clicks(const std::string &scene) {
  static const std::vector<Click> rows = {
      {"Process Test Image", [](REDEvad &w) { clickIn(&w, "procTest"); }, false},
      {"Perform IDL Test", [](REDEvad &w) { clickIn(&w, "testSeries"); }, false},
      {"Load Test Image", [](REDEvad &w) { clickIn(&w, "load"); }, false},
      {"Add Detector", [](REDEvad &w) { clickIn(&w, "addDet"); }, false},
      {"Clear Detector", [](REDEvad &w) { clickIn(detectorWindow(w), "btnClear"); }, false},
      {"Load Detector", [](REDEvad &w) { clickIn(detectorWindow(w), "btnLoad"); }, false},
      {"Do MDL Selection",
       [](REDEvad &w) { QTest::mouseClick(w.m_chkDoMDL, Qt::LeftButton); }, false},
      {"K2/K0 typed",
       [](REDEvad &w) {
         QLineEdit *e = w.findChild<QLineEdit *>("edwpfig");
         QTest::keyClicks(e, "7");
         QTest::keyClick(e, Qt::Key_Return);
       },
       false},
      {"Clear Detector reached",
       [](REDEvad &w) { emit detectorWindow(w)->sigClearDetectorClicked(); }, true},
      {"Process Test Image reached",
       [scene](REDEvad &w) { w.processTestImgStd(QString::fromStdString(scene)); }, true},
      {"Perform IDL Test reached",
       [](REDEvad &w) { QMetaObject::invokeMethod(&w, "performIDLTestSeries"); }, true},
  };
  return rows;
}

// Each click during a command-line series: nothing is asked, started or
// changed; the result list, the text results and the result images are
// those of the headless run, and the status line gives its count.
TEST(WindowOneRun, ClicksDuringASeriesChangeNothingOfItsResults) {
  SeriesFiles f;
  const ToolRun ref = headless(f.dir, {"-det", f.det, "-idl", f.list, "-out", f.dir + "/ref.idl",
                                       "-odir", f.dir + "/ref", "-timings", "0"});
  ASSERT_EQ(ref.status, 0) << ref.output;
  const std::string refList = readFile(f.dir + "/ref.idl");
  ASSERT_NE(refList.find("scene.png\": ("), std::string::npos) << refList;
  const std::map<std::string, std::string> refFiles = filesIn(f.dir + "/ref");

  for (const Click &c : clicks(f.scene)) {
    SCOPED_TRACE(c.what);
    const std::string out = f.dir + "/" + fileNameOf(c.what);
    DialogScript script;
    script.answer(QString::fromStdString(f.scene)).answer(QString::fromStdString(f.list));
    DuringRun during(c.act);
    WindowStartup run({"-det", f.det, "-idl", f.list, "-out", out + ".idl", "-odir", out,
                       "-timings", "0"},
                      true);
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(during.done());
    EXPECT_EQ(script.requests().size(), 0u) << "a file dialog was opened";
    EXPECT_EQ(readFile(out + ".idl"), refList);
    EXPECT_EQ(filesIn(out), refFiles);
    EXPECT_EQ(run.window->statusText().toStdString(), "Series done: 3 images, 2 detections.");
    if (c.refusedAloud) {
      EXPECT_TRUE(during.statusAfter().startsWith("Busy: ")) << during.statusAfter().toStdString();
    }
    // Everything is enabled again after the run.
    EXPECT_TRUE(run.window->findChild<QPushButton *>("procTest")->isEnabled());
    EXPECT_TRUE(detectorWindow(*run.window)->isEnabled());
    EXPECT_EQ(run.window->m_nNumDetectors, 1u);
  }
}

// The quick sibling of the test above, for both trees: a series of blank
// images with a detector that finds nothing; a click on "Process Test
// Image" and its slot reached during it open no dialog and run nothing.
TEST(WindowOneRun, ARunStartingClickDuringASeriesOfBlankImagesRunsNothing) {
  const std::string dir = scratchDir();
  std::string list, written;  // the list, and the result list of its images
  for (int i = 0; i < 3; i++) {
    QImage blank(40, 30, QImage::Format_Grayscale8);
    blank.fill(100 + 20 * i);
    const std::string name = "b" + std::to_string(i) + ".png";
    blank.save(QString::fromStdString(dir + "/" + name));
    list += "\"" + name + "\"" + (i < 2 ? ";\n" : ".\n");
    written += "\"" + dir + "/" + name + "\"" + (i < 2 ? ";\n" : ".\n");
  }
  writeFile(dir, "list.idl", list);
  REDEvad w;
  w.show();
  ReportSilence quiet(true);
  w.addDetector(QString::fromStdString(writeOneCueDetector(dir)), false);
  DialogScript script;
  script.answer(QString::fromStdString(dir + "/b0.png"));
  DuringRun during([&dir](REDEvad &w) {
    clickIn(&w, "procTest");
    w.processTestImgStd(QString::fromStdString(dir + "/b1.png"));
  });
  w.performIDLTestSeries(QString::fromStdString(dir + "/list.idl"),
                         QString::fromStdString(dir + "/r.idl"), QString(), QString());
  ASSERT_TRUE(during.done());
  EXPECT_EQ(script.requests().size(), 0u);
  EXPECT_TRUE(during.statusAfter().startsWith("Busy: \"Process Test Image\" has to wait"))
      << during.statusAfter().toStdString();
  EXPECT_EQ(readFile(dir + "/r.idl"), written);
  EXPECT_EQ(w.statusText().toStdString(), "Series done: 3 images, 0 detections.");
  EXPECT_TRUE(w.findChild<QPushButton *>("procTest")->isEnabled());
}

// The same clicks during a single image's run from the "Process Test Image"
// button: its final listing is the headless run's.
TEST(WindowOneRun, ClicksDuringAnImageChangeNothingOfItsResult) {
  SeriesFiles f;
  const ToolRun ref = headless(f.dir, {"-det", f.det, "-img", f.scene, "-timings", "0"});
  ASSERT_EQ(ref.status, 0) << ref.output;
  const std::string refListing = listingText(ref.output);
  ASSERT_NE(refListing.find(" 2. "), std::string::npos) << ref.output;

  REDEvad w;
  w.show();
  addDetectorQuietly(w, f.det);
  w.m_chkShowTimings->setChecked(false);
  w.m_chkShowIntPts->setChecked(false);
  const float weight = w.m_fWeightPFig;  // the detector's
  for (const Click &c : clicks(f.dir + "/blank1.png")) {
    SCOPED_TRACE(c.what);
    DialogScript script;
    script.answer(QString::fromStdString(f.scene)).answer(QString::fromStdString(f.list));
    DuringRun during(c.act);
    std::string text;
    {
      ReportCapture capture(true);
      clickIn(&w, "procTest");
      text = capture.text();
    }
    ASSERT_TRUE(during.done());
    EXPECT_EQ(script.requests().size(), 1u) << "only the button's own dialog";
    EXPECT_EQ(listingText(text), refListing);
    EXPECT_EQ(text.find("Final Hypotheses:"), text.rfind("Final Hypotheses:")) << text;
    EXPECT_EQ(w.m_vHypos.size(), 2u);
    EXPECT_EQ(w.statusText().toStdString(), "scene.png: 2 detections.");
    if (c.refusedAloud) {
      EXPECT_TRUE(during.statusAfter().startsWith("Busy: ")) << during.statusAfter().toStdString();
    }
    EXPECT_EQ(w.m_nNumDetectors, 1u);
    EXPECT_FLOAT_EQ(w.m_fWeightPFig, weight);
    EXPECT_TRUE(w.m_bDoMDL);
  }
}

// Quit, or closing the window, during a run started on the command line:
// acknowledged at once, the program ends after the current image (no event
// loop is left running), with the detector window closed, status 0 and the
// result list of the images done.
TEST(WindowOneRun, QuitOrCloseDuringACommandLineRunEndsTheProgram) {
  SeriesFiles f;
  struct Case {
    const char *what;
    bool series;
    std::function<void(REDEvad &)> leave;
  } cases[] = {
      {"Quit, series", true, [](REDEvad &w) { clickIn(&w, "quit"); }},
      {"close, series", true, [](REDEvad &w) { w.close(); }},
      {"Quit, image", false, [](REDEvad &w) { clickIn(&w, "quit"); }},
      {"close, image", false, [](REDEvad &w) { w.close(); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = f.dir + "/" + fileNameOf(c.what);
    bool detectorWindowOpenAtTheEnd = true;
    DuringRun during([&](REDEvad &w) {
      QObject::connect(&w, &REDEvad::sigClosed, [&w, &detectorWindowOpenAtTheEnd] {
        detectorWindowOpenAtTheEnd = detectorWindow(w)->isVisible();
      });
      c.leave(w);
    });
    std::vector<std::string> args = {"-det", f.det, "-timings", "0"};
    if (c.series)
      args.insert(args.end(), {"-idl", f.list, "-out", out + ".idl"});
    else
      args.insert(args.end(), {"-img", f.scene});
    WindowStartup run(args, false);
    EXPECT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(during.done());
    EXPECT_TRUE(during.statusAfter().endsWith("after the current image ..."))
        << during.statusAfter().toStdString();
    EXPECT_FALSE(detectorWindowOpenAtTheEnd);
    if (c.series) {
      // The list holds the first image alone.
      const std::string list = readFile(out + ".idl");
      EXPECT_EQ(list.find('\n'), list.size() - 1) << list;
      EXPECT_NE(list.find("blank1.png\".\n"), std::string::npos) << list;
      EXPECT_NE(run.output.find("Series stopped after image 1 of 3: the window is closing."),
                std::string::npos)
          << run.output;
    } else {
      EXPECT_NE(listingText(run.output).find(" 2. "), std::string::npos) << run.output;
    }
  }
}

// Acts once on the window when `when` holds for it (checked at every event
// processing), as a user would click then.
class WhenWindow {
public:
  WhenWindow(std::function<bool(REDEvad &)> when, std::function<void(REDEvad &)> act)
      : m_when(std::move(when)), m_act(std::move(act)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *w = qobject_cast<REDEvad *>(top);
        if (!w || !m_when(*w)) continue;
        m_timer.stop();
        m_done = true;
        m_act(*w);
        m_status = w->statusText();
        return;
      }
    });
    m_timer.start(0);
  }
  bool done() const { return m_done; }
  QString statusAfter() const { return m_status; }

private:
  std::function<bool(REDEvad &)> m_when;
  std::function<void(REDEvad &)> m_act;
  QTimer m_timer;
  bool m_done = false;
  QString m_status;
};

// Quit while the command line's first detector loads: said at once; that
// detector is loaded whole, the next one is not, no image is run, and the
// program ends with every window closed.
TEST(WindowOneRun, QuitDuringDetectorLoadingEndsTheProgramWithoutARun) {
  SeriesFiles f;
  WhenWindow quit([](REDEvad &w) { return w.busy() && w.m_vDetectors.size() == 1; },
                  [](REDEvad &w) { clickIn(&w, "quit"); });
  WindowStartup run({"-det", f.det, "-det", f.det, "-img", f.scene, "-timings", "0"}, true);
  EXPECT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(quit.done());
  EXPECT_EQ(quit.statusAfter().toStdString(), "Quitting when what is in progress is done ...");
  ASSERT_TRUE(run.window);
  EXPECT_EQ(run.window->m_nNumDetectors, 1u);
  EXPECT_GT(run.window->m_vDetectors[0]->m_nNumCues, 0u);
  EXPECT_EQ(run.output.find("Extracting image features"), std::string::npos) << run.output;
  EXPECT_FALSE(run.window->isVisible());
  for (DetectorWidget *d : run.window->m_vDetectorWidgets) EXPECT_FALSE(d->isVisible());
}

// Quit once the command line's run is done and the window waits for the
// user: the event loop ends at once, with status 0.
TEST(WindowOneRun, QuitAfterACommandLineRunEndsTheEventLoop) {
  SeriesFiles f;
  WhenWindow quit([](REDEvad &w) { return !w.busy() && QThread::currentThread()->loopLevel() > 0; },
                  [](REDEvad &w) { clickIn(&w, "quit"); });
  WindowStartup run({"-det", f.det, "-img", f.dir + "/blank1.png", "-timings", "0"}, false);
  EXPECT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(quit.done());
  bool ok = false;
  EXPECT_TRUE(finalListing(run.output, ok).empty());
  EXPECT_TRUE(ok) << run.output;
}

// The fish scene tiled 2 x 2: its features take long enough for the
// window to answer clicks while the worker thread extracts them.
std::string tiledScene(const SeriesFiles &f) {
  const QImage scene(QString::fromStdString(f.scene));
  QImage tiled(scene.width() * 2, scene.height() * 2, scene.format());
  for (int ty = 0; ty < 2; ty++)
    for (int tx = 0; tx < 2; tx++)
      for (int y = 0; y < scene.height(); y++)
        for (int x = 0; x < scene.width(); x++)
          tiled.setPixel(tx * scene.width() + x, ty * scene.height() + y, scene.pixel(x, y));
  const std::string name = f.dir + "/tiled.png";
  tiled.save(QString::fromStdString(name));
  return name;
}

// Clicks, and every public slot that would start a run or change the
// detectors or the image, reached while the worker thread of a run is
// running: each is refused and the run's result is the headless one.
TEST(WindowOneRun, ClicksWhileTheWorkerThreadRunsChangeNothing) {
  SeriesFiles f;
  const std::string tiled = tiledScene(f);
  const ToolRun ref = headless(f.dir, {"-det", f.det, "-img", tiled, "-timings", "0"});
  ASSERT_EQ(ref.status, 0) << ref.output;
  const std::string refListing = listingText(ref.output);
  ASSERT_NE(refListing.find(" 2. "), std::string::npos) << ref.output;

  REDEvad w;
  w.show();
  addDetectorQuietly(w, f.det);
  w.m_chkShowTimings->setChecked(false);
  const QString blank = QString::fromStdString(f.dir + "/blank1.png");
  const QString out = QString::fromStdString(f.dir + "/reached");
  std::vector<Click> rows = clicks(f.dir + "/blank1.png");
  rows.push_back({"loadImage reached", [blank](REDEvad &w) { w.loadImage(blank); }, true});
  rows.push_back({"processImage reached", [blank](REDEvad &w) { w.processImage(blank); }, true});
  rows.push_back({"processTestImg reached",
                  [blank](REDEvad &w) {
                    std::vector<Hypothesis> h, t;
                    std::vector<OpGrayImage> a, b, c;
                    w.processTestImg(blank, 0, h, t, a, b, c, true);
                  },
                  true});
  rows.push_back({"processTestImgIDL reached",
                  [blank, out](REDEvad &w) {
                    std::vector<Hypothesis> h;
                    ImgDescr initial, tight;
                    w.slotSetWriteResultsOnOff(1);
                    w.processTestImgIDL(blank, 0, out, h, initial, tight, false);
                    w.slotSetWriteResultsOnOff(0);
                  },
                  true});
  rows.push_back({"addDetector reached",
                  [&f](REDEvad &w) { w.addDetector(QString::fromStdString(f.det), false); }, true});
  DialogScript script;
  script.answer(QString::fromStdString(f.scene)).answer(QString::fromStdString(f.list));
  std::vector<std::string> notRefused;
  WhenWindow during([](REDEvad &w) { return w.workerRunning(); },
                    [&](REDEvad &w) {
                      for (const Click &c : rows) {
                        w.showStatus(QString());
                        c.act(w);
                        if (c.refusedAloud && !w.statusText().startsWith("Busy: "))
                          notRefused.push_back(c.what);
                      }
                    });
  std::string text;
  {
    ReportCapture capture(true);
    w.processTestImgStd(QString::fromStdString(tiled));
    text = capture.text();
  }
  ASSERT_TRUE(during.done());
  EXPECT_EQ(notRefused, std::vector<std::string>());
  EXPECT_EQ(script.requests().size(), 0u);
  EXPECT_EQ(listingText(text), refListing);
  EXPECT_EQ(text.find("Final Hypotheses:"), text.rfind("Final Hypotheses:")) << text;
  EXPECT_EQ(w.statusText().toStdString(), "tiled.png: 8 detections.");
  EXPECT_EQ(w.m_nNumDetectors, 1u);
  EXPECT_TRUE(w.m_bDoMDL);
  EXPECT_EQ(w.run().m_sImgName, "tiled.png");
  EXPECT_FALSE(QDir(out).exists());
  EXPECT_TRUE(w.findChild<QPushButton *>("procTest")->isEnabled());
}

// What the worker thread throws, or the event processing while it runs,
// ends the run as headless (the exception goes on, for the program to end
// with its message and 255): the thread is joined first, and the window
// takes actions again.
TEST(WindowOneRun, AnExceptionWhileTheWorkerRunsJoinsItAndGoesOn) {
  const struct {
    const char *what;
    bool fromWorker;
  } rows[] = {{"from the worker", true}, {"from the event processing", false}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    REDEvad w;
    w.show();
    std::atomic<bool> stop{false};
    WhenWindow thrower([](REDEvad &w) { return w.workerRunning(); },
                       [&r, &stop](REDEvad &) {
                         if (r.fromWorker) return;
                         stop = true;
                         throw std::bad_alloc();
                       });
    bool threw = false;
    try {
      WindowAction action(w, WindowAction::Run, "A test", "Testing ...");
      w.whileWindowPaints([&] {
        for (int i = 0; i < 2000 && !stop; i++)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (r.fromWorker) throw std::bad_alloc();
      });
    } catch (const std::bad_alloc &) {
      threw = true;
    }
    EXPECT_TRUE(threw);
    EXPECT_TRUE(thrower.done());
    EXPECT_FALSE(w.workerRunning());
    EXPECT_FALSE(w.busy());
    EXPECT_TRUE(w.findChild<QPushButton *>("procTest")->isEnabled());
  }
}

// A run without a loaded detector (no row, an empty or a cleared row):
// an image says that no detector is loaded; a series is refused before its
// first image, on the status line and in the terminal, and writes no list.
TEST(WindowOneRun, ARunWithoutALoadedDetectorSaysSoAndASeriesWritesNoList) {
  SeriesFiles f;
  struct Case {
    const char *what;
    std::function<void(REDEvad &)> prepare;
    const char *imageStatus;
  } cases[] = {
      {"no row", [](REDEvad &) {},
       "scene.png: no detector is loaded, so nothing was detected (load one with \"Add "
       "Detector\")."},
      {"empty row",
       [](REDEvad &w) {
         DialogScript script;
         script.cancel();
         clickIn(&w, "addDet");
       },
       "scene.png: no detector is loaded, so nothing was detected (load a detector file "
       "with \"Load Detector\" in its window)."},
      {"cleared row",
       [&f](REDEvad &w) {
         w.addDetector(QString::fromStdString(f.det), false);
         clickIn(detectorWindow(w), "btnClear");
       },
       "scene.png: no detector is loaded, so nothing was detected (load a detector file "
       "with \"Load Detector\" in its window)."},
  };
  const std::string refused = "ERROR: no detector is loaded, so the series was not run.";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    REDEvad w;
    w.show();
    {
      ReportSilence quiet(true);
      c.prepare(w);
      w.processTestImgStd(QString::fromStdString(f.scene));
    }
    EXPECT_EQ(w.statusText().toStdString(), c.imageStatus);
    const std::string out = f.dir + "/" + fileNameOf(c.what) + ".idl";
    std::string text;
    {
      ReportCapture capture(true);
      w.performIDLTestSeries(QString::fromStdString(f.list), QString::fromStdString(out),
                             QString(), QString());
      text = capture.text();
    }
    EXPECT_EQ(w.statusText().toStdString(), refused);
    EXPECT_NE(text.find(refused + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Processing image"), std::string::npos) << text;
    EXPECT_FALSE(fileExists(out));
    EXPECT_TRUE(w.m_bSeriesFailed);
  }
}

// An image of a series that cannot be read is reported and left out of the
// result list and the text results; the others keep their places, and the
// series fails at its end.
TEST(WindowOneRun, AnUnreadableImageOfASeriesIsNotListed) {
  const std::string dir = scratchDir();
  for (const char *name : {"b0.png", "b2.png"}) {
    QImage blank(40, 30, QImage::Format_Grayscale8);
    blank.fill(120);
    blank.save(QString::fromStdString(dir + "/" + name));
  }
  writeFile(dir, "text.png", "not an image\n");
  writeFile(dir, "list.idl", "\"b0.png\";\n\"text.png\";\n\"b2.png\".\n");
  REDEvad w;
  w.show();
  addDetectorQuietly(w, writeOneCueDetector(dir));
  w.m_chkWriteResults->setChecked(true);
  std::string text;
  {
    ReportCapture capture(true);
    w.performIDLTestSeries(QString::fromStdString(dir + "/list.idl"),
                           QString::fromStdString(dir + "/r.idl"),
                           QString::fromStdString(dir + "/res"),
                           QString::fromStdString(dir + "/res/results.txt"));
    text = capture.text();
  }
  EXPECT_EQ(readFile(dir + "/r.idl"), "\"" + dir + "/b0.png\";\n\"" + dir + "/b2.png\".\n");
  EXPECT_NE(text.find("Error in REDEvad::loadImage(): Couldn't read image"), std::string::npos)
      << text;
  EXPECT_NE(text.find("ERROR: 1 of 3 image(s) could not be read!"), std::string::npos) << text;
  EXPECT_TRUE(w.m_bSeriesFailed);
  EXPECT_TRUE(fileExists(dir + "/res/b0-detect.png"));
  EXPECT_FALSE(fileExists(dir + "/res/text-detect.png"));
  // No text line names the second image (numbered 1).
  std::istringstream lines(readFile(dir + "/res/results.txt"));
  for (std::string line; std::getline(lines, line);) EXPECT_NE(line.rfind("1  ", 0), 0u) << line;
}

} // namespace
