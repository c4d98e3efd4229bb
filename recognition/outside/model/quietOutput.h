#ifndef RECOGNITION_OUTSIDE_QUIETOUTPUT_H
#define RECOGNITION_OUTSIDE_QUIETOUTPUT_H

// Silences the feature code while the stand-in runs it in this thread: its
// progress lines, diagnostics and failure messages (the feature code writes
// them all through the report sink, whose destinations are per thread, so
// other threads may run it at the same time).

#include "ImageContent/report.h"

class QuietOutput {
 public:
  QuietOutput() : m_silence(true, true) {}
  QuietOutput(const QuietOutput &) = delete;
  QuietOutput &operator=(const QuietOutput &) = delete;

 private:
  ReportSilence m_silence;
};

#endif
