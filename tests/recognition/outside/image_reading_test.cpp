#include "recognition/outside/io/imageReading.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <string>

namespace {

const char *const kFish = TEST_DATA_DIR "/fish_128x96.png";
const char *const kStuff = TEST_DATA_DIR "/stuff.png";

struct Outcome {
  bool read;
  QImage image;
  std::string error;
};

Outcome readNow(const QString &name) {
  Outcome o;
  o.read = readImageFile(name, o.image, o.error);
  return o;
}

// A file read ahead gives what reading it then gives: the image, or the
// message of a file that cannot be read; so do later reads of the name, and
// reads of other names meanwhile.
TEST(ImageReadAhead, GivesWhatReadingTheFileGives) {
  const QString names[] = {kFish, TEST_DATA_DIR "/no-such-image.png", TEST_DATA_DIR};
  for (const QString &name : names) {
    SCOPED_TRACE(name.toStdString());
    const Outcome plain = readNow(name);
    ImageReadAhead ahead(name);
    const Outcome other = readNow(kStuff);
    ASSERT_TRUE(other.read);
    EXPECT_EQ(other.image.size(), QSize(640, 480));
    for (int time = 0; time < 2; time++) {
      const Outcome taken = readNow(name);
      EXPECT_EQ(taken.read, plain.read);
      EXPECT_EQ(taken.error, plain.error);
      EXPECT_TRUE(taken.image == plain.image);
    }
  }
  const Outcome fish = readNow(kFish);
  ASSERT_TRUE(fish.read);
  EXPECT_EQ(fish.image.size(), QSize(128, 96));
}

// A read ahead that nothing takes ends with its owner; one asked for while
// another is under way reads nothing ahead and leaves the other alone.
TEST(ImageReadAhead, UntakenEndsWithItsOwner) {
  { ImageReadAhead ahead(kFish); }
  ImageReadAhead next(kStuff);
  { ImageReadAhead meanwhile(kFish); }
  const Outcome stuff = readNow(kStuff);
  ASSERT_TRUE(stuff.read);
  EXPECT_EQ(stuff.image.size(), QSize(640, 480));
  const Outcome fish = readNow(kFish);
  ASSERT_TRUE(fish.read);
  EXPECT_EQ(fish.image.size(), QSize(128, 96));
}

// PNGs decoded into an image the reader is handed give what Qt's reader
// gives on its own, pixel and format alike (RGB, with alpha, grey and
// palette files); a file cut short is refused.
TEST(ImageReading, PngsGiveWhatQtsReaderGives) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage fish(kFish);
  ASSERT_FALSE(fish.isNull());
  QImage alpha = fish.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < alpha.height(); y++)
    for (int x = 0; x < alpha.width(); x++) {
      const QRgb c = alpha.pixel(x, y);
      alpha.setPixel(x, y, qRgba(qRed(c), qGreen(c), qBlue(c), (x * 7 + y * 3) % 256));
    }
  const QString rgb = dir.filePath("rgb.png"), rgba = dir.filePath("rgba.png"),
                grey = dir.filePath("grey.png"), palette = dir.filePath("palette.png");
  ASSERT_TRUE(fish.convertToFormat(QImage::Format_RGB32).save(rgb));
  ASSERT_TRUE(alpha.save(rgba));
  ASSERT_TRUE(fish.convertToFormat(QImage::Format_Grayscale8).save(grey));
  ASSERT_TRUE(fish.convertToFormat(QImage::Format_Indexed8).save(palette));
  for (const QString &name : {rgb, rgba, grey, palette}) {
    SCOPED_TRACE(name.toStdString());
    const QImage qt = QImageReader(name).read();
    const Outcome o = readNow(name);
    ASSERT_TRUE(o.read) << o.error;
    EXPECT_EQ(o.image.format(), qt.format());
    EXPECT_EQ(o.image, qt);
  }
  QFile whole(rgb);
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  const QByteArray bytes = whole.readAll();
  QFile cut(dir.filePath("cut.png"));
  ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
  cut.write(bytes.left(bytes.size() / 2));
  cut.close();
  EXPECT_FALSE(readNow(cut.fileName()).read);
}

}  // namespace
