// Feature-file machinery shared by every record family, and the region
// detector family's records and files (scale stored divided by 3).

#include "features/featureFiles.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <limits>
#include <cmath>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ImageContent/report.h"
#include "features/recordFormats.h"
#include "matrix/matrix.h"

namespace {

// No descriptor of the toolkit comes near this; a longer header length is
// taken for a damaged file rather than allocated.
const float kMaxDescriptorLength = 1 << 20;

bool isFiniteValue(double v) { return std::isfinite(v); }

// Opens a feature file for reading with "C" locale numbers; notes in
// `reading` that it was opened.
bool openFeatureFile(const char *name, std::ifstream &file, FeatureFileReading &reading) {
  if (!name) return false;
  file.open(name);
  if (!file) return false;
  reading.opened = true;
  file.imbue(std::locale::classic());
  return true;
}

// The SVD of the 2 x 2 matrix [m11 m12; m21 m22].
void svd2x2(double m11, double m12, double m21, double m22, Matrix &U, Matrix &D, Matrix &V) {
  Matrix M(2, 2);
  M(1, 1) = m11;
  M(1, 2) = m12;
  M(2, 1) = m21;
  M(2, 2) = m22;
  M.svd(U, D, V);
}

// V diag(d1, d2) V^T in row order, each entry a sum of two triple products.
void alongAxes(const Matrix &V, double d1, double d2, double out[4]) {
  out[0] = V(1, 1) * d1 * V(1, 1) + V(1, 2) * d2 * V(1, 2);
  out[1] = V(1, 1) * d1 * V(2, 1) + V(1, 2) * d2 * V(2, 2);
  out[2] = V(2, 1) * d1 * V(1, 1) + V(2, 2) * d2 * V(1, 2);
  out[3] = V(2, 1) * d1 * V(2, 1) + V(2, 2) * d2 * V(2, 2);
}

}  // namespace

bool allFinite(const float *values, int n) {
  for (int i = 0; i < n; i++)
    if (!std::isfinite(values[i])) return false;
  return true;
}

bool regionToEllipse(float m11, float m12, float m21, float m22, double s, double &a, double &b,
                     double &c) {
  float shape[4] = {m11, m12, m21, m22};
  if (!allFinite(shape, 4) || !isFiniteValue(s)) return false;
  Matrix U, D, V;
  svd2x2(m11, m12, m21, m22, U, D, V);
  double d[2];
  for (int k = 0; k < 2; k++) {
    double axis = D(k + 1, k + 1) * s;
    if (axis == 0) return false;  // a degenerate shape has no ellipse
    d[k] = 1.0 / (axis * axis);
  }
  double E[4];
  alongAxes(V, d[0], d[1], E);
  a = E[0];
  b = E[1];
  c = E[3];
  return isFiniteValue(a) && isFiniteValue(b) && isFiniteValue(c);
}

bool ellipseToRegion(double a, double b, double c, double &radius, float mi[4]) {
  if (!isFiniteValue(a) || !isFiniteValue(b) || !isFiniteValue(c)) return false;
  // Only a positive definite matrix describes an ellipse.
  if (!(a > 0 && c > 0 && a * c - b * b > 0)) return false;
  Matrix U, D, V;
  svd2x2(a, b, b, c, U, D, V);
  if (!(D(1, 1) > 0 && D(2, 2) > 0)) return false;
  double d1 = 1.0 / std::sqrt(D(1, 1)), d2 = 1.0 / std::sqrt(D(2, 2));
  radius = std::sqrt(d1 * d2);
  if (!isFiniteValue(radius) || radius <= 0) return false;
  double e1 = d1 / radius, e2 = d2 / radius;
  double Mi[4];
  alongAxes(V, e1, e2, Mi);
  for (int k = 0; k < 4; k++) mi[k] = (float)Mi[k];
  return allFinite(mi, 4);
}

