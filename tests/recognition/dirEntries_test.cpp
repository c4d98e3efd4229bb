/*
 * Tests the directory-listing helpers and two command-line drivers against scratch directories.
 * getDirEntries and getSubDirs each fill a caller's vector, replacing what it held, and are
 * checked for hidden names, dangling links, relative paths and a missing directory, and for
 * leaving the working directory as it was. The drivers testGetDirEntries and testKeyWords take a
 * fake argv and are judged only by the text caught through ReportCapture.
 */
#include "recognition/dirEntries.h"

#include "ImageContent/report.h"
#include "tests/support/runTool.h"
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

namespace {

// Takes the vector by value and sorts the copy, so subdirectory order from the listing is not
// relied on.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::string workingDirectory() {
  char buf[4096];
  // getcwd yields null when it fails, for instance when the path does not fit the 4096-byte
  // buffer; the empty string is returned then.
  return getcwd(buf, sizeof buf) ? buf : "";
}

TEST(DirEntries, FilesAndSubdirectoriesWithoutChangingTheWorkingDirectory) {
  const std::string dir = scratchDir();
  writeFile(dir, ".hidden", "");
  writeFile(dir, "a.txt", "");
  // Paths are single-quoted for the shell so that a scratch path with spaces stays one argument.
  ASSERT_EQ(std::system(("mkdir '" + dir + "/sub' '" + dir + "/.hiddendir'").c_str()), 0);
  // A dangling link: its status cannot be read, so it is skipped.
  ASSERT_EQ(symlink((dir + "/gone").c_str(), (dir + "/dangling").c_str()), 0);

  const std::string cwd = workingDirectory();
  // Seeded with a stale entry to show the listing replaces the vector's contents instead of
  // appending.
  std::vector<std::string> names = {"stale"};
  ASSERT_TRUE(getDirEntries(dir, names));
  // The file listing leaves out ".hidden" while the subdirectory listing below keeps ".hiddendir";
  // neither lists "." or "..".
  EXPECT_EQ(names, std::vector<std::string>({"a.txt"}));
  ASSERT_TRUE(getSubDirs(dir, names));
  EXPECT_EQ(sorted(names), std::vector<std::string>({".hiddendir", "sub"}));
  EXPECT_EQ(workingDirectory(), cwd);
}

TEST(DirEntries, RelativeDirectoryIsListedFromTheWorkingDirectory) {
  const std::string dir = scratchDir();
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "/one/two'").c_str()), 0);
  writeFile(dir + "/one", "f.txt", "");
  const std::string cwd = workingDirectory();
  // The listing of "one" must resolve against this directory; the old directory is restored before
  // any expectation so later tests run from where they started.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::vector<std::string> files, dirs;
  const bool ok = getDirEntries("one", files) && getSubDirs("one", dirs);
  const std::string after = workingDirectory();
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  EXPECT_TRUE(ok);
  EXPECT_EQ(files, std::vector<std::string>({"f.txt"}));
  EXPECT_EQ(dirs, std::vector<std::string>({"two"}));
  EXPECT_EQ(after, dir);
}

TEST(DirEntries, MissingDirectoryIsReported) {
  const std::string dir = scratchDir() + "/none";
  // Pass 0 checks getDirEntries, pass 1 getSubDirs, with the same expectations.
  for (int subDirs = 0; subDirs < 2; ++subDirs) {
    std::vector<std::string> names = {"stale"};
    ReportCapture capture(true);
    EXPECT_FALSE(subDirs ? getSubDirs(dir, names) : getDirEntries(dir, names));
    // The stale entry is cleared even when the directory cannot be opened.
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(capture.text(), "Error: Cannot open directory '" + dir + "'!\n");
  }
}

TEST(DirEntries, DriverPrintsTheFiles) {
  const std::string dir = scratchDir();
  writeFile(dir, "only.txt", "");
  std::string arg = dir;
  char prog[] = "test";
  // The drivers take char pointers, so argv points into writable buffers; &arg[0] gives the
  // string's own storage.
  char *argv[] = {prog, &arg[0]};
  ReportCapture capture;
  testGetDirEntries(2, argv);
  testGetDirEntries(1, argv); // no directory given: nothing
  EXPECT_EQ(capture.text(), "only.txt\n");
}

std::string keyWordsOutput(const std::string &path) {
  std::string arg = path;
  char prog[] = "test";
  char *argv[] = {prog, &arg[0]};
  ReportCapture capture;
  testKeyWords(2, argv);
  return capture.text();
}

TEST(KeyWordsDriver, PrintsEntriesAndTheClassItems) {
  const std::string dir = scratchDir();
  const std::string path = writeFile(dir, "k.txt",
                                   "detector\n"
                                   "CLASSES=car person\n"
                                   "key = value\n"
                                   "no equals sign\n"
                                   "CLASSES=second\n");
  // Each line after the first is split at its first '=', keeping surrounding spaces ("key " and "
  // value"); the line without '=' is dropped. The CLASSES lookup reports the first definition,
  // 'car person', split on spaces into two items, although a second CLASSES follows.
  EXPECT_EQ(keyWordsOutput(path), "Type: detector\n"
                                  "Keywords: \n"
                                  "  Key:   CLASSES\n"
                                  "  Value: car person\n"
                                  "  Key:   key \n"
                                  "  Value:  value\n"
                                  "  Key:   CLASSES\n"
                                  "  Value: second\n"
                                  "Key 'CLASSES' defined with value 'car person'.\n"
                                  "  Item: car\n"
                                  "  Item: person\n");
  // Without a CLASSES key the driver prints that it is not defined, and prints no items.
  EXPECT_EQ(keyWordsOutput(writeFile(dir, "n.txt", "type\na=b\n")),
            "Type: type\nKeywords: \n  Key:   a\n  Value: b\nKey 'CLASSES' not defined.\n");
}

} // namespace
