/*
 * Tests the start-up of revovav and its command-line scanner. StartupRun prepends the program
 * name, adds the test detector to headless runs that name none, calls revovavStartup in this
 * process with the report output captured, and keeps the window so tests can read its fields and
 * flags. The start-up tests check that rounding follows what the fields show, along with
 * verbosity, result-directory and detector-loading behaviour. The CommandLine tests call
 * scanCommandLine directly to check how values are taken and which usage errors are reported.
 */
#include "recognition/redevad.h"
#include "recognition/startup.h"

#include "ImageContent/report.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"
#include "testDetector.h"

#include <QLineEdit>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Headless single-image runs need an image they can read.
const std::string kImage = TEST_DATA_DIR "/fish_128x96.png";

// Headless runs need a detector; this one finds nothing, quickly.
const std::string &detector() {
  // The static local writes the detector file on the first call only, and every later run reuses
  // that path.
  static const std::string file = writeOneCueDetector(scratchDir("detector"));
  return file;
}

// Runs the start-up in this process with the arguments after the program
// name (headless ones without -det with the detector above); the window stays for
// inspection.
struct StartupRun {
  explicit StartupRun(std::vector<std::string> args) {
    // Any "-det" word counts, even one that is the value of another option; the detector is
    // inserted right after "-nw" only when "-nw" comes first.
    const bool detectorGiven = std::find(args.begin(), args.end(), "-det") != args.end();
    if (!args.empty() && args[0] == "-nw" && !detectorGiven)
      args.insert(args.begin() + 1, {"-det", detector()});
    args.insert(args.begin(), "revovav");
    // The pointers refer to the strings held in args, so args must live until revovavStartup
    // returns; the trailing nullptr follows the argv convention and is not counted in argc.
    std::vector<char *> argv;
    for (std::string &a : args)
      argv.push_back(&a[0]);
    argv.push_back(nullptr);
    ReportCapture capture(true);
    // The start-up hands its window out through this pointer, and the unique_ptr then owns it.
    status = revovavStartup(static_cast<int>(args.size()), argv.data(), &window);
    output = capture.text();
  }
  // Looks the line edit up by its object name and returns the text it currently shows.
  QString field(const char *name) { return window->findChild<QLineEdit *>(name)->text(); }
  int status;
  std::string output;
  std::unique_ptr<REDEvad> window;
};

TEST(Startup, ThresholdIsWhatTheFieldShows) {
  StartupRun r({"-nw", "-img", kImage, "-t", "400.7"});
  ASSERT_EQ(r.status, 0);
  ASSERT_TRUE(r.window);
  EXPECT_FALSE(r.window->m_bShowGUI);
  // The field shows no decimals, so 400.7 is shown as "401", and the stored threshold is that
  // shown value, 401.
  EXPECT_FLOAT_EQ(r.window->m_fMinPFig, 401.0f);
  EXPECT_EQ(r.field("edpfig"), "401");
}

TEST(Startup, ScalesTakeTheirFieldsDecimals) {
  StartupRun r({"-nw", "-img", kImage, "-imagesc", "0.123", "-worldsc", "0.1234567"});
  ASSERT_EQ(r.status, 0);
  // The image scale is cut to the field's two decimals (0.123 becomes 0.12), while the world scale
  // keeps six (0.1234567 becomes 0.123457).
  EXPECT_FLOAT_EQ(r.window->m_fImgScale, 0.12f);
  EXPECT_EQ(r.field("edImgSc"), "0.12");
  EXPECT_EQ(r.field("edWorldSc"), "0.123457");
  EXPECT_FLOAT_EQ(r.window->m_fWorldScale, 0.123457f);
}

TEST(Startup, DefaultRunShowsOnlyMainSteps) {
  StartupRun r({"-nw", "-img", kImage});
  ASSERT_EQ(r.status, 0);
  REDEvad &w = *r.window;
  EXPECT_TRUE(w.m_bShowTxtSteps);
  EXPECT_FALSE(w.m_bShowTxtDetails);
  EXPECT_FALSE(w.m_bShowTxtVoting);
  EXPECT_FALSE(w.m_bShowTxtMDL);
  EXPECT_FALSE(w.m_bShowIntPts);
  EXPECT_TRUE(w.m_bShowTimings);
  EXPECT_TRUE(w.m_bDoMDL);
  EXPECT_FALSE(w.m_bWriteResults);
}

TEST(Startup, QuietWinsInEitherOrder) {
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"-nw", "-img", kImage, "-vv", "-q"},
        std::vector<std::string>{"-nw", "-img", kImage, "-q", "-vv"}}) {
    SCOPED_TRACE(args[3] + " " + args[4]);
    StartupRun r(args);
    ASSERT_EQ(r.status, 0);
    EXPECT_FALSE(r.window->m_bShowTxtSteps);
    EXPECT_FALSE(r.window->m_bShowTxtDetails);
    EXPECT_FALSE(r.window->m_bShowTxtVoting);
    EXPECT_FALSE(r.window->m_bShowTxtMDL);
  }
}

TEST(Startup, VeryVerboseSwitchesEverythingOn) {
  // Each of "-nomdl" and "-timings 0" turns off one of the flags that a default run has on.
  StartupRun r({"-nw", "-img", kImage, "-vv", "-nomdl", "-timings", "0"});
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(r.window->m_bShowTxtSteps);
  EXPECT_TRUE(r.window->m_bShowTxtDetails);
  EXPECT_TRUE(r.window->m_bShowTxtVoting);
  EXPECT_TRUE(r.window->m_bShowTxtMDL);
  EXPECT_FALSE(r.window->m_bDoMDL);
  EXPECT_FALSE(r.window->m_bShowTimings);
}

