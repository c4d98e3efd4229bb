/*
 * Builds a MAT-file byte by byte through stdio, so the bytes do not depend on how the host lays
 * out its integers. The constructor writes the 128-byte header and keeps the file open. Each
 * writeMatrix call then appends one self-sized matrix element whose tags come from writeTag and
 * whose payload comes from putElements. close() or the destructor ends the file, and only close()
 * reports whether every write reached it.
 */
#include "recognition/matWriter.h"

#include "ImageContent/report.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kTextField = 124;
const char kPrefix[] = "MATLAB 5.0 MAT-file, ";
// The 21-character prefix plus 102 characters of caller text is 123 characters, so the zero byte
// lands at index 123, the last byte of the 124-byte text field.
const size_t kMaxCallerText = 102;

void putInt32(FILE *file, int32_t v) {
  // Going through uint32_t makes the shifts well defined for negative values, and the byte order
  // is little-endian on any host.
  const uint32_t u = static_cast<uint32_t>(v);
  const unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                              static_cast<unsigned char>(u >> 16),
                              static_cast<unsigned char>(u >> 24)};
  fwrite(b, 1, 4, file);
}

void putZeros(FILE *file, size_t n) {
  // The callers only pass padding from padding8, which is 0 to 7 bytes, so eight zeros always
  // suffice.
  static const unsigned char zeros[8] = {0};
  fwrite(zeros, 1, n, file);
}

// For example, a length of 5 gives 3 and a length of 8 gives 0.
size_t padding8(size_t length) { return (8 - length % 8) % 8; }

// The element bytes in little-endian order, whatever the host's order.
void putElements(FILE *file, const unsigned char *data, size_t count, int size) {
  const uint16_t probe = 1;
  // The first byte of the value 1 is 1 only on a little-endian host.
  const bool littleHost = *reinterpret_cast<const unsigned char *>(&probe) == 1;
  if (littleHost || size == 1) {
    fwrite(data, static_cast<size_t>(size), count, file);
    return;
  }
  // On a big-endian host each element is reversed into this buffer, so a 4-byte value's bytes go
  // out last to first.
  std::vector<unsigned char> swapped(static_cast<size_t>(size));
  for (size_t i = 0; i < count; ++i) {
    for (int k = 0; k < size; ++k) swapped[k] = data[i * size + (size - 1 - k)];
    fwrite(swapped.data(), 1, swapped.size(), file);
  }
}

} // namespace

MATWriter::MATWriter(const char *path, const char *text) : m_file(nullptr) {
  unsigned char header[128];
  memset(header, ' ', kTextField);
  std::string line = std::string(kPrefix) + std::string(text).substr(0, kMaxCallerText);
  // The copy overwrites the leading blanks, and the blanks after the zero byte stay as padding.
  memcpy(header, line.c_str(), line.size() + 1); // with its zero byte
  header[124] = 0x00;
  header[125] = 0x01;
  header[126] = 'I';
  header[127] = 'M';

  m_file = fopen(path, "wb");
  if (!m_file) {
    reportErr() << "Error in MATWriter::MATWriter(): Couldn't open file '" << path << "'!"
                << std::endl;
    return;
  }
  fwrite(header, 1, sizeof header, m_file);
}

MATWriter::~MATWriter() { close(); }

bool MATWriter::close() {
  if (!m_file) return false;
  // The error flag must be read before fclose, because the stream cannot be queried afterwards.
  const bool written = !ferror(m_file);
  const bool closed = fclose(m_file) == 0;
  m_file = nullptr;
  return written && closed;
}

void MATWriter::writeTag(FILE *file, int type, int bytes) {
  putInt32(file, type);
  putInt32(file, bytes);
}

int MATWriter::getMatrixClass(int type) {
  switch (type) {
  case miINT8: return 8;
  case miUINT8: return 9;
  case miINT16: return 10;
  case miUINT16: return 11;
  case miINT32: return 12;
  case miUINT32: return 13;
  case miSINGLE: return 7;
  case miDOUBLE: return 6;
  default:
    reportErr() << "Matrix type not supported in this implementation!" << std::endl;
    return 6;
  }
}

int MATWriter::elementSize(int type) {
  switch (type) {
  case miINT8:
  case miUINT8: return 1;
  case miINT16:
  case miUINT16: return 2;
  case miDOUBLE: return 8;
  default: return 4;
  }
}

void MATWriter::writeMatrix(const char *name, int type, int rows, int cols, const void *data) {
  if (!m_file) return;
  if (rows < 0 || cols < 0) {
    reportErr() << "Error in MATWriter::writeMatrix(): invalid size " << rows << " x " << cols
                << " of '" << name << "'!" << std::endl;
    return;
  }
  const size_t nameLength = strlen(name);
  const size_t namePad = padding8(nameLength);
  const int size = elementSize(type);
  const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(cols);
  const size_t dataLength = count * static_cast<size_t>(size);
  const size_t dataPad = padding8(dataLength);
  // The 48 bytes are six 8-byte pieces: the flags tag and flags, the dimensions tag and
  // dimensions, the name tag, and the data tag. For example, the name "img" with a 2 x 3 miDOUBLE
  // matrix gives 48 + 3 + 5 + 48 + 0 = 104.
  const size_t total = 48 + nameLength + namePad + dataLength + dataPad;
  // The total must fit the signed 32-bit byte count of the outer tag.
  if (total > 0x7fffffffu) {
    reportErr() << "Error in MATWriter::writeMatrix(): '" << name << "' is too large!"
                << std::endl;
    return;
  }

  writeTag(m_file, miMATRIX, static_cast<int>(total));
  // Array flags: the class in the low byte, no complex, global or logical flag.
  writeTag(m_file, miUINT32, 8);
  putInt32(m_file, getMatrixClass(type) & 0xff);
  putInt32(m_file, 0);
  writeTag(m_file, miINT32, 8);
  putInt32(m_file, rows);
  putInt32(m_file, cols);
  // The tag carries the unpadded name length, and the padding follows it uncounted.
  writeTag(m_file, miINT8, static_cast<int>(nameLength));
  fwrite(name, 1, nameLength, m_file);
  putZeros(m_file, namePad);
  writeTag(m_file, type, static_cast<int>(dataLength));
  if (count > 0) putElements(m_file, static_cast<const unsigned char *>(data), count, size);
  putZeros(m_file, dataPad);
}
