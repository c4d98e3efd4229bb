// vozirozov's command line: the passes over the arguments as a module, and
// the binary's refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/runTool.h"
#include "tests/support/scratch.h"
#include "tools/vozirozov/commandLine.h"

namespace {

// Collects what the passes leave behind: the settings they fill, the result of the first pass, and
// all text written to the shared stream.
struct Passes {
  VoziSettings s;
  SettingsResult result;
  std::string printed;
};

Passes runPasses(std::vector<std::string> args) {
  // The program name goes first, as in a real argv, so the options follow it.
  args.insert(args.begin(), "vozirozov");
  std::vector<char *> argv;
  // argv points into the strings of args, which lives until this function returns, so the pointers
  // stay valid through all three passes.
  for (std::string &a : args) argv.push_back(&a[0]);
  Passes p;
  std::ostringstream out;
  p.result = readSettings((int)argv.size(), argv.data(), p.s, out);
  // The detector and descriptor passes run only after the settings pass succeeded, and both write
  // to the same stream.
  if (p.result == kSettingsRead) {
    readDetectors((int)argv.size(), argv.data(), p.s, out);
    readDescriptors((int)argv.size(), argv.data(), p.s, out);
  }
  p.printed = out.str();
  return p;
}

TEST(VoziCommandLine, OutputNamesFollowTheDetectorAndDescriptorOptions) {
  // Each case gives the arguments, the expected output name, the detector, affine and descriptor
  // codes, and the printed text.
  struct Case {
    std::vector<std::string> args;
    std::string output;
    int detector, affine, descriptor;
    std::string printed;
  } cases[] = {
      {{"-i", "im.png", "-hesaff", "-sift"}, "im.png.hesaff.sift", 1, 16, 10,
       "detector: hesaff \ndescriptor: sift \n"},
      {{"-i", "im.png", "-harhes", "-stf"}, "im.png.harhes.stf", 2, 0, 2,
       "detector: harheslap \ndescriptor: stf\n"},
      {{"-i", "im.png", "-haraff", "-harlap", "-gloh"}, "im.png.haraff.harlap.gloh", 5, 16, 1,
       "detector: haraff harlap \ndescriptor: gloh \n"},
      {{"-sedgelap", "-i", "im.png", "-cc"}, "im.png.sedgelap.cc", 4, 0, 4,
       "detector: sedgelap \ndescriptor: cc \n"},
      {{"-i", "im.png", "-p1", "im.points", "-spin"}, "im.png.spin", 0, 0, 8,
       "detector: non\ndescriptor: spin \n"},
      {{"-i", "im.png", "-hesaff", "-sift", "-o1", "given", "-DR"}, "given", 1, 16, 10,
       "detector: hesaff \ndescriptor: sift \n"},
      {{"-i", "im.png", "-sedgeaff"}, "", 0, 0, 0, "detector: non\ndescriptor: non\n"},
  };
  // The default output name is the input name, then one suffix for each chosen detector option,
  // then the descriptor option, e.g. im.png + .haraff.harlap + .gloh; -o1 replaces it, and
  // -sedgeaff adds nothing and leaves every code 0.
  for (const Case &c : cases) {
    Passes p = runPasses(c.args);
    ASSERT_EQ(p.result, kSettingsRead);
    EXPECT_EQ(p.s.outputName, c.output);
    EXPECT_EQ(p.s.detector, c.detector) << c.output;
    EXPECT_EQ(p.s.affine, c.affine) << c.output;
    EXPECT_EQ(p.s.descriptor, c.descriptor) << c.output;
    // The printed names do not always match the options: -harhes prints harheslap, and the stf
    // line has no trailing space.
    EXPECT_EQ(p.printed, c.printed);
  }
  EXPECT_EQ(runPasses({"-i", "im.png", "-sedgeaff"}).s.pointsFormat, kNoPointsFile);
  // Messages are compared with the tool's own spelling: no detector and no points file, a points
  // file together with a detector, a detector without a descriptor, and an empty string once both
  // are chosen.
  EXPECT_EQ(selectionError(runPasses({"-i", "im.png", "-sedgeaff"}).s),
            "neihter detector nor input feature file was selected");
  EXPECT_EQ(selectionError(runPasses({"-i", "a", "-p2", "b", "-heslap", "-sc"}).s),
            "eihter detector or input feature file can be selected");
  EXPECT_EQ(selectionError(runPasses({"-i", "a", "-heslap"}).s), "no descriptor is selected.");
  EXPECT_EQ(selectionError(runPasses({"-i", "a", "-heslap", "-mom"}).s), "");
}

// Every detector option the usage lists selects a detector; -sedgeaff,
// which selects none, is not listed.
TEST(VoziCommandLine, UsageListsOnlyAcceptedDetectors) {
  // Takes the first word of each usage line after the header while the lines mention "detector",
  // then runs each such option through the passes.
  std::ostringstream usage;
  printUsage("vozirozov", usage);
  std::istringstream lines(usage.str());
  std::string line;
  std::vector<std::string> listed;
  std::getline(lines, line);  // "Options:"
  while (std::getline(lines, line) && line.find("detector") != std::string::npos) {
    std::istringstream words(line);
    std::string option;
    words >> option;
    listed.push_back(option);
  }
  // Six detector lines are expected, and each listed option must set a detector code other than
  // kNoDetector.
  EXPECT_EQ(listed.size(), 6u) << usage.str();
  for (const std::string &option : listed)
    EXPECT_NE(runPasses({"-i", "im.png", option}).s.detector, kNoDetector) << option;
  EXPECT_EQ(usage.str().find("-sedgeaff"), std::string::npos);
}

TEST(VoziCommandLine, ValuesNumbersAndLongNames) {
  // -filter takes a value and also switches filtering on; -thres accepts exponent notation, so 1e3
  // becomes 1000; -c takes an integer; -p2 gives points format 0.
  Passes p = runPasses({"-i", "a", "-filter", "0.5", "-thres", "1e3", "-c", "17", "-noangle",
                        "-p2", "pts"});
  ASSERT_EQ(p.result, kSettingsRead);
  EXPECT_TRUE(p.s.filter);
  EXPECT_EQ(p.s.filterThreshold, 0.5f);
  EXPECT_EQ(p.s.threshold, 1000.0f);
  EXPECT_EQ(p.s.drawValue, 17);
  EXPECT_TRUE(p.s.noangle);
  EXPECT_EQ(p.s.pointsFormat, 0);
  // A value option at the end of the arguments reports a missing value, while text that is not the
  // expected number, including 2.5 for the integer -c, reports a bad value.
  EXPECT_EQ(runPasses({"-i", "a", "-thres"}).result, kMissingValue);
  EXPECT_EQ(runPasses({"-i", "a", "-thres", "many"}).result, kBadValue);
  EXPECT_EQ(runPasses({"-i", "a", "-c", "2.5"}).result, kBadValue);
  // Names are kept whole (the tool refuses those over 511 characters).
  std::string longName(600, 'n');
  Passes whole = runPasses({"-i", longName, "-harlap", "-sift"});
  EXPECT_EQ(whole.s.outputName, longName + ".harlap.sift");
  // The drawing name is the output name with ".png" appended.
  EXPECT_EQ(drawingName(whole.s), longName + ".harlap.sift.png");
  // A clash is found when the output names the points file, also when written as ./p, and when -DR
  // would draw to a.png, the input image, because ".png" is added to the output a; the default
  // output name clashes with nothing.
  EXPECT_NE(nameClash(runPasses({"-i", "a", "-p1", "p", "-sift", "-o1", "./p"}).s, "a"), "");
  EXPECT_EQ(nameClash(runPasses({"-i", "a", "-harlap", "-sift", "-DR"}).s, "a"), "");
  EXPECT_NE(nameClash(runPasses({"-i", "a", "-p1", "p", "-sift", "-o1", "p"}).s, "a"), "");
  EXPECT_NE(nameClash(runPasses({"-i", "a.png", "-p1", "p", "-sift", "-o1", "a", "-DR"}).s,
                      "a"),
            "");
}

#ifdef TOOL_VOZIROZOV

// A substring test, since the tool's output may carry more text around each expected message.
bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

TEST(VoziRefusals, EveryRefusalEndsWithStatus255AndItsMessage) {
  // Runs the built tool in a scratch directory that, as the final check shows, holds only a.png.
  const std::string dir = scratchDirWithPhoto("fish_128x96.png");
  // No arguments, a dangling -i and a bad -thres value all print the usage; the later cases fail
  // after the settings are printed, so the default threshold 500 appears before a selection error.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "Options:\n     -harlap - harris-laplace detector\n"},
      {{"-harlap", "-sift", "-i"}, "Options:\n"},
      {{"-i", "a.png", "-harlap", "-sift", "-thres", "x"}, "Options:\n"},
      {{"-harlap", "-sift", "-DR"}, "No input image \n"},
      {{"-i", "missing.png", "-harlap", "-sift"}, "error reading image: missing.png\n"},
      {{"-i", "a.png", "-sedgeaff", "-sift"},
       "threshold: 500\nneihter detector nor input feature file was selected\n"},
      {{"-i", "a.png", "-harlap", "-p1", "pts", "-sift"},
       "eihter detector or input feature file can be selected\n"},
      {{"-i", "a.png", "-harlap"}, "descriptor: non\nthreshold: 500\nno descriptor is selected.\n"},
      {{"-i", "a.png", "-p1", "missing.points", "-sift"}, "error opening missing.points\n"},
      {{"-i", "a.png", "-p1", "pts", "-sift", "-o1", "a.png"}, "would overwrite an input\n"},
  };
  // Every refused run must exit with status 255 and print its message.
  for (const Case &c : cases) {
    ToolRun run = runTool(TOOL_VOZIROZOV, dir, c.args);
    EXPECT_EQ(run.status, 255) << run.output;
    EXPECT_TRUE(contains(run.output, c.message)) << run.output;
  }
  // A threshold given on the command line is echoed as given, 750.5, even on a run that selects no
  // detector.
  ToolRun run = runTool(TOOL_VOZIROZOV, dir, {"-i", "a.png", "-sedgeaff", "-thres", "750.5"});
  EXPECT_TRUE(contains(run.output, "threshold: 750.5\n")) << run.output;
  // Nothing was written by any refused run.
  std::vector<std::string> files;
  // Listing the directory after all runs shows that no refused run left any file behind.
  for (const auto &e : std::filesystem::directory_iterator(dir))
    files.push_back(e.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"a.png"});
}

#endif

}  // namespace
