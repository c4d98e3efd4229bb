#ifndef REPORT_H
#define REPORT_H

// One sink for the progress and diagnostic lines the libraries print.
// reportOut() stands for standard output and reportErr() for standard error
// unless a ReportCapture or ReportSilence made by the same thread is alive:
// then the lines go to its buffer (or nowhere). Tools keep printing their own
// results to std::cout.

#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

std::ostream &reportOut();
std::ostream &reportErr();
// Failures the programs report on standard output (a file that could not be
// written): a ReportCapture collects them like reportOut(),
// but a ReportSilence, which drops progress lines, lets them through.
std::ostream &reportOutFailure();

// Collects everything written to reportOut() (and, if asked, reportErr())
// while it lives; the previous destinations come back when it is destroyed.
class ReportCapture {
public:
  explicit ReportCapture(bool alsoErrors = false);
  ~ReportCapture();
  ReportCapture(const ReportCapture &) = delete;
  ReportCapture &operator=(const ReportCapture &) = delete;
  std::string text() const { return buffer_.str(); }

private:
  std::ostringstream buffer_;
  std::ostream *savedOut_;
  std::ostream *savedErr_;
  std::ostream *savedFailure_;
  bool alsoErrors_;
};

// Drops the calling thread's progress lines while it lives, and if asked its
// diagnostics (reportErr) and failures (reportOutFailure) too.
class ReportSilence {
public:
  explicit ReportSilence(bool alsoErrors = false, bool alsoFailures = false);
  ~ReportSilence();
  ReportSilence(const ReportSilence &) = delete;
  ReportSilence &operator=(const ReportSilence &) = delete;

private:
  std::ostream nowhere_{nullptr}; // no buffer: every write is dropped
  std::ostream *savedOut_;
  std::ostream *savedErr_;
  std::ostream *savedFailure_;
};

// Passes everything written to reportErr() on as before and keeps a copy of
// it while it lives (a window shows the errors of an action it ran).
class ReportTee {
public:
  ReportTee();
  ~ReportTee();
  ReportTee(const ReportTee &) = delete;
  ReportTee &operator=(const ReportTee &) = delete;
  std::string text() const { return buf_.copy; }

private:
  struct TeeBuf : std::streambuf {
    std::streambuf *next = nullptr; // null: the lines were dropped before
    std::string copy;
    int overflow(int c) override;
    std::streamsize xsputn(const char *s, std::streamsize n) override;
    int sync() override;
  };
  TeeBuf buf_;
  std::ostream stream_;
  std::ostream *savedErr_;
};

// Keeps everything the calling thread writes to reportOut(), reportErr() and
// reportOutFailure() while it lives, in the order written and with the
// stream each line was meant for; replay() later writes it all to the
// replaying thread's destinations in that order (the work of one image of a
// series done in another thread, printed in the list's order).
class ReportRecording {
public:
  ReportRecording();
  ~ReportRecording();
  ReportRecording(const ReportRecording &) = delete;
  ReportRecording &operator=(const ReportRecording &) = delete;
  // Stops recording in this thread (the destinations of before come back);
  // what was recorded stays for replay().
  void stop();
  void replay() const;

  enum Stream { Out, Err, Failure };
  typedef std::vector<std::pair<Stream, std::string>> Chunks;

private:
  struct ChunkBuf : std::streambuf {
    Chunks *chunks = nullptr;
    Stream stream = Out;
    void append(const char *s, size_t n);
    int overflow(int c) override;
    std::streamsize xsputn(const char *s, std::streamsize n) override;
  };
  Chunks chunks_;
  ChunkBuf bufs_[3];
  std::ostream out_, err_, failure_;
  std::ostream *savedOut_;
  std::ostream *savedErr_;
  std::ostream *savedFailure_;
  bool recording_ = true;
};

#endif
