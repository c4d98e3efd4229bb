/*
 * Reads a whole file into whitespace-separated tokens, each tagged with its line number, and hands
 * them out in order through typed readers. Each reader looks at the next token and consumes it
 * only when it parses. Otherwise it records an error that names the file and the line. After the
 * first error every reader returns false. The free functions read and write numbers in the classic
 * locale, whatever the user's locale is.
 */
#include "recognition/outside/tokenReader.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>

TokenReader::TokenReader(const std::string &fileName) : m_file(fileName) {
  std::ifstream in(fileName.c_str());
  if (!in) {
    m_error = "Couldn't open file '" + fileName + "'";
    return;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    number++;
    std::istringstream words(line);
    std::string w;
    while (words >> w) m_tokens.push_back(Token{w, number});
  }
}

// Only the first error is kept. The line is that of the current token, or of the last token at the
// end of the file, or 1 for an empty file.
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
  // Negative counts are refused, and a token above INT_MAX fails in parseInt whatever maxValue
  // allows.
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
  // Nine significant digits print any float so that parseFiniteFloat reads back the same value.
  s.precision(9);
  s << value;
  return s.str();
}

bool parseFiniteFloat(const std::string &text, float &out) {
  std::istringstream s(text);
  s.imbue(std::locale::classic());
  double v = 0;
  // The whole token must be read: "1.5x" fails because the stream stops before the x and is not at
  // its end.
  if (!(s >> v) || !s.eof()) return false;
  // The bound of 3e38 keeps the cast to float finite.
  if (!std::isfinite(v) || std::fabs(v) > 3.0e38) return false;
  out = (float)v;
  return true;
}

bool parseInt(const std::string &text, int &out) {
  if (text.empty()) return false;
  errno = 0;
  char *end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // errno catches overflow of long, end catches trailing characters such as "12a", and the bounds
  // catch values that fit a long but not an int.
  if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
  out = (int)v;
  return true;
}
