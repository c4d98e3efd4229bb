#include "recognition/outside/io/imageReading.h"

#include <QImageReader>
#include <QtGlobal>

#include <sys/stat.h>

namespace {

bool tooLarge(const QSize &size) {
  return (long long)size.width() * (long long)size.height() > kMaxImagePixels;
}

std::string tooLargeMessage(const QString &fileName, const QSize &size) {
  return "Image '" + fileName.toStdString() + "' too large: " + std::to_string(size.width()) +
         " x " + std::to_string(size.height()) + " pixels (at most " +
         std::to_string(kMaxImagePixels) + ")";
}

// Collects the warnings that the image decoders print while it lives (one
// image read at a time: the program is single-threaded); other messages go
// on to the handler that was there.
class DecoderWarnings {
 public:
  DecoderWarnings() {
    s_first.clear();
    s_previous = qInstallMessageHandler(&DecoderWarnings::handle);
  }
  ~DecoderWarnings() { qInstallMessageHandler(s_previous); }
  std::string first() const { return s_first; }

 private:
  static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (type == QtWarningMsg) {
      if (s_first.empty()) s_first = text.trimmed().toStdString();
      return;
    }
    if (s_previous) s_previous(type, context, text);
  }
  static QtMessageHandler s_previous;
  static std::string s_first;
};
QtMessageHandler DecoderWarnings::s_previous = nullptr;
std::string DecoderWarnings::s_first;

}  // namespace

QSize imageFileSize(const QString &fileName) {
  QImageReader reader(fileName);
  return reader.size();
}

bool readImageFile(const QString &fileName, QImage &image, std::string &error) {
  const std::string name = fileName.toStdString();
  struct stat info;
  if (stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "Couldn't read image '" + name + "'";
    return false;
  }
  QImageReader reader(fileName);
  const QSize announced = reader.size();
  if (announced.isValid() && tooLarge(announced)) {
    error = tooLargeMessage(fileName, announced);
    return false;
  }
  const QByteArray format = reader.format();  // known before reading, not after
  QImage read;
  std::string warning;
  bool decoded;
  {
    DecoderWarnings warnings;
    decoded = reader.read(&read) && !read.isNull();
    warning = warnings.first();
  }
  // Qt's JPEG reader fills a cut or damaged file up with grey and only
  // warns: such an image is refused like a cut PNG.
  if (decoded && !warning.empty() && format == "jpeg") {
    error = "Couldn't read image '" + name + "' (" + warning + ")";
    return false;
  }
  if (!decoded) {
    error = "Couldn't read image '" + name + "'";
    return false;
  }
  if (tooLarge(read.size())) {
    error = tooLargeMessage(fileName, read.size());
    return false;
  }
  image = read;
  return true;
}
