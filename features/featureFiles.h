#ifndef FEATURES_FEATUREFILES_H
#define FEATURES_FEATUREFILES_H

// Text feature files. Line 1 holds the descriptor length (the size of the
// first record), line 2 the number of records, then one record per line:
//  - format 2 (full record): x y cornerness scale angle point_type laplacian
//    extremum_type mi11 mi12 mi21 mi22 d1 .. dn, each value followed by one
//    blank;
//  - format 1 (ellipse): x y a b c d1 .. dn, single blanks, no trailing one,
//    for the ellipse a(x-u)^2 + 2b(x-u)(y-v) + c(y-v)^2 = 1 around (u,v).
// The region detector family (loadCorners / writeCorners) stores the scale
// divided by 3; featcraft and the later tools (loadCorners2 / writeCorners2)
// store it as held. Numbers use the "C" locale and 6 significant digits.
//
// Loading is strict: every record line holds exactly the values of its
// format and of the file's descriptor length, integer fields hold integers,
// every value is a finite number and every region is valid; the first line
// that is not such a record ends the reading and is named in
// FeatureFileReading::problem. Blank lines are passed over, the last record
// is kept even without a final line break, and the "warning:" count report
// compares the header with the records this call appended. Writing never
// puts a value that is not finite into a file: such records are left out
// with a warning.

#include <cstddef>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "features/corner.h"

// What a loader found in a file. The tools refuse a file that cannot be
// taken as a feature file at all (see featureFileProblem) instead of going
// on with no regions.
struct FeatureFileReading {
  bool opened = false;  // the file could be opened
  bool headed = false;  // its head (descriptor length and count) was read and is in range
  long count = 0;       // the record count of the head
  long kept = 0;        // records appended to the list
  std::string problem;  // "line N: ..." for the line that ended the reading, or ""
};

// Why a file cannot be read as a feature file, or "" when it can: it cannot
// be opened, its head is missing or out of range, a line is not a record of
// the file's format (the reading's problem), or it announces records (any
// count but 0) and holds none. A head announcing no records, followed by
// none, is a valid empty file.
std::string featureFileProblem(const FeatureFileReading &reading);

// Region detector family.
bool writeCorners(const FeatureList &list, const char *name, int format1);
FeatureFileReading loadCorners(const char *name, FeatureList &list, int format1);
// Quill regions: line 1 "count length", then y x scale angle d1..dn per
// record (scale as held).
FeatureFileReading loadQuillCorners(const char *name, FeatureList &list);

// The values of a record line before its descriptor values, one letter
// each: 'f' a number, 'i' an integer (an optional sign and digits).
extern const char kEllipseRecordValues[];  // x y a b c
extern const char kFullRecordValues[];     // x y cornerness scale angle point_type
                                           // laplacian extremum_type mi11 mi12 mi21 mi22

// featcraft's family.
bool writeCorners2(const FeatureList &list, const char *name, int format1);
FeatureFileReading loadCorners2(const char *name, FeatureList &list, int format1);

// ---------------------------------------------------------------------------
// Shared machinery, generic over the record type so that another tool's
// record (with the fields x, y, mi11..mi22, cornerScale, vec, size and
// allocVec) can use the same files with its own format-2 reader and writer.

// Ellipse coefficients from a region of radius s: the shape's singular
// values d become 1/(s d)^2 on the same axes. False when an ellipse cannot be
// formed (degenerate shape, zero scale or values that are not finite).
bool regionToEllipse(float m11, float m12, float m21, float m22, double s, double &a, double &b,
                     double &c);
// Region from ellipse coefficients: radius = sqrt(d1 d2) with d = 1/sqrt of
// the singular values, and the shape of unit determinant. False when the
// ellipse is not positive definite or the result is not finite.
bool ellipseToRegion(double a, double b, double c, double &radius, float mi[4]);

// True when every value is finite.
bool allFinite(const float *values, int n);

// Reads n descriptor values into the record (allocVec, then n floats).
template <class Record>
bool readDescriptorValues(Record &r, std::istream &in, int n) {
  if (n <= 0) return true;
  r.allocVec(n);
  for (int i = 0; i < n; i++)
    if (!(in >> r.vec[i])) return false;
  return allFinite(r.vec, n);
}

// One ellipse (format 1) record; the radius read is multiplied by
// scaleFactor to give cornerScale.
template <class Record>
bool readEllipseRecord(Record &r, std::istream &in, int n, float scaleFactor) {
  float x, y;
  double a, b, c;
  if (!(in >> x >> y >> a >> b >> c)) return false;
  double radius;
  float mi[4];
  if (!ellipseToRegion(a, b, c, radius, mi)) return false;
  float scale = (float)(scaleFactor * radius);
  if (!allFinite(&scale, 1)) return false;
  r.x = x;
  r.y = y;
  r.cornerScale = scale;
  r.mi11 = mi[0];
  r.mi12 = mi[1];
  r.mi21 = mi[2];
  r.mi22 = mi[3];
  return readDescriptorValues(r, in, n);
}

