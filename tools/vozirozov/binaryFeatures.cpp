/*
 * Encodes and decodes vozirozov records as little-endian 32-bit words. putWord and the get*Word
 * helpers fix the byte order independently of the host. saveFeatures and loadFeatures use them for
 * whole files of 16-word headers plus descriptors, while VoziRecord::writeBinary and readBinary
 * use them for single records with 19-word headers on a stream. Integer fields travel as floats
 * and are range-checked on reading before the truncating conversion. Both file routines build or
 * check the whole byte image in memory before touching the file or the list.
 */
#include "binaryFeatures.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <istream>
#include <limits>
#include <ostream>
#include <vector>

#include "ImageContent/report.h"
#include "features/featureFiles.h"

// Least significant byte first, on any host: 1 becomes 01 00 00 00 and -1 becomes FF FF FF FF.
void putWord(unsigned char *bytes, int32_t value) {
  uint32_t u = (uint32_t)value;
  for (int k = 0; k < 4; k++) bytes[k] = (unsigned char)(u >> (8 * k));
}

// The float's bit pattern is copied through memcpy and written as an integer word, so the IEEE
// bits are stored, not a converted value.
void putWord(unsigned char *bytes, float value) {
  uint32_t u;
  std::memcpy(&u, &value, 4);
  putWord(bytes, (int32_t)u);
}

int32_t getIntWord(const unsigned char *bytes) {
  uint32_t u = 0;
  for (int k = 0; k < 4; k++) u |= (uint32_t)bytes[k] << (8 * k);
  return (int32_t)u;
}

float getFloatWord(const unsigned char *bytes) {
  uint32_t u = (uint32_t)getIntWord(bytes);
  float value;
  std::memcpy(&value, &u, 4);
  return value;
}

namespace {

// A float read for an integer field converts by truncation; it must be a
// finite value that the int range holds.
bool intFieldFits(float v) { return std::isfinite(v) && v >= -2147483648.0f && v < 2147483648.0f; }

bool recordIsFinite(const VoziRecord &r) {
  float values[] = {r.x,      r.y,      r.cornerness, r.cornerScale, r.angle,
                    r.spareA, r.spareB, r.spareC,     r.laplacian,   r.mi11,
                    r.mi12,   r.mi21,   r.mi22,       r.eigenRatio,  r.shapeAngle};
  // The descriptor is checked only when it is allocated, and only over its own size.
  return allFinite(values, 15) && allFinite(r.vec, r.vec ? r.size : 0);
}

// This word order is the file layout; loadFeatures reads the same indices back, with the integer
// fields at 5, 7 and 9.
void fileHeaderWords(const VoziRecord &r, float w[kFileRecordHeaderWords]) {
  const float values[kFileRecordHeaderWords] = {r.x,          r.y,
                                                r.cornerness, r.cornerScale,
                                                r.angle,      (float)r.point_type,
                                                r.spareC,     (float)r.extraType,
                                                r.laplacian,  (float)r.extremum_type,
                                                r.mi11,       r.mi12,
                                                r.mi21,       r.mi22,
                                                r.eigenRatio, r.shapeAngle};
  std::memcpy(w, values, sizeof values);
}

}  // namespace

