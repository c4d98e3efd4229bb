/*
 * Checks the recognition text helpers: extractListItems splits a line at spaces, readKeyWords
 * takes a file's first word as its type and its '=' lines as untrimmed key and value entries, and
 * keyWordDefined looks a key up among them.
 */
#include <gtest/gtest.h>

#include "recognition/textUtils.h"
#include "tests/support/scratch.h"

namespace {

struct SplitCase {
  std::string text;
  std::vector<std::string> items;
};

TEST(ExtractListItems, SplitsAtBlanksOnly) {
  // Runs of spaces count as one separator, but a leading or trailing space still gives an empty
  // item; a tab stays inside its item, and empty text gives one empty item.
  const SplitCase cases[] = {
      {"a b", {"a", "b"}},
      {"a  b", {"a", "b"}},
      {"a ", {"a", ""}},
      {" a", {"", "a"}},
      {"", {""}},
      {"a\tb c", {"a\tb", "c"}},
      {"car person  bike", {"car", "person", "bike"}},
  };
  for (const SplitCase &c : cases) EXPECT_EQ(extractListItems(c.text), c.items) << c.text;
}

TEST(ReadKeyWords, TypeEntriesAndUntrimmedText) {
  const std::string dir = scratchDir();
  const std::string file = writeFile(dir, "k.txt",
                                     "experiment first=1\nCLASSES=car person\nno equals here\n"
                                     "key = value\nCLASSES=second\n");
  std::string type;
  std::vector<KeyWord> list;
  ASSERT_TRUE(readKeyWords(file, type, list));
  EXPECT_EQ(type, "experiment");
  // The line without '=' is left out, and both CLASSES lines are kept.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].key, " first");  // the rest of the first line counts
  EXPECT_EQ(list[2].key, "key ");
  EXPECT_EQ(list[2].value, " value");

  std::string value = "untouched";
  ASSERT_TRUE(keyWordDefined("CLASSES", list, value));
  EXPECT_EQ(value, "car person");  // the first of two equal keys
  // CLASS is only a prefix of CLASSES and does not match; a failed lookup leaves value unchanged.
  EXPECT_FALSE(keyWordDefined("CLASS", list, value));
  EXPECT_EQ(value, "car person");
  EXPECT_EQ(extractListItems(value), (std::vector<std::string>{"car", "person"}));
}

TEST(ReadKeyWords, MissingFileLeavesEverythingEmpty) {
  std::string type = "old";
  std::vector<KeyWord> list{{"a", "b"}};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(readKeyWords("/nonexistent/k.txt", type, list));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error in extractKeyWords(): Couldn't open file '/nonexistent/k.txt'!\n");
  // A failed read clears both outputs rather than keeping their earlier contents.
  EXPECT_TRUE(type.empty());
  EXPECT_TRUE(list.empty());
}

}  // namespace