namespace {

// Whether the stream formats numbers in its default way (six significant
// digits, printf's %g, no width, "C" locale), which the writers below
// reproduce.
bool defaultNumberFormat(const std::ostream &out) {
  const std::ios::fmtflags changed = std::ios::floatfield | std::ios::showpos |
                                     std::ios::showpoint | std::ios::uppercase |
                                     std::ios::basefield;
  return out.precision() == 6 && out.width() == 0 && (out.flags() & changed) == std::ios::dec &&
         out.getloc() == std::locale::classic();
}

// Puts v at p as a default-formatted stream would and returns the end.
// Integral values of magnitude below 10^6 print as plain integers in that
// format; they are formatted directly, since most descriptor families hold
// such integers. At most 14 characters.
char *formatValue(char *p, char *end, double v) {
  if (std::fabs(v) < 1e6) {
    const long n = (long)v;
    if ((double)n == v && !(n == 0 && std::signbit(v))) return std::to_chars(p, end, n).ptr;
  }
  return std::to_chars(p, end, v, std::chars_format::general, 6).ptr;
}

}  // namespace

void writeNumber(std::ostream &out, double v) {
  if (!defaultNumberFormat(out)) {
    out << v;
    return;
  }
  char digits[32];
  out.write(digits, formatValue(digits, digits + sizeof digits, v) - digits);
}

void writeDescriptorValues(std::ostream &out, const float *vec, int size, bool trailingBlank) {
  if (!defaultNumberFormat(out)) {
    for (int i = 0; i < size; i++) {
      if (!trailingBlank) out.put(' ');
      out << vec[i];
      if (trailingBlank) out.put(' ');
    }
    return;
  }
  // The values go out a buffer at a time.
  char buffer[2048];
  char *p = buffer, *const end = buffer + sizeof buffer;
  for (int i = 0; i < size; i++) {
    if (end - p < 40) {
      out.write(buffer, p - buffer);
      p = buffer;
    }
    if (!trailingBlank) *p++ = ' ';
    p = formatValue(p, end, vec[i]);
    if (trailingBlank) *p++ = ' ';
  }
  out.write(buffer, p - buffer);
}

const char kEllipseRecordValues[] = "fffff";
const char kFullRecordValues[] = "fffffififfff";

namespace {

// Longest head line, and the room a record line may take per value: far
// more than any writer uses, so that only a file that is no feature file
// (a stream of bytes without line breaks) reaches the bound.
const std::size_t kMaxHeadLine = 4096;
const std::size_t kMaxCharactersPerValue = 128;

enum class LineRead { kLine, kEnd, kTooLong };

// Reads the next line (without its line break) of at most `limit`
// characters; a longer line is not read further.
LineRead readBoundedLine(std::istream &in, std::string &line, std::size_t limit) {
  line.clear();
  std::streambuf *buffer = in.rdbuf();
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) return line.empty() ? LineRead::kEnd : LineRead::kLine;
    if (c == '\n') return LineRead::kLine;
    if (line.size() >= limit) return LineRead::kTooLong;
    line.push_back((char)c);
  }
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

using Words = std::vector<std::pair<const char *, const char *>>;

// The words of a line, as [begin, end) pairs.
void splitWords(const std::string &line, Words &words) {
  words.clear();
  const char *p = line.data(), *const end = p + line.size();
  while (p < end) {
    while (p < end && isBlank(*p)) p++;
    const char *start = p;
    while (p < end && !isBlank(*p)) p++;
    if (p > start) words.emplace_back(start, p);
  }
}

// A decimal number as the stream reads it whole: an optional sign, digits
// with an optional decimal point (at least one digit), an optional
// exponent. Words such as "nan", "inf", "0x10" or "1.5junk" are not.
bool isNumberWord(const char *p, const char *end) {
  if (p < end && (*p == '+' || *p == '-')) p++;
  bool digits = false;
  while (p < end && isDigit(*p)) p++, digits = true;
  if (p < end && *p == '.') {
    p++;
    while (p < end && isDigit(*p)) p++, digits = true;
  }
  if (!digits) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    p++;
    if (p < end && (*p == '+' || *p == '-')) p++;
    if (p == end || !isDigit(*p)) return false;
    while (p < end && isDigit(*p)) p++;
  }
  return p == end;
}

