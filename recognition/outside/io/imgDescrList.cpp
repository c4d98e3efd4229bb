/*
 * Reads and writes annotation lists. load collects the file through readTextLine, rejoining the
 * lines with '\n', and IdlParser then walks that text character by character into ImgDescr
 * entries. The entries replace the list only when the whole text has parsed. text() writes the
 * same syntax back, and both save and print use it. Error messages name the file and the line, and
 * the parser counts lines only as skipBlanks passes newlines.
 */
#include "recognition/outside/io/imgDescrList.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>

#include "ImageContent/report.h"
#include "recognition/outside/io/tokenReader.h"

namespace {

// Reads the IDL text character by character, tracking the line.
class IdlParser {
 public:
  // The parser keeps its own copy of the text; m_pos is the read position, and m_line is advanced
  // only by skipBlanks.
  IdlParser(const std::string &file, const std::string &text) : m_file(file), m_text(text) {}

  // Each entry is a quoted name, optionally ':' and comma-separated boxes, then ';' or a final
  // '.'. Entries are appended to out as they finish, so on failure out holds a partial list, which
  // load never keeps. An empty or all-blank text gives no entries and true.
  bool parse(std::vector<ImgDescr> &out) {
    skipBlanks();
    while (m_pos < m_text.size()) {
      ImgDescr d;
      if (!name(d.m_sName)) return false;
      skipBlanks();
      if (peek() == ':') {
        m_pos++;
        for (;;) {
          Rect r;
          if (!rect(r)) return false;
          d.m_vRects.push_back(r);
          skipBlanks();
          if (peek() != ',') break;
          m_pos++;
        }
      }
      skipBlanks();
      out.push_back(d);
      const char end = peek();
      if (end == '.') {
        m_pos++;
        skipBlanks();
        // The '.' must be the last non-blank character: "a". followed by "b" is refused.
        if (m_pos < m_text.size()) return fail("text after the final '.'");
        return true;
      }
      if (end != ';') return fail("expected ';' or '.' after the entry");
      m_pos++;
      skipBlanks();
    }
    // The loop ends here only when the text ran out right after a ';'.
    if (!out.empty()) return fail("the list does not end in '.'");
    return true;
  }
  const std::string &error() const { return m_error; }

 private:
  std::string m_file, m_text, m_error;
  size_t m_pos = 0;
  int m_line = 1;

  // '\0' marks the end of the text, so every test against ':', ',', ';' or '.' fails there.
  char peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
  void skipBlanks() {
    while (m_pos < m_text.size() && std::isspace((unsigned char)m_text[m_pos])) {
      if (m_text[m_pos] == '\n') m_line++;
      m_pos++;
    }
  }
  bool fail(const std::string &why) {
    m_error = m_file + ", line " + std::to_string(m_line) + ": " + why;
    return false;
  }
  bool expect(char c) {
    skipBlanks();
    if (peek() != c) return fail(std::string("expected '") + c + "'");
    m_pos++;
    return true;
  }
  bool name(std::string &out) {
    if (!expect('"')) return false;
    // The closing quote must be on the same line. There is no escape, so a name cannot hold '"',
    // but it may hold ':', ',' or ';'.
    const size_t end = m_text.find('"', m_pos);
    if (end == std::string::npos || m_text.find('\n', m_pos) < end)
      return fail("image name without closing '\"'");
    out = m_text.substr(m_pos, end - m_pos);
    m_pos = end + 1;
    return true;
  }
  // The characters of one number token.
  std::string token() {
    skipBlanks();
    const size_t start = m_pos;
    // The run takes letters, digits, signs and dots, and the parse functions then judge the whole
    // run, so "12abc" is refused rather than read as 12.
    while (m_pos < m_text.size() && (std::isalnum((unsigned char)m_text[m_pos]) ||
                                     m_text[m_pos] == '-' || m_text[m_pos] == '+' ||
                                     m_text[m_pos] == '.'))
      m_pos++;
    // A final '.' ends the list, not the number.
    if (m_pos > start && m_text[m_pos - 1] == '.' &&
        m_text.find_first_not_of(" \t\r\n", m_pos) == std::string::npos)
      m_pos--;
    // For instance, the last box "(1, 2, 3, 4):0.5." yields the run "0.5.", and the final '.' is
    // given back so that parse sees the list's end.
    return m_text.substr(start, m_pos - start);
  }
  bool integer(int &out, const char *what) {
    const std::string t = token();
    if (!parseInt(t, out)) return fail(std::string("bad ") + what + " '" + t + "'");
    return true;
  }
  // Blanks may appear between any parts, since expect and token skip them; score and tag stay 0
  // when absent.
  bool rect(Rect &r) {
    if (!expect('(') || !integer(r.x1, "x1") || !expect(',') || !integer(r.y1, "y1") ||
        !expect(',') || !integer(r.x2, "x2") || !expect(',') || !integer(r.y2, "y2") ||
        !expect(')'))
      return false;
    skipBlanks();
    if (peek() == ':') {
      m_pos++;
      const std::string t = token();
      float s = 0;
      // parseFiniteFloat refuses inf, nan and values beyond float range, so a score read here is
      // always finite.
      if (!parseFiniteFloat(t, s)) return fail("bad score '" + t + "'");
      r.score = s;
    }
    skipBlanks();
    if (peek() == '/') {
      m_pos++;
      if (!integer(r.tag, "tag")) return false;
    }
    return true;
  }
};

// Scores are written with 9 significant digits in the classic locale, so the decimal point is '.'
// whatever the global locale. A non-finite score is written as 0, so the parser can read the file
// back.
std::string scoreText(double score) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s.precision(9);
  s << (std::isfinite(score) ? score : 0.0);
  return s.str();
}

}  // namespace

