#include "recognition/outside/io/fileNames.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const ushort kEscapeBase = 0xDC00;

bool isEscape(const QString &s, int i) {
  const ushort u = s.at(i).unicode();
  // A low surrogate after a high one is half of a character, not a byte.
  return u >= 0xDC80 && u <= 0xDCFF && (i == 0 || !s.at(i - 1).isHighSurrogate());
}

// Length of the UTF-8 sequence a lead byte starts (0 for a byte that
// starts none).
int sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The bytes decode and encode back unchanged.
bool roundTrips(const QByteArray &bytes) {
  return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

}  // namespace

std::string localName(const QString &name) {
  std::string bytes;
  int start = 0;  // of the run of characters not yet encoded
  auto flush = [&](int end) {
    if (end > start) bytes += QFile::encodeName(name.mid(start, end - start)).toStdString();
  };
  for (int i = 0; i < name.size(); i++) {
    if (!isEscape(name, i)) continue;
    flush(i);
    bytes += static_cast<char>(name.at(i).unicode() - kEscapeBase);
    start = i + 1;
  }
  flush(name.size());
  return bytes;
}

QString qtName(const std::string &bytes) {
  const QByteArray whole = QByteArray::fromStdString(bytes);
  if (roundTrips(whole)) return QFile::decodeName(whole);
  // Decoded piece by piece: every sequence that decodes and encodes back as
  // itself is decoded, every other byte is escaped.
  QString name;
  size_t i = 0;
  while (i < bytes.size()) {
    const int n = sequenceLength(static_cast<unsigned char>(bytes[i]));
    const QByteArray piece = QByteArray::fromStdString(bytes.substr(i, n > 0 ? n : 1));
    if (n > 0 && i + n <= bytes.size() && roundTrips(piece)) {
      name += QFile::decodeName(piece);
      i += n;
    } else {
      name += QChar(static_cast<ushort>(kEscapeBase + static_cast<unsigned char>(bytes[i])));
      i++;
    }
  }
  return name;
}

bool nameExists(const std::string &name) {
  struct stat info;
  return stat(name.c_str(), &info) == 0;
}

bool isDirectory(const std::string &name) {
  struct stat info;
  return stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::string &name) {
  struct stat info;
  return stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int openRegularFile(const std::string &name) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer.
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}