// An integer of the int range: an optional sign and decimal digits.
bool isIntegerWord(const char *p, const char *end) {
  const char *digits = p < end && (*p == '+' || *p == '-') ? p + 1 : p;
  if (digits == end) return false;
  long long value = 0;
  for (const char *q = digits; q < end; q++) {
    if (!isDigit(*q)) return false;
    value = value * 10 + (*q - '0');
    if (value > (long long)INT_MAX + 1) return false;
  }
  return *p == '-' ? value <= (long long)INT_MAX + 1 : value <= INT_MAX;
}

// A word as shown in a message, cut when long.
std::string shownWord(const char *begin, const char *end) {
  std::string word(begin, end);
  return word.size() <= 24 ? word : word.substr(0, 24) + "...";
}

// Why the words are not a record of `recordValues` followed by n
// descriptor values, or "" when they are.
std::string recordLineProblem(const Words &words, const char *recordValues, int n) {
  const std::size_t head = std::strlen(recordValues);
  const std::size_t expected = head + (std::size_t)n;
  if (words.size() != expected)
    return std::to_string(words.size()) + " values where a record holds " +
           std::to_string(expected) + " (" + std::to_string(head) + " region values and " +
           std::to_string(n) + " descriptor values)";
  for (std::size_t i = 0; i < words.size(); i++) {
    const bool integer = i < head && recordValues[i] == 'i';
    const char *begin = words[i].first, *end = words[i].second;
    if (integer ? !isIntegerWord(begin, end) : !isNumberWord(begin, end))
      return "value " + std::to_string(i + 1) + " is not " + (integer ? "an integer" : "a number") +
             ": " + shownWord(begin, end);
  }
  return "";
}

// Reads line 1 (the descriptor length alone) and line 2 (the record count
// alone) into `reading`; false, after a warning, when they are not.
bool readHead(std::istream &file, const char *name, FeatureFileReading &reading, int &n) {
  std::string lines[2];
  Words words[2];
  for (int i = 0; i < 2; i++) {
    if (readBoundedLine(file, lines[i], kMaxHeadLine) != LineRead::kLine) break;
    splitWords(lines[i], words[i]);
  }
  const bool shaped = words[0].size() == 1 && words[1].size() == 1 &&
                      isNumberWord(words[0][0].first, words[0][0].second) &&
                      isIntegerWord(words[1][0].first, words[1][0].second);
  if (!shaped) {
    reportOut() << "warning: cannot read the descriptor length and record count of " << name
                << std::endl;
    return false;
  }
  // The length is read as a float, as the stream reads it.
  std::istringstream head(lines[0]);
  head.imbue(std::locale::classic());
  float length = 0;
  if (!(head >> length)) length = std::numeric_limits<float>::infinity();  // beyond the float range
  const long count = std::strtol(words[1][0].first, nullptr, 10);
  if (!std::isfinite(length) || length > kMaxDescriptorLength || count < 0) {
    reportOut() << "warning: descriptor length " << shownWord(words[0][0].first, words[0][0].second)
                << " or record count " << count << " of " << name << " is out of range"
                << std::endl;
    return false;
  }
  // A length with a fraction (2.7) counts no values: it is no length.
  if (length != std::floor(length)) {
    reportOut() << "warning: descriptor length " << shownWord(words[0][0].first, words[0][0].second)
                << " of " << name << " is not a whole number" << std::endl;
    return false;
  }
  reading.headed = true;
  reading.count = count;
  // A length of 1 or less means the records carry no descriptor.
  n = length > 1 ? (int)length : 0;
  return true;
}

}  // namespace