// Failure is reported on the error stream, not thrown; the list stays empty.
ImgDescrList::ImgDescrList(const std::string &fileName) {
  std::string error;
  if (!load(fileName, error)) reportErr() << "Error in ImgDescrList: " << error << std::endl;
}

bool ImgDescrList::load(const std::string &fileName, std::string &error) {
  std::ifstream in;
  if (!openTextFile(in, fileName, error)) return false;
  // Line by line, each of bounded length: a binary file or /dev/zero is
  // refused instead of being read whole.
  std::string all, line;
  int number = 0;
  // readTextLine strips a CRLF's '\r', and each line is rejoined with '\n' so the parser's line
  // numbers match the file's.
  for (LineRead r; (r = readTextLine(in, line)) != LineRead::end;) {
    number++;
    if (r == LineRead::tooLong) {
      error = fileName + ", line " + std::to_string(number) + ": line longer than " +
              std::to_string(kMaxTextLine) + " characters";
      return false;
    }
    all += line;
    all += '\n';
  }
  std::vector<ImgDescr> entries;
  IdlParser parser(fileName, all);
  if (!parser.parse(entries)) {
    error = parser.error();
    return false;
  }
  // The swap comes only after a full parse, so a failed load leaves the earlier entries intact.
  m_entries.swap(entries);
  return true;
}

// For example, "a": (1, 2, 3, 4):0.5/7; then "b". on the next line. Every box gets its score, a
// tag is written only when non-zero, and an empty list gives empty text, which parse reads back as
// empty.
std::string ImgDescrList::text() const {
  std::ostringstream out;
  for (size_t i = 0; i < m_entries.size(); i++) {
    const ImgDescr &d = m_entries[i];
    out << "\"" << d.m_sName << "\"";
    for (size_t k = 0; k < d.m_vRects.size(); k++) {
      const Rect &r = d.m_vRects[k];
      out << (k ? ", " : ": ") << "(" << r.x1 << ", " << r.y1 << ", " << r.x2 << ", " << r.y2
          << "):" << scoreText(r.score);
      if (r.tag != 0) out << "/" << r.tag;
    }
    out << (i + 1 == m_entries.size() ? "." : ";") << "\n";
  }
  return out.str();
}

bool ImgDescrList::save(const std::string &fileName) const {
  std::ofstream out(fileName.c_str());
  out << text();
  out.close();
  // The stream is checked after close so that a failing flush is caught as well as a file that
  // could not be opened.
  if (!out) {
    reportErr() << "Error in ImgDescrList::save(): Couldn't write file '" << fileName << "'!"
                << std::endl;
    return false;
  }
  return true;
}

void ImgDescrList::print() const { reportOut() << text() << std::flush; }

// This is a linear search by exact name that returns the first match when names repeat. Appending
// can reallocate, which invalidates references returned earlier.
ImgDescr &ImgDescrList::findOrCreate(const std::string &name) {
  for (ImgDescr &d : m_entries)
    if (d.m_sName == name) return d;
  m_entries.push_back(ImgDescr{name, {}});
  return m_entries.back();
}
