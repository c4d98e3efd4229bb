// The matrix text format: the writer's five layouts, the reader with shape
// inference, the stream operators and the file constructors' reading.
// Numbers are always written and read in the "C" locale.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "ImageContent/report.h"
#include "matrix/matrix.h"

namespace {

// Copies the first part of a message with a file name into a bounded buffer.
std::string fileMessage(const char *pattern, const char *filename) {
  char buffer[512];
  snprintf(buffer, sizeof buffer, pattern, filename ? filename : "");
  return buffer;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Number of runs of characters other than space, tab and end of line.
int countTokens(const std::string &line) {
  int count = 0;
  bool inToken = false;
  for (char c : line) {
    bool separator = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (!separator && !inToken) count++;
    inToken = !separator;
  }
  return count;
}

bool hasNonBlank(const std::string &line) {
  for (char c : line)
    if (!isBlank(c)) return true;
  return false;
}

// Decides whether the first line is a header: one integer (a row count) or two
// integers (row and column counts) with nothing else on the line. A number
// written with a point never qualifies: its integer part leaves the "." behind.
void parseHeaderCandidate(const std::string &line, int &R, int &C) {
  std::istringstream ls(line);
  ls.imbue(std::locale::classic());
  R = C = 0;
  int r;
  if (!(ls >> r)) return;
  char c2;
  if (!(ls >> c2)) {
    R = r;  // a lone integer: row-count header candidate
    return;
  }
  ls.putback(c2);
  int c;
  if (!(ls >> c)) return;
  char rest;
  if (ls >> rest) return;
  R = r;
  C = c;
}

// Reads the body of R x C numbers (parenthesised or plain) into a, which the
// caller has sized and filled with zeros; stops at the first number that
// cannot be read.
void readBody(std::istream &in, Matrix &a, char first, bool haveFirst) {
  int R = a.nrows, C = a.ncols;
  char c;
  if (haveFirst) c = first;
  else if (!(in >> c)) return;
  if (c == '(') {
    for (int i = 1; i <= R; i++) {
      char rc;
      if (!(in >> rc)) return;
      bool parenthesised = rc == '(';
      if (!parenthesised) in.putback(rc);
      for (int j = 1; j <= C; j++) {
        double x;
        if (!(in >> x)) return;
        a(i, j) = x;
      }
      if (parenthesised && !(in >> rc)) return;
    }
    in >> c;  // the final ')'
  } else {
    in.putback(c);
    for (int i = 1; i <= R; i++)
      for (int j = 1; j <= C; j++) {
        double x;
        if (!(in >> x)) return;
        a(i, j) = x;
      }
  }
}

}  // namespace

bool allFinite(const Matrix &a) {
  for (int i = 1; i <= a.nrows; i++)
    for (int j = 1; j <= a.ncols; j++)
      if (!std::isfinite(a(i, j))) return false;
  return true;
}

// ---- writing ------------------------------------------------------------------------------

void Matrix::printCoeff(std::ostream &out, double value) const {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s << value;
  std::string text = s.str();
  if (text.find_first_of(".eE") == std::string::npos) text += ".";
  out << text;
}

void Matrix::write(std::ostream &out, int format) const {
  if (format < 0 || format > 4) error("format d'ecriture de matrice invalide");
  // A written matrix must be readable back as numbers.
  if (!allFinite(*this)) error("ecriture de matrice : element non fini");
  switch (format) {
    case 0: out << "[ " << nrows << " " << ncols << " ]" << std::endl; break;
    case 1:
    case 4: out << nrows << " " << ncols << std::endl; break;
    case 3: out << nrows << std::endl; break;
    default: break;
  }
  if (format == 0) {
    out << "(";
    for (int i = 1; i <= nrows; i++) {
      out << (i == 1 ? "( " : " ( ");
      for (int j = 1; j <= ncols; j++) {
        if (j > 1) out << "  ";
        printCoeff(out, (*this)(i, j));
      }
      out << (i < nrows ? " )\n" : " )");
    }
    out << ")" << std::endl;
    return;
  }
  for (int i = 1; i <= nrows; i++) {
    for (int j = 1; j <= ncols; j++) {
      if (format == 4) {
        printCoeff(out, (*this)(i, j));
        out << (j < ncols ? ",  " : ", ");
      } else {
        if (j > 1) out << "  ";
        printCoeff(out, (*this)(i, j));
      }
    }
    out << std::endl;
  }
}

void Matrix::write(const char *filename, int format) const {
  if (format < 0 || format > 4) error("format d'ecriture de matrice invalide");
  if (!allFinite(*this)) error("ecriture de matrice : element non fini");
  std::ofstream out(filename, std::ios::out | std::ios::trunc);
  if (!out) error(fileMessage("ouverture du fichier '%s' en ecriture imposible", filename).c_str());
  write(out, format);
}

std::ostream &operator<<(std::ostream &out, const Matrix &a) {
  out << "(";
  for (int i = 1; i <= a.nrows; i++) {
    out << (i == 1 ? "( " : " ( ");
    for (int j = 1; j <= a.ncols; j++) {
      if (j > 1) out << "  ";
      out << a(i, j);
    }
    out << " )";
    if (i < a.nrows) out << std::endl;
  }
  out << ")";
  return out;
}

void Matrix::print(int) const { reportOut() << *this << std::endl; }

// ---- reading --------------------------------------------------------------------------------

// The whole rest of the stream is taken in first, so lines of any length are
// read and the shape inference can look ahead without seeking. Elements the
// body does not supply are 0.
void Matrix::read(std::istream &in) {
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.clear();
  // Lines that follow the first non-blank character.
  size_t start = 0;
  while (start < content.size() && isBlank(content[start])) start++;
  std::istringstream body(content.substr(start));
  body.imbue(std::locale::classic());

  int R = 0, C = 0;
  if (start < content.size() && content[start] == '[') {
    char c;
    body >> c >> R >> C >> c;  // "[ R C ]"
    if (!body) R = C = 0;
    body.clear();
  } else {
    std::vector<std::string> lines;
    {
      std::istringstream ls(content.substr(start));
      std::string line;
      while (std::getline(ls, line)) lines.push_back(line);
    }
    auto lineAt = [&](size_t k) { return k < lines.size() ? lines[k] : std::string(); };
    parseHeaderCandidate(lineAt(0), R, C);
    bool skipFirst = false;
    if (C != 0) {
      int tokens = countTokens(lineAt(1));
      if (tokens == C) {
        skipFirst = true;
      } else {
        C = tokens;
        R = 0;
      }
    }
    if (C == 0) {
      if (R != 0) {
        C = countTokens(lineAt(1));
        skipFirst = true;
      } else {
        C = countTokens(lineAt(0));
      }
    }
    if (R == 0) {
      skipFirst = false;
      for (const std::string &line : lines)
        if (hasNonBlank(line)) R++;
    }
    if (skipFirst) {
      std::string first;
      std::getline(body, first);
    }
  }
  // A header that promises far more numbers than the text could hold is
  // refused before any allocation (small shapes are zero-filled instead).
  double elements = static_cast<double>(R) * C;
  if (R > 0 && C > 0 && elements > (1 << 20) && elements > static_cast<double>(content.size()))
    error("lecture de matrice : dimensions incompatibles avec le fichier");
  create(R, C, 0.0);
  readBody(body, *this, 0, false);
}

void Matrix::read(const char *filename) {
  std::ifstream in(filename);
  if (!in) error(fileMessage("ouverture du fichier '%s' en lecture impossible", filename).c_str());
  read(in);
}

std::istream &operator>>(std::istream &in, Matrix &a) {
  std::locale previous = in.imbue(std::locale::classic());
  char c = 0;
  if (!(in >> c)) {
    in.imbue(previous);
    return in;
  }
  if (c == '[') {
    int R = 0, C = 0;
    char closing;
    in >> R >> C >> closing;
    if (!in) {
      in.imbue(previous);
      return in;
    }
    in >> c;
    a.create(R, C, 0.0);
  } else if (!a.isAllocated()) {
    in.putback(c);
    int R = 0, C = 0;
    in >> R >> C;
    if (!in) {
      in.imbue(previous);
      return in;
    }
    in >> c;
    a.create(R, C, 0.0);
  }
  if (in) readBody(in, a, c, true);
  in.imbue(previous);
  return in;
}
