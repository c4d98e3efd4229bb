// The revovav binary: help, usage errors and headless runs.
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"
#include "testDetector.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::string revovav = TEST_BINARY_DIR "/recognition/revovav";
// Working directory of every shell run, and the place of the plain file the usage-error test
// makes.
const std::string workDir = TEST_BINARY_DIR "/tests/recognition";

// Runs revovav through the shell so that the environment and the streams can
// be chosen; the text is what the command line collects.
ToolRun shell(const std::string &commandLine) {
  return runTool("/bin/sh", workDir, {"-c", commandLine});
}

// Everything revovav prints for -h. Written out here on purpose instead of
// built from recognition/constants' usage text: the test pins the text users
// and scripts see, so that a change to the library's copy fails it.
const char *const helpText =
    "Vodozodiv 1.0\n"
    "\n"
    "USAGE: revovav [OPTIONS]\n"
    "\n"
    "     -nw       : no gui\n"
    "     -par FILE : load parameters from FILE\n"
    "     -t   T    : set recognition threshold to T\n"
    "     -minsc S  : set min detection scale to S (rel. to training scale)\n"
    "     -maxsc S  : set max detection scale to S (rel. to training scale)\n"
    "     -nomdl    : disable MDL hypothesis selection stage\n"
    "     -imagesc S: image scale factor for ground plane calculation\n"
    "     -worldsc S: world scale factor for ground plane calculation\n"
    "     -det FILE : load detector from FILE\n"
    "                 (can occur several times to add more detectors)\n"
    "     -img FILE : process single image from FILE\n"
    "     -idl FILE : process a set of test images from IDL FILE\n"
    "     -out FILE : result IDL file for output\n"
    "     -odir DIR : result directory for detailed output\n"
    "     -timings F: enable (F=1) or disable (F=0) timing output\n"
    "     -q        : quiet mode (no text output)\n"
    "     -v        : verbose output\n"
    "     -vv       : very verbose output\n"
    "     \n"
    "\n";

// Help must win over -nw and over an -img given after it. Standard error is discarded, so standard
// output must be exactly helpText and the status 0.
TEST(RevovavRun, HelpPrintsTheUsageAndEndsWithZero) {
  for (const char *option : {"-h", "-help", "--help"}) {
    SCOPED_TRACE(option);
    const ToolRun r = shell("'" + revovav + "' -nw " + option + " -img x 2>/dev/null");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, helpText);
  }
}

// what labels the trace, arguments follows the program name unquoted, and message must appear in
// the captured error text.
struct ErrorCase {
  const char *what;
  std::string arguments;
  const char *message;
};

TEST(RevovavRun, UsageErrorsEndWith255) {
  // A plain file, so that -odir naming it cannot become a directory.
  const std::string file = workDir + "/run_test_plain_file";
  std::ofstream(file) << "x";
  const ErrorCase cases[] = {
      {"headless without input", "-nw",
       "ERROR: In order to execute without GUI, you need to specify either an input image, "
       "or an input IDL file!\n"},
      {"image and list, headless", "-nw -img a.png -idl b.idl",
       "ERROR: Please specify either an input image, or an input IDL file, but not both!\n"},
      {"image and list, window mode", "-img a.png -idl b.idl",
       "ERROR: Please specify either an input image, or an input IDL file, but not both!\n"},
      {"headless without detector", "-nw -img a.png",
       "ERROR: In order to execute without GUI, you need to specify at least one detector "
       "(-det FILE)!\n"},
      {"unknown option, window mode", "-img a.png -bogus", "ERROR: Unknown option '-bogus'!\n"},
      {"result dir with a missing parent", "-nw -det x.det -img a.png -odir no_parent/results",
       "ERROR: Couldn't create result directory!\n"},
      {"result dir naming a file", "-nw -det x.det -img a.png -odir '" + file + "'",
       "ERROR: Couldn't create result directory!\n"},
  };
  for (const ErrorCase &c : cases) {
    SCOPED_TRACE(c.what);
    // "2>&1 >/dev/null" applies left to right: standard error goes to the captured pipe and
    // standard output to /dev/null, so only the error text is searched.
    const ToolRun r = shell("'" + revovav + "' " + c.arguments + " 2>&1 >/dev/null");
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
  // Reached even when checks fail, since EXPECT does not end the test.
  std::remove(file.c_str());
}

TEST(RevovavRun, HeadlessRunNeedsNoDisplay) {
  const std::string detector = writeOneCueDetector(scratchDir());
  // Unsetting DISPLAY and QT_QPA_PLATFORM shows that -nw needs no display. The parameter file is
  // only warned about and the run still ends with 0.
  const ToolRun r = shell("env -u DISPLAY -u QT_QPA_PLATFORM '" + revovav + "' -nw -det '" +
                          detector + "' -img '" TEST_DATA_DIR "/fish_128x96.png' -par p.params");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("WARNING: Parameter file not implemented yet => ignoring...\n"),
            std::string::npos);
}

// The program loads the three support libraries itself.
TEST(RevovavRun, LinksTheThreeSupportLibraries) {
  // readelf -d lists the dynamic section; an empty result means readelf gave nothing. Each library
  // must appear as a "Shared library: [name]" entry.
  const std::string dynamic = commandOutput("readelf -d '" + revovav + "'");
  ASSERT_FALSE(dynamic.empty());
  for (const char *library : {"libzerevodoroz.so", "libduzudazeviv.so", "libriduvivozid.so"})
    EXPECT_NE(dynamic.find(std::string("Shared library: [") + library + "]"), std::string::npos)
        << library;
}

} // namespace
