#include "recognition/outside/io/tokenReader.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>

#include <sys/stat.h>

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
    if (line.size() >= kMaxTextLine) return LineRead::tooLong;
    line.push_back((char)c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return LineRead::line;
}

bool openTextFile(std::ifstream &in, const std::string &fileName, std::string &error) {
  struct stat info;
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
  std::ifstream in;
  if (!openTextFile(in, fileName, m_error)) return;
  std::string line;
  int number = 0;
  for (;;) {
    const LineRead r = readTextLine(in, line);
    if (r == LineRead::end) break;
    number++;
    if (r == LineRead::tooLong) {
      m_error = m_file + ", line " + std::to_string(number) + ": line longer than " +
                std::to_string(kMaxTextLine) + " characters";
      return;
    }
    std::istringstream words(line);
    std::string w;
    while (words >> w) m_tokens.push_back(Token{w, number});
  }
}

bool TokenReader::fail(const std::string &message) {
  if (!m_error.empty()) return false;
  const int line = m_pos < m_tokens.size()
                       ? m_tokens[m_pos].line
                       : (m_tokens.empty() ? 1 : m_tokens.back().line);
  m_error = m_file + ", line " + std::to_string(line) + ": " + message;
  return false;
}

const TokenReader::Token *TokenReader::next(const char *what) {
  if (!m_error.empty()) return nullptr;
  if (m_pos >= m_tokens.size()) {
    fail(std::string("file ends before ") + what);
    return nullptr;
  }
  return &m_tokens[m_pos];
}

bool TokenReader::nextStartsWith(const char *prefix) const {
  return ok() && !atEnd() && m_tokens[m_pos].text.rfind(prefix, 0) == 0;
}

bool TokenReader::word(std::string &out, const char *what) {
  const Token *t = next(what);
  if (!t) return false;
  out = t->text;
  m_pos++;
  return true;
}

bool TokenReader::expect(const char *literal) {
  const Token *t = next(literal);
  if (!t) return false;
  if (t->text != literal) return fail(std::string("expected '") + literal + "', found '" + t->text + "'");
  m_pos++;
  return true;
}

bool TokenReader::count(long &out, long maxValue, const char *what) {
  const Token *t = next(what);
  if (!t) return false;
  int value = 0;
  if (!parseInt(t->text, value) || value < 0 || value > maxValue)
    return fail(std::string("bad ") + what + " '" + t->text + "' (0 to " +
                std::to_string(maxValue) + " expected)");
  out = value;
  m_pos++;
  return true;
}

bool TokenReader::integer(int &out, const char *what) {
  const Token *t = next(what);
  if (!t) return false;
  if (!parseInt(t->text, out)) return fail(std::string("bad ") + what + " '" + t->text + "'");
  m_pos++;
  return true;
}

bool TokenReader::finite(float &out, const char *what) {
  const Token *t = next(what);
  if (!t) return false;
  if (!parseFiniteFloat(t->text, out))
    return fail(std::string("bad ") + what + " '" + t->text + "' (a finite number expected)");
  m_pos++;
  return true;
}

std::string floatText(float value) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s.precision(9);
  s << value;
  return s.str();
}

bool parseFiniteFloat(const std::string &text, float &out) {
  std::istringstream s(text);
  s.imbue(std::locale::classic());
  double v = 0;
  if (!(s >> v) || !s.eof()) return false;
  if (!std::isfinite(v) || std::fabs(v) > 3.0e38) return false;
  out = (float)v;
  return true;
}

bool parseInt(const std::string &text, int &out) {
  if (text.empty()) return false;
  errno = 0;
  char *end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
  out = (int)v;
  return true;
}