bool saveFeatures(const VoziList &list, const char *name) {
  std::ostream &out = reportOut();
  out << "Saving " << list.size() << " features in " << (name ? name : "") << "... " << std::flush;
  if (list.empty() || !list[0]) {
    out << "error saving features  " << std::endl;
    return false;
  }
  // The first record fixes the dimension D for the whole file; a negative size counts as 0.
  const int D = list[0]->size > 0 ? list[0]->size : 0;
  std::vector<unsigned char> body;
  int32_t written = 0;
  // For example, D = 128 gives 4 * (16 + 128) = 576 bytes per block.
  const size_t blockBytes = 4 * (size_t)(kFileRecordHeaderWords + D);
  for (size_t i = 0; i < list.size(); i++) {
    const VoziRecord *r = list[i];
    if (!r) continue;
    if (!recordIsFinite(*r)) {
      reportOut() << "warning: record " << i << " not saved: it holds a value that is not finite"
                  << std::endl;
      continue;
    }
    size_t at = body.size();
    body.resize(at + blockBytes);
    float header[kFileRecordHeaderWords];
    fileHeaderWords(*r, header);
    for (int k = 0; k < kFileRecordHeaderWords; k++) putWord(&body[at + 4 * k], header[k]);
    for (int k = 0; k < D; k++) {
      float v = (r->vec && k < r->size) ? r->vec[k] : 0.0f;
      putWord(&body[at + 4 * (kFileRecordHeaderWords + k)], v);
    }
    // Skipped records are not counted, so the count N in the head matches the blocks actually
    // written.
    written++;
  }
  // The file is opened only after the body is built; together with the empty-list check above,
  // this means a refused list never truncates an existing file.
  std::ofstream file;
  if (name) file.open(name, std::ios::out | std::ios::binary | std::ios::trunc);
  if (!name || !file) {
    out << "error opening " << (name ? name : "") << std::endl;
    return false;
  }
  unsigned char head[8];
  putWord(head, (int32_t)D);
  putWord(head + 4, written);
  file.write((const char *)head, 8);
  file.write((const char *)body.data(), (std::streamsize)body.size());
  file.close();
  // Checking after close catches failures of the writes and of the final flush.
  if (!file) {
    out << "error writing " << name << std::endl;
    return false;
  }
  out << "done" << std::endl;
  return true;
}

bool loadFeatures(const char *name, VoziList &list) {
  std::ostream &out = reportOut();
  out << "Loading features from " << (name ? name : "") << "... " << std::flush;
  std::ifstream file;
  if (name) file.open(name, std::ios::in | std::ios::binary);
  if (!name || !file) {
    out << "error opening " << (name ? name : "") << std::endl;
    return false;
  }
  // The whole file is read into memory so its length can be compared with what the head promises.
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  if (file.bad() || bytes.size() < 8) {
    out << "error reading " << name << ": no dimension and count" << std::endl;
    return false;
  }
  const int32_t D = getIntWord(&bytes[0]), N = getIntWord(&bytes[4]);
  // D and N are below 2^31, so words < 2^31 * (2^31 + 16) and the byte count
  // fits 64 bits.
  const uint64_t words =
      (uint64_t)(N < 0 ? 0 : N) * (uint64_t)(kFileRecordHeaderWords + (uint64_t)(D < 0 ? 0 : D));
  // For example, D = 128 and N = 10 require exactly 8 + 4 * 10 * 144 = 5768 bytes. Any other
  // length is refused, as are negative head values and a word count whose byte size would not fit
  // 64 bits.
  if (D < 0 || N < 0 || words > (std::numeric_limits<uint64_t>::max() - 8) / 4 ||
      8 + 4 * words != (uint64_t)bytes.size()) {
    out << "error reading " << name << ": dimension " << D << " and count " << N
        << " do not match a file of " << bytes.size() << " bytes" << std::endl;
    return false;
  }
  const size_t blockWords = (size_t)kFileRecordHeaderWords + (size_t)D;
  // Check every block before creating any record.
  for (int32_t n = 0; n < N; n++) {
    const unsigned char *block = &bytes[8 + 4 * blockWords * (size_t)n];
    for (size_t k = 0; k < blockWords; k++) {
      float v = getFloatWord(block + 4 * k);
      // Indices 5, 7 and 9 are point_type, extraType and extremum_type; these must also fit int
      // for the casts below, while the rest need only be finite.
      bool integerField = k == 5 || k == 7 || k == 9;
      if (integerField ? !intFieldFits(v) : !std::isfinite(v)) {
        out << "error reading " << name << ": record " << n << " holds an invalid value"
            << std::endl;
        return false;
      }
    }
  }
  for (int32_t n = 0; n < N; n++) {
    const unsigned char *block = &bytes[8 + 4 * blockWords * (size_t)n];
    float w[kFileRecordHeaderWords];
    for (int k = 0; k < kFileRecordHeaderWords; k++) w[k] = getFloatWord(block + 4 * k);
    VoziRecord *r = new VoziRecord();
    r->x = w[0];
    r->y = w[1];
    r->cornerness = w[2];
    r->cornerScale = w[3];
    r->angle = w[4];
    // The cast truncates toward zero, so 2.9 becomes 2; the value was already checked to fit int.
    r->point_type = (int)w[5];
    r->spareC = w[6];
    r->extraType = (int)w[7];
    r->laplacian = w[8];
    r->extremum_type = (int)w[9];
    r->mi11 = w[10];
    r->mi12 = w[11];
    r->mi21 = w[12];
    r->mi22 = w[13];
    r->eigenRatio = w[14];
    r->shapeAngle = w[15];
    r->allocVec(D);
    for (int k = 0; k < D; k++) r->vec[k] = getFloatWord(block + 4 * (kFileRecordHeaderWords + k));
    // Each record is allocated here and handed to the list, after any records already in it.
    list.push_back(r);
  }
  out << list.size() << " done" << std::endl;
  return true;
}

