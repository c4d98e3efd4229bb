#include "recognition/outside/io/imageReading.h"

#include <QImageReader>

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
  QImage read;
  if (!reader.read(&read) || read.isNull()) {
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
