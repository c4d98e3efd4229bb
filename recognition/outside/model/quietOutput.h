#ifndef RECOGNITION_OUTSIDE_QUIETOUTPUT_H
#define RECOGNITION_OUTSIDE_QUIETOUTPUT_H

// Silences the feature code while the stand-in runs it: its report lines,
// and any progress it still writes to the standard streams directly.

#include <iostream>
#include <streambuf>

#include "ImageContent/report.h"

class QuietOutput {
 public:
  QuietOutput()
      : m_silence(true), m_out(std::cout.rdbuf(&m_null)), m_err(std::cerr.rdbuf(&m_null)) {}
  ~QuietOutput() {
    std::cout.rdbuf(m_out);
    std::cerr.rdbuf(m_err);
  }
  QuietOutput(const QuietOutput &) = delete;
  QuietOutput &operator=(const QuietOutput &) = delete;

 private:
  // Accepts and drops every character.
  struct NullBuffer : std::streambuf {
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char *, std::streamsize n) override { return n; }
  };
  NullBuffer m_null;
  ReportSilence m_silence;
  std::streambuf *m_out;
  std::streambuf *m_err;
};

#endif
