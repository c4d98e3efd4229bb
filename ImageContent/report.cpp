#include "ImageContent/report.h"

#include <iostream>

namespace {
// Each thread has its own destinations: a capture or silence set up in one
// thread leaves the lines of the others alone.
thread_local std::ostream *currentOut = nullptr;
thread_local std::ostream *currentErr = nullptr;
thread_local std::ostream *currentFailure = nullptr;
} // namespace

std::ostream &reportOut() { return currentOut ? *currentOut : std::cout; }
std::ostream &reportErr() { return currentErr ? *currentErr : std::cerr; }
std::ostream &reportOutFailure() { return currentFailure ? *currentFailure : std::cout; }

ReportCapture::ReportCapture(bool alsoErrors)
    : savedOut_(currentOut), savedErr_(currentErr), savedFailure_(currentFailure),
      alsoErrors_(alsoErrors) {
  currentOut = &buffer_;
  currentFailure = &buffer_;
  if (alsoErrors_)
    currentErr = &buffer_;
}

ReportCapture::~ReportCapture() {
  currentOut = savedOut_;
  currentErr = savedErr_;
  currentFailure = savedFailure_;
}

ReportSilence::ReportSilence(bool alsoErrors, bool alsoFailures)
    : savedOut_(currentOut), savedErr_(currentErr), savedFailure_(currentFailure) {
  currentOut = &nowhere_;
  if (alsoErrors)
    currentErr = &nowhere_;
  if (alsoFailures)
    currentFailure = &nowhere_;
}

ReportSilence::~ReportSilence() {
  currentOut = savedOut_;
  currentErr = savedErr_;
  currentFailure = savedFailure_;
}

int ReportTee::TeeBuf::overflow(int c) {
  if (c == traits_type::eof())
    return traits_type::not_eof(c);
  copy.push_back(static_cast<char>(c));
  if (next)
    next->sputc(static_cast<char>(c));
  return c;
}

std::streamsize ReportTee::TeeBuf::xsputn(const char *s, std::streamsize n) {
  copy.append(s, static_cast<size_t>(n));
  if (next)
    next->sputn(s, n);
  return n;
}

int ReportTee::TeeBuf::sync() { return next ? next->pubsync() : 0; }

ReportTee::ReportTee() : stream_(&buf_), savedErr_(currentErr) {
  buf_.next = reportErr().rdbuf();
  currentErr = &stream_;
}

ReportTee::~ReportTee() {
  stream_.flush();
  currentErr = savedErr_;
}
