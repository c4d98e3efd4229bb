#include "startup.h"

#include "programFrame/heapReuse.h"
#include "programFrame/outputFiles.h"
#include "ImageContent/report.h"
#include "recognition/constants.h"
#include "recognition/extractionAhead.h"
#include "recognition/outside/io/fileNames.h"
#include "recognition/outside/io/imageReading.h"
#include "recognition/outside/io/imgDescrList.h"
#include "recognition/seriesMemory.h"
#include "recognition/outside/widgets/qtImgBrowser.h"
#include "recognition/outside/io/textNumbers.h"
#include "recognition/redevad.h"

#include <QApplication>
#include <QCheckBox>
#include <cstdio>
#include <sys/stat.h>
#include <cstdlib>
#include <iostream>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

bool takesValue(const QString &e) {
  static const QStringList options = {"-par",  "-t",   "-minsc", "-maxsc", "-imagesc",
                                      "-worldsc", "-det", "-img", "-idl", "-out",
                                      "-odir", "-timings"};
  return options.contains(e);
}

} // namespace

RevovavOptions scanCommandLine(const QStringList &args, std::ostream *notes) {
  RevovavOptions o;
  auto refuse = [&o](const QString &error) {
    if (o.usageError.isEmpty()) o.usageError = error;
  };
  for (int i = 1; i < args.size(); ++i) {
    const QString &e = args[i];
    if (e == "-h" || e == "-help" || e == "--help") {
      o.help = true;
      return o;
    }
    if (takesValue(e) && i + 1 >= args.size()) {
      refuse("ERROR: Option " + e + " needs a value!");
      continue;
    }
    // Options with a value consume the next element.
    auto value = [&]() { return args[++i]; };
    // A number option's value; text that is no number reads as 0, an
    // infinity or NaN is kept for refusal.
    auto number = [&]() {
      const QString &v = args[++i];
      if (o.nonFiniteOption.isEmpty() && textIsNonFinite(v)) {
        o.nonFiniteOption = e;
        o.nonFiniteValue = v;
      }
      return textToFloat(v);
    };
    if (e == "-nw") {
      o.windowMode = false;
    } else if (e == "-par") {
      o.paramFile = value();
      if (notes)
        *notes << "WARNING: Parameter file not implemented yet => ignoring..." << std::endl;
    } else if (e == "-t") {
      o.threshold = number();
      o.thresholdGiven = true;
    } else if (e == "-minsc") {
      o.minScale = number();
      o.scalesGiven = true;
    } else if (e == "-maxsc") {
      o.maxScale = number();
      o.scalesGiven = true;
    } else if (e == "-imagesc") {
      o.imageScale = number();
    } else if (e == "-worldsc") {
      o.worldScale = number();
    } else if (e == "-nomdl") {
      o.doMDL = false;
    } else if (e == "-det") {
      o.detectorFiles << value();
    } else if (e == "-img") {
      o.testImage = value();
      o.imageGiven = true;
    } else if (e == "-idl") {
      o.idlFile = value();
      o.idlGiven = true;
    } else if (e == "-out") {
      o.resultFile = value();
      o.resultFileGiven = true;
      // An empty name is no file: the series would write its list nowhere.
      if (o.resultFile.isEmpty()) refuse("ERROR: Value '' of -out is not a file name!");
    } else if (e == "-odir") {
      o.resultDir = value();
      o.resultDirGiven = true;
    } else if (e == "-timings") {
      // On (1) or off (0); anything else, also a fraction or a word, is
      // refused rather than read as one of them.
      const QString v = value();
      if (v != "0" && v != "1") refuse("ERROR: Value '" + v + "' of -timings must be 0 or 1!");
      o.timings = v == "1";
    } else if (e == "-q") {
      o.quiet = true;
      o.verbose = false;
      o.veryVerbose = false;
    } else if (e == "-v") {
      o.verbose = true;
    } else if (e == "-vv") {
      o.verbose = true;
      o.veryVerbose = true;
    } else if (e.startsWith('-')) {
      refuse("ERROR: Unknown option '" + e + "'!");
    } else {
      refuse("ERROR: Unexpected argument '" + e + "' (every file is given after its option)!");
    }
  }
  return o;
}

