/*
 * Provides bounded line reading and strict token parsing for text files. readTextLine caps the
 * length of a line, and openTextFile refuses directories. TokenReader splits lines into
 * blank-separated tokens: peek holds the next token in m_token until take consumes it, so word,
 * expect, count, integer and finite can refuse a token without consuming it. The first error
 * sticks, because every reader returns false once m_error is set and failAt never overwrites it.
 * parseInt and parseFiniteFloat accept only a whole string.
 */
#include "recognition/outside/io/tokenReader.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>

#include <sys/stat.h>

#include <algorithm>

// Reads character by character from the stream buffer, so at most kMaxTextLine characters are
// stored. A last line without '\n' still counts as a line, and eofbit is set so the next call
// returns end.
LineRead readTextLine(std::istream &in, std::string &line) {
  line.clear();
  std::streambuf *buf = in.rdbuf();
  if (!buf || !in.good()) return LineRead::end;
  for (;;) {
    const int c = buf->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      return line.empty() ? LineRead::end : LineRead::line;
    }
    if (c == '\n') break;
    // The test comes before appending, so exactly kMaxTextLine characters are accepted; one more
    // gives tooLong, with the rest of the line left unread.
    if (line.size() >= kMaxTextLine) return LineRead::tooLong;
    line.push_back((char)c);
  }
  // Drops the '\r' of a CRLF ending.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return LineRead::line;
}

bool openTextFile(std::ifstream &in, const std::string &fileName, std::string &error) {
  struct stat info;
  // The directory test comes first so that a directory gets its own message; a failing stat is
  // left for the open below to report.
  if (stat(fileName.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    error = "Couldn't open file '" + fileName + "' (a directory)";
    return false;
  }
  in.open(fileName.c_str());
  if (!in) {
    error = "Couldn't open file '" + fileName + "'";
    return false;
  }
  return true;
}

TokenReader::TokenReader(const std::string &fileName) : m_file(fileName) {
  if (!openTextFile(m_in, fileName, m_error)) return;
  struct stat info;
  // The size is known only for regular files; for pipes and devices it stays -1, which remaining()
  // treats as unbounded.
  if (stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode)) m_size = info.st_size;
}

bool TokenReader::peek() {
  if (m_haveToken) return true;
  if (!m_error.empty()) return false;
  for (;;) {
    // Tokens are separated by space, tab, CR, FF or VT within a line; the loop moves on past blank
    // lines, and m_at marks where the next search starts.
    const size_t begin = m_line.find_first_not_of(" \t\r\f\v", m_at);
    if (begin != std::string::npos) {
      size_t stop = m_line.find_first_of(" \t\r\f\v", begin);
      if (stop == std::string::npos) stop = m_line.size();
      m_token = m_line.substr(begin, stop - begin);
      m_tokenLine = m_lineNumber;
      m_at = stop;
      m_haveToken = true;
      return true;
    }
    const LineRead r = readTextLine(m_in, m_line);
    m_at = 0;
    if (r == LineRead::end) {
      m_line.clear();
      return false;
    }
    m_lineNumber++;
    // The overlong line is counted before failing so the message names it, and m_line is cleared
    // so no token comes from its partial text.
    if (r == LineRead::tooLong) {
      m_error = m_file + ", line " + std::to_string(m_lineNumber) + ": line longer than " +
                std::to_string(kMaxTextLine) + " characters";
      m_line.clear();
      return false;
    }
  }
}

bool TokenReader::atEnd() { return !peek(); }

size_t TokenReader::remaining() {
  if (!m_error.empty()) return 0;
  // This is an upper bound in characters: the rest of the current line plus its newline, plus the
  // held token, plus the bytes after the stream position. For example, an empty line with nothing
  // held and 10 bytes left gives 1 + 10 = 11, and 11 / 2 + 1 = 6.
  long long left = (long long)(m_line.size() - m_at) + 1 + (m_haveToken ? (long long)m_token.size() : 0);
  if (m_size >= 0) {
    const long long offset =
        (long long)m_in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
    if (offset >= 0) left += m_size - offset;
  } else {
    left = LLONG_MAX / 2;  // a pipe: the size is not known
  }
  // Each token needs a character and a separator, hence the halving; the +1 covers a last token
  // with no separator after it.
  return (size_t)(left / 2 + 1);
}