// Fills the caller's buffer with 19 header words and the descriptor, in an order different from
// the file header, then writes their little-endian bytes. Returns the word count, or -1 when the
// buffer is too small or the stream fails.
int VoziRecord::writeBinary(std::ostream &out, float *buffer, size_t bufferWords) const {
  // A null or empty descriptor writes only the header.
  const int n = (vec && size > 0) ? size : 0;
  const size_t words = (size_t)kBinaryRecordHeaderWords + (size_t)n;
  if (!buffer || bufferWords < words) return -1;
  const float header[kBinaryRecordHeaderWords] = {x,
                                                  y,
                                                  cornerness,
                                                  cornerScale,
                                                  angle,
                                                  spareC,
                                                  (float)extraType,
                                                  laplacian,
                                                  (float)extremum_type,
                                                  spareA,
                                                  (float)point_type,
                                                  (float)spareInt,
                                                  spareB,
                                                  mi11,
                                                  mi12,
                                                  mi21,
                                                  mi22,
                                                  eigenRatio,
                                                  shapeAngle};
  std::memcpy(buffer, header, sizeof header);
  for (int k = 0; k < n; k++) buffer[kBinaryRecordHeaderWords + k] = vec[k];
  std::vector<unsigned char> bytes(4 * words);
  for (size_t k = 0; k < words; k++) putWord(&bytes[4 * k], buffer[k]);
  out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
  return out ? (int)words : -1;
}

// Reads 19 + D words into the caller's buffer and assigns the fields only after the integer fields
// at 6, 8, 10 and 11 are found to fit int. A short read or a bad integer leaves the record
// unchanged and returns false.
bool VoziRecord::readBinary(std::istream &in, int D, float *buffer, size_t bufferWords) {
  const int n = D > 0 ? D : 0;
  const size_t words = (size_t)kBinaryRecordHeaderWords + (size_t)n;
  if (!buffer || bufferWords < words) return false;
  std::vector<unsigned char> bytes(4 * words);
  if (!in.read((char *)bytes.data(), (std::streamsize)bytes.size())) return false;
  for (size_t k = 0; k < words; k++) buffer[k] = getFloatWord(&bytes[4 * k]);
  if (!intFieldFits(buffer[6]) || !intFieldFits(buffer[8]) || !intFieldFits(buffer[10]) ||
      !intFieldFits(buffer[11]))
    return false;
  x = buffer[0];
  y = buffer[1];
  cornerness = buffer[2];
  cornerScale = buffer[3];
  angle = buffer[4];
  spareC = buffer[5];
  extraType = (int)buffer[6];
  laplacian = buffer[7];
  extremum_type = (int)buffer[8];
  spareA = buffer[9];
  point_type = (int)buffer[10];
  spareInt = (int)buffer[11];
  spareB = buffer[12];
  mi11 = buffer[13];
  mi12 = buffer[14];
  mi21 = buffer[15];
  mi22 = buffer[16];
  eigenRatio = buffer[17];
  shapeAngle = buffer[18];
  allocVec(n);
  for (int k = 0; k < n; k++) vec[k] = buffer[kBinaryRecordHeaderWords + k];
  return true;
}
