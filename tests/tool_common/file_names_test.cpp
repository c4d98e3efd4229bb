// File names of the tools: the kept length, overwrite checks and the checks
// on files to be written or read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tools/common/fileNames.h"

namespace {

// A fresh empty directory in the build tree for the current test.
std::string freshDir() {
  const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string dir = std::string(TEST_BINARY_DIR) + "/tool_common_" + info->name();
  std::string command = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return dir;
}

TEST(FileNames, LongNamesAreCutToTheBufferLength) {
  EXPECT_EQ(keptName("a.png"), "a.png");
  const std::string exact(kMaxNameLength, 'n');
  EXPECT_EQ(keptName(exact), exact);
  EXPECT_EQ(keptName(exact + "xyz"), exact);
  EXPECT_EQ(kMaxNameLength, 511u);
}

TEST(FileNames, AnOutputNamingAnInputWouldOverwriteIt) {
  EXPECT_TRUE(wouldOverwrite("a.png", {"a.png", ""}));
  EXPECT_TRUE(wouldOverwrite("r.txt", {"a.png", "r.txt", "out.png"}));
  EXPECT_FALSE(wouldOverwrite("out", {"a.png", "r.txt", "out.png"}));
  // An empty name stands for no file, even against an empty output name.
  EXPECT_FALSE(wouldOverwrite("", {"", ""}));
  EXPECT_FALSE(wouldOverwrite("a.png", {}));
}

TEST(FileNames, CanCreateTruncatesAndRefusesUnwritableNames) {
  const std::string dir = freshDir();
  const std::string name = dir + "/out";
  std::ofstream(name) << "stale content";
  ASSERT_TRUE(hasContent(name));
  EXPECT_TRUE(canCreate(name));
  EXPECT_FALSE(hasContent(name));  // a stale file cannot pass for a fresh one
  EXPECT_FALSE(canCreate(dir));    // a directory
  EXPECT_FALSE(canCreate(dir + "/missing/out"));
  EXPECT_FALSE(canCreate(std::string(300, 'n')));  // longer than a file name may be
  EXPECT_FALSE(hasContent(dir + "/missing"));
}

TEST(FileNames, ReadableFilesAreNotDirectories) {
  const std::string dir = freshDir();
  std::ofstream(dir + "/regions") << "1.0\n0\n";
  EXPECT_TRUE(canOpenForReading(dir + "/regions"));
  EXPECT_FALSE(canOpenForReading(dir));
  EXPECT_FALSE(canOpenForReading(dir + "/missing"));
}

}  // namespace