bool TokenReader::fail(const std::string &message) {
  // Before the next token has been looked at, the message refers to the line of the token taken
  // last.
  return failAt(m_haveToken ? m_tokenLine : m_usedLine, message);
}

bool TokenReader::failAt(int line, const std::string &message) {
  if (!m_error.empty()) return false;
  m_error = m_file + ", line " + std::to_string(std::max(line, 1)) + ": " + message;
  return false;
}

void TokenReader::take() {
  m_haveToken = false;
  m_usedLine = m_tokenLine;
}

// Returns the held token without taking it. A file that ends early gives an error at the last line
// read, naming what was expected.
const std::string *TokenReader::next(const char *what) {
  if (!m_error.empty()) return nullptr;
  if (!peek()) {
    failAt(m_lineNumber, std::string("file ends before ") + what);
    return nullptr;
  }
  return &m_token;
}

bool TokenReader::nextStartsWith(const char *prefix) {
  // The token is not taken, and reaching the end sets no error.
  return ok() && peek() && m_token.rfind(prefix, 0) == 0;
}

bool TokenReader::word(std::string &out, const char *what) {
  const std::string *t = next(what);
  if (!t) return false;
  out = *t;
  take();
  return true;
}

bool TokenReader::expect(const char *literal) {
  const std::string *t = next(literal);
  if (!t) return false;
  // Quoted token text is cut to 60 characters so that a long token does not flood the message.
  if (*t != literal) return failAt(m_tokenLine, std::string("expected '") + literal + "', found '" + t->substr(0, 60) + "'");
  take();
  return true;
}

bool TokenReader::count(long &out, long maxValue, const char *what) {
  const std::string *t = next(what);
  if (!t) return false;
  int value = 0;
  // The token must be a whole decimal int, as well as lie within 0 to maxValue.
  if (!parseInt(*t, value) || value < 0 || value > maxValue)
    return failAt(m_tokenLine, std::string("bad ") + what + " '" + t->substr(0, 60) + "' (0 to " +
                std::to_string(maxValue) + " expected)");
  out = value;
  take();
  return true;
}

bool TokenReader::integer(int &out, const char *what) {
  const std::string *t = next(what);
  if (!t) return false;
  if (!parseInt(*t, out)) return failAt(m_tokenLine, std::string("bad ") + what + " '" + t->substr(0, 60) + "'");
  take();
  return true;
}

bool TokenReader::finite(float &out, const char *what) {
  const std::string *t = next(what);
  if (!t) return false;
  if (!parseFiniteFloat(*t, out))
    return failAt(m_tokenLine, std::string("bad ") + what + " '" + t->substr(0, 60) + "' (a finite number expected)");
  take();
  return true;
}

std::string floatText(float value) {
  // The shortest text that reads back to the same float: a written value
  // never comes back as another one (3e38 stays below the largest float).
  char text[64];
  // to_chars without a precision gives the shortest text that reads back exactly, for example 0.1f
  // gives "0.1", independent of the locale.
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  return std::string(text, r.ptr);
}

bool parseFiniteFloat(const std::string &text, float &out) {
  const char *p = text.c_str(), *end = p + text.size();
  // A leading '+' is skipped because from_chars does not accept one; "+-1" keeps its '+' so that
  // it fails.
  if (p < end && *p == '+' && p + 1 < end && p[1] != '-') p++;
  float v = 0;
  std::from_chars_result r = std::from_chars(p, end, v);
  // Reading again as a double separates underflow from overflow: "1e-50" has |d| < 1 and becomes a
  // signed 0, while "1e50" is refused.
  if (r.ec == std::errc::result_out_of_range) {
    // Too small for a float reads as 0; too large is refused.
    double d = 0;
    r = std::from_chars(p, end, d);
    if (r.ec != std::errc() || !(std::fabs(d) < 1)) return false;
    v = std::signbit(d) ? -0.0f : 0.0f;
  } else if (r.ec != std::errc()) {
    return false;
  }
  // The whole token must be consumed, so "1.5x" is refused; "inf" and "nan", which from_chars
  // accepts, are refused by the isfinite test.
  if (r.ptr != end || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool parseInt(const std::string &text, int &out) {
  if (text.empty()) return false;
  // errno is reset so that only this call's ERANGE is seen; the *end test refuses trailing text,
  // and the range test covers a long wider than int.
  errno = 0;
  char *end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
  out = (int)v;
  return true;
}