FeatureFileReading readFeatureFileLines(const char *name, const char *recordValues,
                          const std::function<bool(std::istream &line, int n)> &addRecord) {
  FeatureFileReading reading;
  std::ifstream file;
  if (!openFeatureFile(name, file, reading)) return reading;
  int n = 0;
  if (!readHead(file, name, reading, n)) return reading;

  const std::size_t lineLimit =
      (std::strlen(recordValues) + (std::size_t)n) * kMaxCharactersPerValue + kMaxHeadLine;
  std::string line;
  Words words;
  // One stream for every line, in the "C" locale.
  std::istringstream in;
  in.imbue(std::locale::classic());
  long lineNumber = 2, kept = 0;
  for (;;) {
    const LineRead read = readBoundedLine(file, line, lineLimit);
    if (read == LineRead::kEnd) break;
    lineNumber++;
    if (read == LineRead::kTooLong) {
      reading.problem = "line " + std::to_string(lineNumber) + ": longer than any record";
      break;
    }
    splitWords(line, words);
    if (words.empty()) continue;
    std::string problem;
    if (reading.count == 0) {
      problem = "a record after the record count 0";
    } else {
      problem = recordLineProblem(words, recordValues, n);
      if (problem.empty()) {
        in.clear();
        in.str(line);
        if (addRecord(in, n))
          kept++;
        else
          problem = "not a valid region: a value out of range or not finite, or a degenerate shape";
      }
    }
    if (!problem.empty()) {
      reading.problem = "line " + std::to_string(lineNumber) + ": " + problem;
      break;
    }
  }
  reading.kept = kept;
  if (reading.problem.empty() && kept != reading.count)
    reportOut() << "warning:" << std::endl
                << "in header: " << reading.count << ", in file: " << kept << std::endl;
  return reading;
}

std::string featureFileProblem(const FeatureFileReading &reading) {
  if (!reading.opened) return "cannot be opened";
  if (!reading.headed) return "not a feature file: no valid descriptor length and record count";
  if (!reading.problem.empty()) return reading.problem;
  if (reading.count != 0 && reading.kept == 0)
    return "none of its " + std::to_string(reading.count) + " records could be read";
  return "";
}

bool writeFeatureFileRecords(const char *name, std::size_t count, int firstSize,
                             const std::function<bool(std::ostream &, std::size_t)> &writeRecord) {
  // An empty list still gets its file (a header with the count 0), so that a
  // run that found nothing never leaves an older file under the name.
  if (count == 0) reportOut() << " descriptors nb " << count << std::endl;
  std::ofstream file;
  if (name) file.open(name, std::ios::out | std::ios::trunc);
  if (!name || !file) {
    reportOut() << "error opening " << (name ? name : "") << std::endl;
    return false;
  }
  // Records are formatted first so that the count line tells the records
  // actually written.
  std::ostringstream body;
  body.imbue(std::locale::classic());
  std::size_t written = 0;
  // One record stream for all, set back to a fresh stream's state each time.
  std::ostringstream record;
  record.imbue(std::locale::classic());
  const std::ios::fmtflags freshFlags = record.flags();
  for (std::size_t i = 0; i < count; i++) {
    record.str("");
    record.clear();
    record.flags(freshFlags);
    record.precision(6);
    record.width(0);
    record.fill(' ');
    if (writeRecord(record, i)) {
      body << record.str();
      written++;
    } else {
      reportOut() << "warning: record " << i << " not written to " << name
                << ": it holds a value that is not finite or a degenerate region" << std::endl;
    }
  }
  file.imbue(std::locale::classic());
  file << firstSize << '\n' << written << '\n' << body.str();
  file.close();
  if (!file) reportOut() << "error writing " << name << std::endl;
  return (bool)file;
}

// ---------------------------------------------------------------------------
// Record readers and writers with a scale factor: 3 for the region detector
// family, 1 for featcraft's.

