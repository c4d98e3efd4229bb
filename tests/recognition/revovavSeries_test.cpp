// The revovav binary's IDL series outputs: the result list, names relative
// to the list's directory, the result directory and its text file.
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include "testDetector.h"

namespace {

// The revovav program under test, built in the test binary tree.
const std::string revovav = TEST_BINARY_DIR "/recognition/revovav";

// revovav -nw in dir with a detector that finds nothing.
ToolRun runWith(const std::string &dir, std::vector<std::string> args) {
  // In the sh script, "$0" receives revovav, "-det" and the detector path become the first
  // arguments, and the caller's arguments follow. Every run is therefore headless, offscreen, and
  // uses the one-cue detector written in dir.
  args.insert(args.begin(), {"-c", "QT_QPA_PLATFORM=offscreen exec \"$0\" -nw \"$@\"", revovav,
                             "-det", writeOneCueDetector(dir)});
  return runTool("/bin/sh", dir, args);
}

// The destination must contain a '/'; it is split at the last one into a directory and a file
// name.
void copyImage(const std::string &to) {
  writeFile(to.substr(0, to.rfind('/')), to.substr(to.rfind('/') + 1),
            readFile(TEST_DATA_DIR "/fish_128x96.png"));
}

// A list in the working directory keeps its names as written, relative or absolute, and the
// ground-truth box and score of a.png are not carried into the result. Names in sets/list.idl are
// made relative to the working directory, so c.png becomes sets/c.png.
TEST(RevovavSeries, ListInTheWorkingDirectoryAndInASubdirectory) {
  const std::string dir = scratchDir();
  writeFile(dir, "list.idl", "\"a.png\": (1, 2, 3, 4):0.5;\n\"" + dir + "/b.png\".\n");
  ASSERT_EQ(std::system(("mkdir '" + dir + "/sets'").c_str()), 0);
  writeFile(dir + "/sets", "list.idl", "\"c.png\".\n");
  for (const char *image : {"/a.png", "/b.png", "/sets/c.png"}) copyImage(dir + image);

  ToolRun r = runWith(dir, {"-idl", "list.idl", "-out", "r.idl"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(readFile(dir + "/r.idl"), "\"a.png\";\n\"" + dir + "/b.png\".\n");
  EXPECT_NE(r.output.find("  Processing image 2 of 2..."), std::string::npos);

  r = runWith(dir, {"-idl", "sets/list.idl", "-out", "r2.idl"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(readFile(dir + "/r2.idl"), "\"sets/c.png\".\n");
}

// -odir creates the directory with a results.txt, empty here because the detector finds nothing,
// and a -detect.png for the image.
TEST(RevovavSeries, SingleImageWithResultDirectory) {
  const std::string dir = scratchDir();
  copyImage(dir + "/t.png");
  const ToolRun r = runWith(dir, {"-img", "t.png", "-out", "r.idl", "-odir", "out"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(readFile(dir + "/r.idl"), "\"t.png\".\n");
  EXPECT_TRUE(fileExists(dir + "/out/results.txt"));
  EXPECT_EQ(readFile(dir + "/out/results.txt"), "");
  EXPECT_TRUE(fileExists(dir + "/out/t-detect.png"));
}

// An empty list still writes an empty result file and prints the debugging header.
TEST(RevovavSeries, EmptyList) {
  const std::string dir = scratchDir();
  writeFile(dir, "empty.idl", "");
  const ToolRun r = runWith(dir, {"-idl", "empty.idl", "-out", "r.idl"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fileExists(dir + "/r.idl"));
  EXPECT_EQ(readFile(dir + "/r.idl"), "");
  EXPECT_NE(r.output.find("    Debugging info for idlExperiment:\n================================\n"),
            std::string::npos)
      << r.output;
}

} // namespace
