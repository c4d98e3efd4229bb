#ifndef RECOGNITION_OUTSIDE_TOKENREADER_H
#define RECOGNITION_OUTSIDE_TOKENREADER_H

// Strict reading of the stand-in's text files: every value is checked, and
// a refusal names the file and the line.

#include <fstream>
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

// Reads a text file token by token, line by line: a file that holds more
// than its header announces is refused when the announced values are read,
// never read into memory whole.
class TokenReader {
 public:
  // Opens the file; ok() is false (with the error set) when it cannot.
  explicit TokenReader(const std::string &fileName);

  bool ok() const { return m_error.empty(); }
  const std::string &error() const { return m_error; }
  bool atEnd();
  // At most this many tokens are left (each takes a character and a
  // separator): a count announced by the file is checked against it before
  // anything is allocated for it.
  size_t remaining();
  // The next token begins with prefix (for optional values); false at the end.
  bool nextStartsWith(const char *prefix);

  // Each returns false and sets the error when the next token is missing or
  // not what is asked for. Numbers are read in the "C" locale, whole tokens.
  bool word(std::string &out, const char *what);
  bool expect(const char *literal);
  bool count(long &out, long maxValue, const char *what);  // 0 .. maxValue
  bool integer(int &out, const char *what);
  bool finite(float &out, const char *what);

  // Marks the reader failed with a message about the line of the token
  // looked at last (read or not).
  bool fail(const std::string &message);

 private:
  std::string m_file;
  std::ifstream m_in;
  long long m_size = -1;        // the file's size in bytes (-1: not known)
  std::string m_line;           // the line being read
  size_t m_at = 0;              // position in it
  int m_lineNumber = 0;         // of the last line read
  int m_tokenLine = 0;          // of the token looked at
  int m_usedLine = 0;           // of the last token taken
  std::string m_token;          // the next token, once looked at
  bool m_haveToken = false;
  std::string m_error;

  // Looks at the next token (reading lines as needed); false at the end.
  bool peek();
  void take();  // the token looked at is read
  bool failAt(int line, const std::string &message);
  const std::string *next(const char *what);
};

// Text of a float that reads back to the same value ("C" locale).
std::string floatText(float value);

// Parses a whole string as a finite float / an int ("C" locale).
bool parseFiniteFloat(const std::string &text, float &out);
bool parseInt(const std::string &text, int &out);

#endif