bool readFullRecord(CornerDescriptor &r, std::istream &in, int n, float scaleFactor) {
  float scale;
  if (!(in >> r.x >> r.y >> r.cornerness >> scale >> r.angle >> r.point_type >> r.laplacian >>
        r.extremum_type >> r.mi11 >> r.mi12 >> r.mi21 >> r.mi22))
    return false;
  r.cornerScale = scale * scaleFactor;
  r.origScale = r.cornerScale;
  if (!std::isfinite(r.cornerScale)) return false;
  return readDescriptorValues(r, in, n);
}

bool writeFullRecord(const CornerDescriptor &r, std::ostream &out, double scaleDivisor) {
  float scale = (float)(r.cornerScale / scaleDivisor);
  float values[] = {r.x, r.y, r.cornerness, scale, r.angle, r.laplacian,
                    r.mi11, r.mi12, r.mi21, r.mi22};
  if (!allFinite(values, 10) || !allFinite(r.vec, r.vec ? r.size : 0)) return false;
  for (float v : {r.x, r.y, r.cornerness, scale, r.angle}) {
    writeNumber(out, v);
    out.put(' ');
  }
  out << r.point_type << ' ';
  writeNumber(out, r.laplacian);
  out << ' ' << r.extremum_type << ' ';
  for (float v : {r.mi11, r.mi12, r.mi21, r.mi22}) {
    writeNumber(out, v);
    out.put(' ');
  }
  writeDescriptorValues(out, r.vec, r.vec ? r.size : 0, true);
  out << '\n';
  return true;
}

bool CornerDescriptor::read(std::istream &in, int n) { return readFullRecord(*this, in, n, 3.0f); }

bool CornerDescriptor::readCommon(std::istream &in, int n) {
  return readEllipseRecord(*this, in, n, 3.0f);
}

bool CornerDescriptor::readQuill(std::istream &in, int n) {
  if (!(in >> y >> x >> cornerScale >> angle)) return false;
  return readDescriptorValues(*this, in, n);
}

bool CornerDescriptor::write(std::ostream &out) const { return writeFullRecord(*this, out, 3.0); }

bool CornerDescriptor::writeCommon(std::ostream &out) const {
  return writeEllipseRecord(*this, out, 3.0);
}

bool writeCorners(const FeatureList &list, const char *name, int format1) {
  if (format1) return writeFeatureFile(list, name, &CornerDescriptor::writeCommon);
  return writeFeatureFile(list, name, &CornerDescriptor::write);
}

FeatureFileReading loadCorners(const char *name, FeatureList &list, int format1) {
  if (format1) return loadFeatureFile(name, list, kEllipseRecordValues, &CornerDescriptor::readCommon);
  return loadFeatureFile(name, list, kFullRecordValues, &CornerDescriptor::read);
}

FeatureFileReading loadQuillCorners(const char *name, FeatureList &list) {
  FeatureFileReading reading;
  std::ifstream file;
  if (!openFeatureFile(name, file, reading)) return reading;
  int count, length;
  if (!(file >> count >> length)) {
    reportOut() << "warning: cannot read the record count and descriptor length of " << name
              << std::endl;
    return reading;
  }
  if (length > kMaxDescriptorLength) {
    reportOut() << "warning: descriptor length " << length << " of " << name << " is out of range"
              << std::endl;
    return reading;
  }
  reading.headed = true;
  reading.count = count;
  if (count == 0) return reading;
  // Records need not keep to lines here: values are read one after another.
  long kept = 0, index = 0;
  while (file >> std::ws, file.peek() != std::char_traits<char>::eof()) {
    index++;
    CornerDescriptor *r = new CornerDescriptor();
    if (r->readQuill(file, length)) {
      list.push_back(r);
      kept++;
      continue;
    }
    delete r;
    if (file.fail()) {
      reportOut() << "warning: malformed record " << index << " of " << name << ", reading stopped"
                << std::endl;
      break;
    }
  }
  if (kept != count)
    reportOut() << "warning:" << std::endl << "in header: " << count << ", in file: " << kept << std::endl;
  reading.kept = kept;
  return reading;
}