namespace {

QStringList argumentList(int argc, char **argv) {
  QStringList list;
  for (int i = 0; i < argc; ++i)
    list << qtName(argv[i]);
  return list;
}

void printHelp() {
  std::cout << STR_NAME.toStdString() << " " << STR_VERSION.toStdString() << std::endl
            << std::endl
            << usage << std::endl;
}

// Usage errors and result-file defaults. Returns false after an error.
bool checkCombination(RevovavOptions &o) {
  if (o.imageGiven && o.idlGiven) {
    reportErr() << "ERROR: Please specify either an input image, "
                << "or an input IDL file, but not both!" << std::endl;
    return false;
  }
  if (!o.windowMode && !o.imageGiven && !o.idlGiven) {
    reportErr() << "ERROR: In order to execute without GUI, you need to specify "
                << "either an input image, or an input IDL file!" << std::endl;
    return false;
  }
  // Without a detector a headless run has nothing to find.
  if (!o.windowMode && o.detectorFiles.isEmpty()) {
    reportErr() << "ERROR: In order to execute without GUI, you need to specify "
                << "at least one detector (-det FILE)!" << std::endl;
    return false;
  }
  // A quiet run prints only errors and warnings: the default name is
  // said only in the others.
  if (o.idlGiven && !o.resultFileGiven) {
    if (!o.quiet)
      reportErr() << "No result file specified. Writing results to '"
                  << localName(o.resultFile) << "'..." << std::endl;
    o.resultFileGiven = true;
  }
  // One image with a result directory runs as a one-image series; its
  // result list is written only where -out names it, never over a file of
  // the working folder the user did not name.
  if (o.imageGiven && o.resultDirGiven && !o.resultFileGiven && !o.quiet)
    reportErr() << "Specified result dir, but no result file. Writing no result list..."
                << std::endl;
  return true;
}

// Creates the result directory (one level) when nothing of that name exists.
// A name taken by something that is not a directory cannot hold the results.
bool prepareResultDir(const QString &dir, bool quiet) {
  const std::string name = localName(dir);
  if (isDirectory(name)) {
    // The results are written into it: it must take new files.
    if (canWriteOutput(name + "/results.txt"))
      return true;
    reportErr() << "ERROR: Result directory '" << name << "' is not writable!"
                << std::endl;
    return false;
  }
  if (!nameExists(name)) {
    if (!quiet)
      reportErr() << "Creating result directory '" << name << "'..." << std::endl;
    // Another run sharing the directory may have made it a moment ago.
    if (mkdir(name.c_str(), 0777) == 0 || isDirectory(name))
      return true;
  }
  reportErr() << "ERROR: Couldn't create result directory!" << std::endl;
  return false;
}

// Switches a check box and calls its slot, as a click would.
void setBox(REDEvad &w, QCheckBox *box, bool on, void (REDEvad::*slot)(int)) {
  box->setChecked(on);
  (w.*slot)(on ? 1 : 0);
}

QString number(float v) { return QString::number(v, 'g', 6); }

void pushSettings(REDEvad &w, const RevovavOptions &o) {
  w.slotSetMinPFig(number(o.threshold));
  w.slotUpdateMinPFig();
  setBox(w, w.m_chkDoMDL, o.doMDL, &REDEvad::slotSetDoMDLOnOff);
  w.slotSetImgScale(number(o.imageScale));
  w.slotUpdateImgScale();
  w.slotSetWorldScale(number(o.worldScale));
  w.slotUpdateWorldScale();
  if (o.resultDirGiven) {
    setBox(w, w.m_chkWriteResults, true, &REDEvad::slotSetWriteResultsOnOff);
    setBox(w, w.m_chkWriteSegs, true, &REDEvad::slotSetWriteSegsOnOff);
  }
  setBox(w, w.m_chkShowIntPts, false, &REDEvad::slotSetShowIntPtsOnOff);
  setBox(w, w.m_chkShowTimings, o.timings, &REDEvad::slotSetShowTimingsOnOff);
  if (o.quiet) {
    setBox(w, w.m_chkShowTxtSteps, false, &REDEvad::slotSetShowTxtStepsOnOff);
    setBox(w, w.m_chkShowTxtDetails, false, &REDEvad::slotSetShowTxtDetailsOnOff);
    setBox(w, w.m_chkShowTxtVoting, false, &REDEvad::slotSetShowTxtVotingOnOff);
    setBox(w, w.m_chkShowTxtMDL, false, &REDEvad::slotSetShowTxtMDLOnOff);
  } else if (o.verbose) {
    setBox(w, w.m_chkShowTxtSteps, true, &REDEvad::slotSetShowTxtStepsOnOff);
    setBox(w, w.m_chkShowTxtVoting, true, &REDEvad::slotSetShowTxtVotingOnOff);
    setBox(w, w.m_chkShowTxtMDL, true, &REDEvad::slotSetShowTxtMDLOnOff);
  } else {
    setBox(w, w.m_chkShowTxtVoting, false, &REDEvad::slotSetShowTxtVotingOnOff);
    setBox(w, w.m_chkShowTxtMDL, false, &REDEvad::slotSetShowTxtMDLOnOff);
  }
  setBox(w, w.m_chkShowTxtDetails, o.veryVerbose && !o.quiet,
         &REDEvad::slotSetShowTxtDetailsOnOff);
}

// Loads the detectors in command-line order; a detector that cannot be
// loaded leaves no trace in the window. False when one could not be loaded;
// scalesRefused when the scale range of the command line does not fit a
// detector's voting space (the loading stops there). Both after a message.
bool loadDetectors(REDEvad &w, const RevovavOptions &o, bool &scalesRefused) {
  scalesRefused = false;
  bool allLoaded = true;
  for (int i = 0; i < o.detectorFiles.size(); ++i) {
    // Quit or a close while a detector loaded: the program ends, and the
    // others are not loaded.
    if (w.m_bQuitAsked) break;
    if (!o.quiet)
      reportOut() << std::endl
                  << "Loading detector " << i << ": '" << localName(o.detectorFiles[i])
                  << "'..." << std::endl;
    const unsigned before = w.m_nNumDetectors;
    w.addDetector(o.detectorFiles[i], o.verbose && !o.quiet);
    if (w.m_nNumDetectors == before) {
      reportErr() << "ERROR: Couldn't load detector '" << localName(o.detectorFiles[i])
                  << "'!" << std::endl;
      allLoaded = false;
      continue;
    }
    if (o.scalesGiven) {
      RecoGUI *reco = w.getRecoParams((int)before).params();
      reco->slotSetScaleMin(QString::number(o.minScale));
      reco->slotUpdateScaleMin();
      reco->slotSetScaleMax(QString::number(o.maxScale));
      reco->slotUpdateScaleMax();
      std::string why;
      if (!scaleRangeFits(reco->values(), why)) {
        reportErr() << "ERROR: Scale range " << o.minScale << " to " << o.maxScale
                    << " of detector " << before << " refused: " << why << "!" << std::endl;
        scalesRefused = true;
        return false;
      }
    }
  }
  // Every loaded detector sets the window's MDL threshold from its own
  // minimum savings, which then stand; a threshold given with -t is pushed
  // again so that it wins over them.
  if (!o.detectorFiles.isEmpty() && o.thresholdGiven) {
    w.slotSetMinPFig(number(o.threshold));
    w.slotUpdateMinPFig();
  }
  return allLoaded;
}

// False when a headless run failed: an image could not be read, or its
// series failed (list unread, result file refused or not written).
bool runBatchJob(REDEvad &w, const RevovavOptions &o) {
  w.m_bSeriesFailed = false;
  const QString dir = o.resultDirGiven ? o.resultDir : QString();
  const QString textResults = o.resultDirGiven ? o.resultDir + "/results.txt" : QString();
  if (o.imageGiven && (o.resultFileGiven || o.resultDirGiven)) {
    // A one-image series: the image list holds only the test image; without
    // -out it writes no result list.
    ImgDescrList list;
    list.findOrCreate(localName(o.testImage));
    w.performIDLTestSeries(list, QString(), o.resultFileGiven ? o.resultFile : QString(), dir,
                           textResults);
  } else if (o.imageGiven) {
    w.processTestImgStd(o.testImage);
    if (!o.windowMode && !w.run().m_bImageRead) return false;
  } else if (o.idlGiven) {
    w.performIDLTestSeries(o.idlFile, o.resultFile, dir, textResults);
  }
  return o.windowMode || !w.m_bSeriesFailed;
}

} // namespace

