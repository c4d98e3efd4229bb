#ifndef RECOGNITION_STARTUP_H
#define RECOGNITION_STARTUP_H

// revovav's start-up: reads the command line, builds the main window (also
// headless), pushes the options into its settings through the window's own
// slots, loads the detectors, runs the batch job and then either returns
// (headless, -nw) or runs the window's event loop.

#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>

class REDEvad;

// The option state of one run.
struct RevovavOptions {
  bool windowMode = true;
  QString paramFile = "default.params";
  float threshold = 400.0f;
  bool thresholdGiven = false;
  float minScale = 0.3f;
  float maxScale = 2.5f;
  bool scalesGiven = false;
  float imageScale = 1.0f;
  float worldScale = 1.0f;
  bool doMDL = true;
  QStringList detectorFiles;
  QString testImage = "test.png";
  bool imageGiven = false;
  QString idlFile = "test.idl";
  bool idlGiven = false;
  QString resultFile = "result.idl";
  bool resultFileGiven = false;
  QString resultDir = "./results";
  bool resultDirGiven = false;
  bool timings = true;
  bool quiet = false;
  bool verbose = false;
  bool veryVerbose = false;
  bool help = false; // a help option was met: nothing after it was read
  // The first number option whose value is an infinity or NaN ("-maxsc inf"),
  // with that value; such a run is refused.
  QString nonFiniteOption, nonFiniteValue;
  // The first word the run cannot take (an unknown option, a stray word, an
  // option without its value, a -timings value other than 0 or 1) as the
  // error line to print; such a run is refused.
  QString usageError;
};

// Scans the elements after the program name. An option that takes a value
// takes the next element (which is then never read as an option); as the
// last element it is a usage error, and so is an element that is no option.
// Notes about ignored options go to notes when it is given.
RevovavOptions scanCommandLine(const QStringList &args, std::ostream *notes);

// The whole start-up with the process's arguments (program name first).
// Returns the exit status. A QApplication is created unless one exists; with
// an existing one (tests), the window can be handed over through keepWindow
// instead of being destroyed. In window mode the event loop runs unless the
// window is handed over or Quit ended the program during the command line's
// run.
int revovavStartup(int argc, char **argv, std::unique_ptr<REDEvad> *keepWindow = nullptr);

// revovav's whole process: the start-up, after which a headless run of one
// image that writes no file ends the process at once, its lines written
// out, leaving the window, the detectors and the threads to the operating
// system instead of freeing them piece by piece.
int revovavProcess(int argc, char **argv);

#endif