TEST(Startup, ResultDirectoryIsCreatedAndSwitchesOutputsOn) {
  // The default result list goes into the working directory: run from a
  // scratch one so the test leaves nothing where it was started.
  const std::string cwd = scratchDir();
  const std::string dir = cwd + "/results";
  char started[4096];
  ASSERT_NE(getcwd(started, sizeof started), nullptr);
  // The start-up runs from the scratch directory, and the original directory is restored before
  // any status assertion, so a failing run does not leave later tests in the scratch directory.
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  StartupRun r({"-nw", "-img", kImage, "-odir", dir});
  ASSERT_EQ(chdir(started), 0);
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("Specified result dir, but no result file. Writing no result list..."),
            std::string::npos);
  EXPECT_NE(r.output.find("Creating result directory '" + dir + "'..."), std::string::npos);
  EXPECT_TRUE(r.window->m_bWriteResults);
  EXPECT_TRUE(r.window->m_bWriteSegs);
  // The one-image series writes its text result file into the directory,
  // and no result list that -out did not name.
  EXPECT_TRUE(fileExists(dir + "/results.txt"));
  EXPECT_FALSE(fileExists(cwd + "/result.idl"));
}

TEST(Startup, DetectorsAreAnnouncedInOrder) {
  // The second "-det" takes "-q" as its value, so two detectors are loaded in order and no quiet
  // flag is set.
  StartupRun r({"-nw", "-idl", "list.idl", "-det", "a.det", "-det", "-q"});
  // Neither detector file exists: every one is tried, then the headless run
  // ends before the series.
  ASSERT_EQ(r.status, -1);
  EXPECT_NE(r.output.find("No result file specified. Writing results to 'result.idl'..."),
            std::string::npos);
  EXPECT_NE(r.output.find("\nLoading detector 0: 'a.det'...\n"), std::string::npos);
  // "-q" was the value of the second -det, so the run is not quiet.
  EXPECT_NE(r.output.find("\nLoading detector 1: '-q'...\n"), std::string::npos);
  EXPECT_NE(r.output.find("ERROR: Couldn't load detector '-q'!"), std::string::npos);
}

TEST(CommandLine, ValuesAreNeverReadAsOptions) {
  // "-img" takes "-nw" as its value, so window mode stays on and "-par" and "-timings" are still
  // read as options.
  const RevovavOptions o =
      scanCommandLine({"revovav", "-img", "-nw", "-par", "p", "-timings", "0"}, nullptr);
  EXPECT_TRUE(o.windowMode);
  EXPECT_EQ(o.testImage, "-nw");
  EXPECT_EQ(o.paramFile, "p");
  EXPECT_FALSE(o.timings);
  EXPECT_TRUE(o.usageError.isEmpty());
  EXPECT_FALSE(o.help);
  // A help flag given after other options still sets help.
  EXPECT_TRUE(scanCommandLine({"revovav", "-t", "5", "--help", "-nw"}, nullptr).help);
}

// The first word the run cannot take is the error; help still wins.
TEST(CommandLine, WordsTheRunCannotTakeAreUsageErrors) {
  // Each case pairs arguments with the start of the usage error they must give; "-timings" accepts
  // only the exact strings "0" and "1".
  const struct {
    std::vector<QString> args;
    const char *error;
  } cases[] = {
      {{"-nw", "-bogus"}, "ERROR: Unknown option '-bogus'!"},
      {{"-nw", "-img", "a.png", "b.png"}, "ERROR: Unexpected argument 'b.png'"},
      {{"-img", "a.png", "-det"}, "ERROR: Option -det needs a value!"},
      {{"-img", "a.png", "-t"}, "ERROR: Option -t needs a value!"},
      {{"-timings", "2", "-bogus"}, "ERROR: Value '2' of -timings must be 0 or 1!"},
      {{"-timings", "-1"}, "ERROR: Value '-1' of -timings must be 0 or 1!"},
      {{"-timings", "1.5"}, "ERROR: Value '1.5' of -timings must be 0 or 1!"},
      {{"-timings", "nan"}, "ERROR: Value 'nan' of -timings must be 0 or 1!"},
      {{"-timings", "abc"}, "ERROR: Value 'abc' of -timings must be 0 or 1!"},
      {{"-timings", ""}, "ERROR: Value '' of -timings must be 0 or 1!"},
      {{"-timings", "01"}, "ERROR: Value '01' of -timings must be 0 or 1!"},
      {{"-nw", "-idl", "l.idl", "-out", ""}, "ERROR: Value '' of -out is not a file name!"},
      {{"-nw", "-img", "a.png", "-out", "", "-odir", "d"},
       "ERROR: Value '' of -out is not a file name!"},
  };
  for (const auto &c : cases) {
    QStringList args = {"revovav"};
    for (const QString &a : c.args) args << a;
    SCOPED_TRACE(args.join(' ').toStdString());
    const RevovavOptions o = scanCommandLine(args, nullptr);
    // Only the start of the message is compared, so the error may carry further text after it.
    EXPECT_TRUE(o.usageError.startsWith(c.error)) << o.usageError.toStdString();
    EXPECT_FALSE(o.help);
  }
  EXPECT_TRUE(scanCommandLine({"revovav", "-bogus", "-h"}, nullptr).help);
  // Giving "-timings" twice with valid values is not an error.
  EXPECT_TRUE(scanCommandLine({"revovav", "-timings", "1", "-timings", "0"}, nullptr)
                  .usageError.isEmpty());
}

} // namespace