namespace {
// Set by revovavProcess: the run may end the process itself.
bool g_mayEndProcess = false;
}  // namespace

int revovavProcess(int argc, char **argv) {
  g_mayEndProcess = true;
  return revovavStartup(argc, argv);
}

int revovavStartup(int argc, char **argv, std::unique_ptr<REDEvad> *keepWindow) {
  // A first look decides what must happen before the toolkit starts: help
  // needs no window, and headless runs need no display.
  const RevovavOptions early = scanCommandLine(argumentList(argc, argv), nullptr);
  if (early.help) {
    printHelp();
    return 0;
  }
  if (!early.windowMode && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // A headless run of one image gives every worker thread a heap of its
  // own, before the first thread starts; series and the window, which may
  // run one, keep the shared heaps.
  if (!early.windowMode && early.imageGiven && !early.idlGiven) heapPerThread();

  int qtArgc = argc;
  std::unique_ptr<QApplication> app;
  if (!QApplication::instance()) {
#if defined(__SANITIZE_ADDRESS__)
    // The offscreen platform never frees the screens it makes here; the
    // sanitizers' leak check leaves them out instead of reporting them at
    // exit.
    __lsan_disable();
#endif
    app = std::make_unique<QApplication>(qtArgc, argv); // removes the toolkit's own options
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
  }

  // Headless, the one test image is read, and its features extracted, while
  // the window is built and the detectors load.
  std::unique_ptr<ImageReadAhead> imageAhead;
  std::unique_ptr<ExtractionAhead> extractionAhead;
  {
    const RevovavOptions a = scanCommandLine(argumentList(qtArgc, argv), nullptr);
    // Under an address-space limit the default thread count leaves room
    // for the largest image the run takes (decided as the detectors load).
    if (!a.help && a.usageError.isEmpty() && !a.windowMode)
      planRunImages(a.imageGiven ? a.testImage : QString(), a.idlGiven ? a.idlFile : QString());
    if (!a.help && a.usageError.isEmpty() && a.nonFiniteOption.isEmpty() && !a.windowMode &&
        a.imageGiven && !a.idlGiven && !a.resultFileGiven && !a.resultDirGiven) {
      imageAhead = std::make_unique<ImageReadAhead>(a.testImage);
      if (!REDEvad::kGammaNormAtStart && !a.detectorFiles.isEmpty())
        extractionAhead = std::make_unique<ExtractionAhead>(a.testImage, a.detectorFiles,
                                                            REDEvad::kGrayConvAtStart);
    }
  }
  auto window = std::make_unique<REDEvad>();
  window->setGeometry(window->initialGeometry()); // on the screen, room beside it

  RevovavOptions o = scanCommandLine(argumentList(qtArgc, argv), &reportErr());
  if (o.help) {
    printHelp();
    return 0;
  }
  if (!o.usageError.isEmpty()) {
    reportErr() << localName(o.usageError) << std::endl;
    return -1;
  }
  if (!o.windowMode)
    QtImgBrowser::verbosity = 0;
  // Quiet: nothing but errors and warnings, from here to the end of the run.
  std::unique_ptr<ReportSilence> silence;
  if (o.quiet) silence = std::make_unique<ReportSilence>(false);
  if (qtArgc > 1 && !checkCombination(o))
    return -1;
  if (!o.nonFiniteOption.isEmpty()) {
    reportErr() << "ERROR: Value '" << localName(o.nonFiniteValue) << "' of "
                << o.nonFiniteOption.toStdString() << " is not a finite number!" << std::endl;
    return -1;
  }
  if (o.resultDirGiven && !prepareResultDir(o.resultDir, o.quiet))
    return -1;

  if (o.windowMode)
    window->show();
  window->setShowGUI(o.windowMode);
  window->m_bResultsUnseen = !o.windowMode && !keepWindow;
  pushSettings(*window, o);
  // Headless, a detector that cannot be loaded ends the run before any
  // image is processed or result file touched; in the window the others
  // stay loaded.
  bool scalesRefused = false;
  if (!loadDetectors(*window, o, scalesRefused) && (scalesRefused || !o.windowMode))
    return -1;
  // Quit or a close while the detectors loaded: nothing is run.
  if (!window->m_bQuitAsked && !runBatchJob(*window, o))
    return -1;

#if !defined(__SANITIZE_ADDRESS__)
  // Nothing is left to write: no result file, no window. (The sanitizer
  // build frees everything as before, so that its leak check still sees it.)
  if (g_mayEndProcess && !keepWindow && !o.windowMode && o.imageGiven && !o.resultFileGiven &&
      !o.resultDirGiven) {
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    std::fflush(nullptr);
    std::_Exit(0);
  }
#endif
  int status = 0;
  // Quit or closing during the command line's run ended the program after
  // its current image: the event loop, which that quit could not reach
  // yet, is not entered.
  if (o.windowMode && !keepWindow && !window->m_bQuitAsked) {
    // The window alone keeps the program running; open browsers do not.
    QApplication *a = app ? app.get() : qApp;
    const bool quitOnLastWindow = a->quitOnLastWindowClosed();
    a->setQuitOnLastWindowClosed(false);
    QObject::connect(window.get(), &REDEvad::sigClosed, a, &QApplication::quit);
    status = a->exec();
    a->setQuitOnLastWindowClosed(quitOnLastWindow);
  }
  if (keepWindow && !app)
    *keepWindow = std::move(window);
  return status;
}
