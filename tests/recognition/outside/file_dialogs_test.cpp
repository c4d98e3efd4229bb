/*
 * Checks that FileDialogs calls are answered by the active DialogScript. Queued answers come back
 * in order, and a cancel gives an empty result. Each call is recorded with its kind, caption,
 * directory and filter. Scripts nest: the newest one answers until it is destroyed, and then the
 * one before it is active again.
 */
#include "recognition/outside/widgets/fileDialogs.h"

#include <gtest/gtest.h>

namespace {

TEST(FileDialogs, ScriptAnswersInOrderAndRecordsRequests) {
  DialogScript script;
  // The calls below consume these answers in this order.
  script.answer("/tmp/a.png").answerMany({"/x/1.png", "/x/2.png"}).cancel().answer("/tmp/out");
  EXPECT_EQ(FileDialogs::getOpenFileName(nullptr, "Open", "/imgs", "Images (*.png)"), "/tmp/a.png");
  EXPECT_EQ(FileDialogs::getOpenFileNames(nullptr, "Many", "/x", "*"),
            QStringList({"/x/1.png", "/x/2.png"}));
  EXPECT_TRUE(FileDialogs::getSaveFileName(nullptr, "Save", "/s", "*.params").isEmpty());
  EXPECT_EQ(FileDialogs::getExistingDirectory(nullptr, "Dir", "/d"), "/tmp/out");
  // Used up: further dialogs are cancelled.
  EXPECT_TRUE(FileDialogs::getOpenFileNames(nullptr, "More", "/", "*").isEmpty());

  const std::vector<DialogRequest> &r = script.requests();
  // Five requests are recorded: the call made after the answers ran out counts too.
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].kind, DialogRequest::Open);
  EXPECT_EQ(r[0].dir, "/imgs");
  EXPECT_EQ(r[0].filter, "Images (*.png)");
  EXPECT_EQ(r[1].kind, DialogRequest::OpenMany);
  EXPECT_EQ(r[2].kind, DialogRequest::Save);
  EXPECT_EQ(r[2].caption, "Save");
  EXPECT_EQ(r[3].kind, DialogRequest::Directory);
  // All four queued answers were consumed.
  EXPECT_EQ(script.unanswered(), 0);
}

TEST(FileDialogs, InnerScriptHidesTheOuterOneUntilItEnds) {
  DialogScript outer;
  outer.answer("outer");
  {
    DialogScript inner;
    inner.answer("inner");
    EXPECT_EQ(FileDialogs::getOpenFileName(nullptr, "", "", ""), "inner");
  }
  EXPECT_EQ(FileDialogs::getOpenFileName(nullptr, "", "", ""), "outer");
  // Once the inner script is destroyed, the outer one is active again.
  EXPECT_EQ(DialogScript::active(), &outer);
}

} // namespace
