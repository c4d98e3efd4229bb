#ifndef RECOGNITION_OUTSIDE_TOKENREADER_H
#define RECOGNITION_OUTSIDE_TOKENREADER_H

// Strict reading of the stand-in's text files: every value is checked, and
// a refusal names the file and the line.

#include <istream>
#include <string>
#include <vector>

// Longest line of the stand-in's text files (detector, codebook, occurrence
// and IDL files). A longer line (a binary file, /dev/zero) is refused
// instead of being read into memory whole.
const size_t kMaxTextLine = 1 << 20;

enum class LineRead { line, end, tooLong };
// Reads the next line without its end ("\n", and a "\r" before it) into
// line; tooLong when it holds more than kMaxTextLine characters.
LineRead readTextLine(std::istream &in, std::string &line);

// Opens a text file for reading; false with "Couldn't open file 'NAME'" for a
// missing or unreadable file and for a directory.
bool openTextFile(std::ifstream &in, const std::string &fileName, std::string &error);

class TokenReader {
 public:
  // Reads the whole file; ok() is false (with the error set) when it cannot.
  explicit TokenReader(const std::string &fileName);

  bool ok() const { return m_error.empty(); }
  const std::string &error() const { return m_error; }
  bool atEnd() const { return m_pos >= m_tokens.size(); }
  // Tokens not yet read: a count announced by the file is checked against
  // them before anything is allocated for it.
  size_t remaining() const { return m_pos < m_tokens.size() ? m_tokens.size() - m_pos : 0; }
  // The next token begins with prefix (for optional values); false at the end.
  bool nextStartsWith(const char *prefix) const;

  // Each returns false and sets the error when the next token is missing or
  // not what is asked for. Numbers are read in the "C" locale, whole tokens.
  bool word(std::string &out, const char *what);
  bool expect(const char *literal);
  bool count(long &out, long maxValue, const char *what);  // 0 .. maxValue
  bool integer(int &out, const char *what);
  bool finite(float &out, const char *what);

  // Marks the reader failed with a message about the current line.
  bool fail(const std::string &message);

 private:
  struct Token {
    std::string text;
    int line;
  };
  std::string m_file;
  std::vector<Token> m_tokens;
  size_t m_pos = 0;
  std::string m_error;

  const Token *next(const char *what);
};

// Text of a float that reads back to the same value ("C" locale).
std::string floatText(float value);

// Parses a whole string as a finite float / an int ("C" locale).
bool parseFiniteFloat(const std::string &text, float &out);
bool parseInt(const std::string &text, int &out);

#endif
