// Feature-file machinery shared by every record family, and the region
// detector family's records and files (scale stored divided by 3).

#include "features/featureFiles.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>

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

FeatureFileReading readFeatureFileLines(const char *name,
                          const std::function<bool(std::istream &line, int n)> &addRecord) {
  FeatureFileReading reading;
  std::ifstream file;
  if (!openFeatureFile(name, file, reading)) return reading;

  float length;
  int count;
  if (!(file >> length >> count)) {
    reportOut() << "warning: cannot read the descriptor length and record count of " << name
              << std::endl;
    return reading;
  }
  if (!std::isfinite(length) || length > kMaxDescriptorLength) {
    reportOut() << "warning: descriptor length " << length << " of " << name << " is out of range"
              << std::endl;
    return reading;
  }
  reading.headed = true;
  reading.count = count;
  // A length of 1 or less means the records carry no descriptor.
  int n = length > 1 ? (int)length : 0;
  if (count == 0) return reading;

  std::string line;
  std::getline(file, line);  // the rest of the count line
  long lineNumber = 2, kept = 0;
  while (std::getline(file, line)) {
    lineNumber++;
    if (line.find_first_not_of(" \t\r\f\v") == std::string::npos) continue;
    std::istringstream in(line);
    in.imbue(std::locale::classic());
    if (addRecord(in, n)) {
      kept++;
    } else {
      reportOut() << "warning: skipping " << (in.fail() ? "malformed" : "invalid") << " record in line "
                << lineNumber << " of " << name << std::endl;
    }
  }
  if (kept != count)
    reportOut() << "warning:" << std::endl << "in header: " << count << ", in file: " << kept << std::endl;
  reading.kept = kept;
  return reading;
}

std::string featureFileProblem(const FeatureFileReading &reading) {
  if (!reading.opened) return "cannot be opened";
  if (!reading.headed) return "not a feature file: no valid descriptor length and record count";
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
  if (format1) return loadFeatureFile(name, list, &CornerDescriptor::readCommon);
  return loadFeatureFile(name, list, &CornerDescriptor::read);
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
