/*
 * Sends the libraries' progress, diagnostic and failure lines through three per-thread stream
 * pointers, where null means the standard stream. ReportCapture, ReportSilence, ReportTee and
 * ReportRecording each save the pointers they replace when built and put them back when destroyed
 * or stopped. Nesting therefore holds only when the objects end in reverse order of creation, as
 * automatic objects in one scope do.
 */
#include "ImageContent/report.h"

#include <iostream>

namespace {
// Each thread has its own destinations: a capture or silence set up in one
// thread leaves the lines of the others alone.
thread_local std::ostream *currentOut = nullptr;
thread_local std::ostream *currentErr = nullptr;
thread_local std::ostream *currentFailure = nullptr;
} // namespace

// A null pointer means nothing is redirected in this thread, so the process-wide stream is used.
std::ostream &reportOut() { return currentOut ? *currentOut : std::cout; }
std::ostream &reportErr() { return currentErr ? *currentErr : std::cerr; }
// The fallback is std::cout, not std::cerr, so failures land where reportOut() lines would.
std::ostream &reportOutFailure() { return currentFailure ? *currentFailure : std::cout; }

ReportCapture::ReportCapture(bool alsoErrors)
    : savedOut_(currentOut), savedErr_(currentErr), savedFailure_(currentFailure),
      alsoErrors_(alsoErrors) {
  // Failure lines are captured with progress lines; errors are captured only when asked.
  currentOut = &buffer_;
  currentFailure = &buffer_;
  if (alsoErrors_)
    currentErr = &buffer_;
}

// All three pointers are restored, so a capture that left errors alone puts back the value it
// already found.
ReportCapture::~ReportCapture() {
  currentOut = savedOut_;
  currentErr = savedErr_;
  currentFailure = savedFailure_;
}

ReportSilence::ReportSilence(bool alsoErrors, bool alsoFailures)
    : savedOut_(currentOut), savedErr_(currentErr), savedFailure_(currentFailure) {
  // nowhere_ has no stream buffer, so every write to it fails and is discarded.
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

// TeeBuf has no put area, so each single character arrives here; EOF is answered with not_eof to
// report success without storing anything.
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

// next is read before currentErr is replaced, so the tee forwards to the earlier destination.
// Under a ReportSilence that destination has no buffer, so next is null and only the copy is kept.
ReportTee::ReportTee() : stream_(&buf_), savedErr_(currentErr) {
  buf_.next = reportErr().rdbuf();
  currentErr = &stream_;
}

ReportTee::~ReportTee() {
  // Flushing before the restore lets sync pass pending output to next.
  stream_.flush();
  currentErr = savedErr_;
}

void ReportRecording::ChunkBuf::append(const char *s, size_t n) {
  if (n == 0) return;
  // Consecutive writes to one stream join one chunk, and a change of stream starts a new chunk.
  // For example, Out "a", then Out "b", then Err "c" gives (Out,"ab"),(Err,"c").
  if (chunks->empty() || chunks->back().first != stream) chunks->push_back({stream, std::string()});
  chunks->back().second.append(s, n);
}

int ReportRecording::ChunkBuf::overflow(int c) {
  if (c == EOF) return 0;
  const char ch = static_cast<char>(c);
  append(&ch, 1);
  return c;
}

std::streamsize ReportRecording::ChunkBuf::xsputn(const char *s, std::streamsize n) {
  append(s, static_cast<size_t>(n));
  return n;
}

ReportRecording::ReportRecording()
    : out_(&bufs_[0]), err_(&bufs_[1]), failure_(&bufs_[2]), savedOut_(currentOut),
      savedErr_(currentErr), savedFailure_(currentFailure) {
  // The order of kinds matches bufs_[0..2], on which out_, err_ and failure_ were built.
  const Stream kinds[3] = {Out, Err, Failure};
  for (int i = 0; i < 3; i++) {
    bufs_[i].chunks = &chunks_;
    bufs_[i].stream = kinds[i];
  }
  currentOut = &out_;
  currentErr = &err_;
  currentFailure = &failure_;
}

ReportRecording::~ReportRecording() { stop(); }

// The recording_ flag makes the destructor skip the second restore after an explicit stop, which
// would otherwise overwrite destinations set since.
void ReportRecording::stop() {
  if (!recording_) return;
  recording_ = false;
  currentOut = savedOut_;
  currentErr = savedErr_;
  currentFailure = savedFailure_;
}

// Destinations are looked up at replay time, so the replaying thread's own redirections apply, and
// each chunk is flushed in order.
void ReportRecording::replay() const {
  for (const auto &chunk : chunks_) {
    std::ostream &to = chunk.first == Out ? reportOut()
                       : chunk.first == Err ? reportErr()
                                            : reportOutFailure();
    to << chunk.second << std::flush;
  }
}
