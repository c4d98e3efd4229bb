/*
 * Tests of the report streams: a capture collects lines and hands output back to the previous
 * destination when it ends, captures nest, a silence drops ordinary lines but lets failure lines
 * through, and a tee keeps a copy of error lines while still passing them on.
 */
#include "ImageContent/report.h"

#include <gtest/gtest.h>

TEST(Report, CaptureCollectsLinesAndRestoresOnExit) {
  {
    ReportCapture outer;
    reportOut() << "a\n";
    {
      // Passing true sends both the out and the error stream into this one buffer, so the outer
      // capture sees neither b nor c.
      ReportCapture inner(true);
      reportOut() << "b\n";
      reportErr() << "c\n";
      EXPECT_EQ(inner.text(), "b\nc\n");
    }
    reportOut() << "d\n";
    EXPECT_EQ(outer.text(), "a\nd\n");
  }
  // With both captures gone, lines reach stdout again.
  testing::internal::CaptureStdout();
  reportOut() << "back on stdout\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "back on stdout\n");
}

TEST(Report, SilenceDropsLinesInsideACapture) {
  ReportCapture capture(true);
  {
    ReportSilence quiet(true);
    reportOut() << "gone\n";
    reportErr() << "gone too\n";
  }
  reportErr() << "kept\n";
  EXPECT_EQ(capture.text(), "kept\n");
}

TEST(Report, FailuresPassASilenceButNotACapture) {
  {
    ReportCapture capture;
    {
      ReportSilence quiet(true);
      reportOut() << "progress\n";
      reportOutFailure() << "error writing x\n";
    }
    reportOutFailure() << "error opening y\n";
    EXPECT_EQ(capture.text(), "error writing x\nerror opening y\n");
  }
  testing::internal::CaptureStdout();
  {
    ReportSilence quiet;
    reportOutFailure() << "out of memory\n";
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "out of memory\n");
}

TEST(Report, TeePassesErrorLinesOnAndKeepsACopy) {
  ReportCapture capture(true);
  {
    ReportTee tee;
    reportErr() << "ERROR: one " << 2 << "\n";
    reportOut() << "progress\n";
    EXPECT_EQ(tee.text(), "ERROR: one 2\n");
  }
  reportErr() << "after\n";
  EXPECT_EQ(capture.text(), "ERROR: one 2\nprogress\nafter\n");
  // Inside a silence the copy is kept and nothing is passed on.
  ReportSilence quiet(true);
  ReportTee tee;
  reportErr() << "quiet\n";
  EXPECT_EQ(tee.text(), "quiet\n");
}
