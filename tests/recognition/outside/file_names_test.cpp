#include "recognition/outside/io/fileNames.h"
#include "recognition/outside/io/imageReading.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every name comes back as its bytes; one the locale's encoding decodes is
// the QString QFile gives, so Qt's own file classes find it too.
TEST(FileNames, BytesComeBackWhole) {
  struct Row {
    std::string bytes;
    bool decodable;  // by the UTF-8 the tests run under
  } rows[] = {
      {"scene.png", true},
      {"dé/fish.det", true},
      {"日本.det", true},
      {"\xF0\x9F\x90\x9F.png", true},  // outside the first plane: a surrogate pair
      {"\xe9.png", false},
      {"d\xff/\xe9\xe8.det", false},
      {"\xc3", false},                 // a sequence cut at its end
      {"\xed\xa0\x80x", false},        // a surrogate encoded on its own
      {"dé\xe9", false},               // decodable and not, mixed
      {"", true},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.bytes);
    const QString name = qtName(r.bytes);
    EXPECT_EQ(localName(name), r.bytes);
    if (r.decodable) EXPECT_EQ(name, QFile::decodeName(QByteArray::fromStdString(r.bytes)));
    else EXPECT_NE(QFile::encodeName(name).toStdString(), r.bytes);
  }
  // The decodable part of a mixed name stays readable.
  EXPECT_TRUE(qtName("dé\xe9").startsWith(QString::fromUtf8("dé")));
}

// Only a regular file is opened, a FIFO without waiting for a writer; images
// are found by their bytes.
TEST(FileNames, OnlyRegularFilesAreOpened) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const std::string dir = tmp.path().toStdString();
  const std::string image = dir + "/\xe9.png", fifo = dir + "/fifo.png";
  QImage picture(8, 6, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString(dir + "/a.png")));
  ASSERT_EQ(rename((dir + "/a.png").c_str(), image.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  struct Row {
    std::string name;
    bool regular;
  } rows[] = {{image, true}, {fifo, false}, {dir, false}, {dir + "/missing.png", false}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(isRegularFile(r.name), r.regular);
    const int fd = openRegularFile(r.name);
    EXPECT_EQ(fd >= 0, r.regular);
    if (fd >= 0) close(fd);
    QImage read;
    std::string error;
    EXPECT_EQ(readImageFile(qtName(r.name), read, error), r.regular) << error;
    EXPECT_EQ(imageFileSize(qtName(r.name)).isValid(), r.regular);
    if (r.regular) EXPECT_EQ(read.size(), QSize(8, 6));
    else EXPECT_EQ(error, "Couldn't read image '" + r.name + "'");
  }
  EXPECT_TRUE(nameExists(fifo));
  EXPECT_TRUE(isDirectory(dir));
  EXPECT_FALSE(isDirectory(fifo));
}

}  // namespace
