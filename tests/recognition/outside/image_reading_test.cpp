#include "recognition/outside/io/imageReading.h"

#include <gtest/gtest.h>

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

}  // namespace