// Writes " v" for every descriptor value (format 1 style) or "v " (format 2
// style when trailingBlank).
void writeDescriptorValues(std::ostream &out, const float *vec, int size, bool trailingBlank);

// out << v, faster on a stream in its default number format.
void writeNumber(std::ostream &out, double v);

// One ellipse (format 1) record with radius cornerScale / scaleDivisor.
template <class Record>
bool writeEllipseRecord(const Record &r, std::ostream &out, double scaleDivisor) {
  double a, b, c;
  float pos[2] = {r.x, r.y};
  if (!allFinite(pos, 2) || !allFinite(r.vec, r.vec ? r.size : 0)) return false;
  if (!regionToEllipse(r.mi11, r.mi12, r.mi21, r.mi22, r.cornerScale / scaleDivisor, a, b, c))
    return false;
  for (double v : {(double)r.x, (double)r.y, a, b}) {
    writeNumber(out, v);
    out.put(' ');
  }
  writeNumber(out, c);
  writeDescriptorValues(out, r.vec, r.vec ? r.size : 0, false);
  out << '\n';
  return true;
}

// Opens the file and reads its head (line 1 the descriptor length alone,
// line 2 the record count alone), then checks every non-blank record line
// against recordValues (see kFullRecordValues) and the descriptor length
// and hands it to addRecord (a stream over the line and the number of
// descriptor values); addRecord returns true when it kept a valid record.
// The first line that fails ends the reading with its problem. Prints the
// count report. A file that cannot be opened is ignored silently.
FeatureFileReading readFeatureFileLines(const char *name, const char *recordValues,
                          const std::function<bool(std::istream &line, int n)> &addRecord);
// Writes the head and count records produced by writeRecord(stream, i)
// (false: record i left out). An empty list reports " descriptors nb 0" and
// writes the head alone, with the count 0. False when the
// file cannot be opened or not every byte reached it.
bool writeFeatureFileRecords(const char *name, std::size_t count, int firstSize,
                             const std::function<bool(std::ostream &, std::size_t)> &writeRecord);

// Calls a record reader (member pointer or callable taking the record, the
// stream and n); a reader returning void succeeds when the stream is good.
template <class Record, class Reader>
bool callRecordReader(Reader &reader, Record &r, std::istream &in, int n) {
  if constexpr (std::is_void_v<std::invoke_result_t<Reader &, Record &, std::istream &, int>>) {
    std::invoke(reader, r, in, n);
    return !in.fail();
  } else {
    bool ok = (bool)std::invoke(reader, r, in, n);
    return ok && !in.fail();
  }
}

template <class Record, class Writer>
bool callRecordWriter(Writer &writer, const Record &r, std::ostream &out) {
  if constexpr (std::is_void_v<std::invoke_result_t<Writer &, const Record &, std::ostream &>>) {
    std::invoke(writer, r, out);
    return true;
  } else {
    return (bool)std::invoke(writer, r, out);
  }
}

// Appends the records of a feature file to the list, each made with the
// record's default constructor and read by reader from a line that holds
// recordValues and the descriptor values.
template <class Record, class Reader>
FeatureFileReading loadFeatureFile(const char *name, std::vector<Record *> &list,
                                   const char *recordValues, Reader reader) {
  return readFeatureFileLines(name, recordValues, [&](std::istream &in, int n) {
    Record *r = new Record();
    if (callRecordReader(reader, *r, in, n)) {
      list.push_back(r);
      return true;
    }
    delete r;
    return false;
  });
}

template <class Record, class Writer>
bool writeFeatureFile(const std::vector<Record *> &list, const char *name, Writer writer) {
  int firstSize = list.empty() || !list[0] ? 0 : list[0]->size;
  return writeFeatureFileRecords(name, list.size(), firstSize, [&](std::ostream &out, std::size_t i) {
    return list[i] && callRecordWriter(writer, *list[i], out);
  });
}

// featcraft's loader and writer for any record type: format 1 through the
// shared ellipse record with the scale as held, format 2 through the
// record's own reader / writer (e.g. &Record::read2, &Record::write2) with
// the values format2Values before the descriptor.
template <class Record, class Format2Reader>
FeatureFileReading loadCorners2(const char *name, std::vector<Record *> &list, int format1,
                                Format2Reader readFormat2, const char *format2Values) {
  if (format1)
    return loadFeatureFile(name, list, kEllipseRecordValues,
                           [](Record &r, std::istream &in, int n) {
                             return readEllipseRecord(r, in, n, 1.0f);
                           });
  return loadFeatureFile(name, list, format2Values, readFormat2);
}

template <class Record, class Format2Writer>
bool writeCorners2(const std::vector<Record *> &list, const char *name, int format1,
                   Format2Writer writeFormat2) {
  if (format1)
    return writeFeatureFile(list, name, [](const Record &r, std::ostream &out) {
      return writeEllipseRecord(r, out, 1.0);
    });
  return writeFeatureFile(list, name, writeFormat2);
}

#endif
