#include "recognition/extractionAhead.h"

#include "recognition/outside/io/imageReading.h"
#include "recognition/outside/model/planeConversion.h"
#include "recognition/redevad.h"
#include "tests/support/scratch.h"
#include "testDetector.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// In colour, so that the two grey conversions differ.
const QString kImage = TEST_DATA_DIR "/HappyFish_140x110.png";

// The grey plane the window makes of the image.
FloatPlane windowPlane(const QString &file, bool betterGrey) {
  QImage image;
  std::string error;
  EXPECT_TRUE(readImageFile(file, image, error)) << error;
  return toPlane(testImageGrey(image, betterGrey));
}

CueValues cueOf(const CueSpec &spec) {
  CueValues c;
  c.extractor = spec.extractor;
  c.feature = spec.feature;
  c.minScale = spec.minScale;
  c.maxScale = spec.maxScale;
  return c;
}

void expectSame(const FeatureCue::Extraction &a, const FeatureCue::Extraction &b) {
  ASSERT_EQ(a.ok, b.ok);
  EXPECT_EQ(a.error, b.error);
  ASSERT_EQ(a.ex.points.size(), b.ex.points.size());
  for (size_t i = 0; i < a.ex.points.size(); i++) {
    EXPECT_EQ(a.ex.points[i].x, b.ex.points[i].x);
    EXPECT_EQ(a.ex.points[i].y, b.ex.points[i].y);
    EXPECT_EQ(a.ex.points[i].scale, b.ex.points[i].scale);
    EXPECT_EQ(a.ex.points[i].angle, b.ex.points[i].angle);
  }
  EXPECT_EQ(a.ex.features, b.ex.features);
}

// What is extracted ahead is what the window would extract from the same
// plane, cue and side, given once; anything else is left to the window.
TEST(ExtractionAhead, GivesWhatTheWindowWouldExtractOnce) {
  const std::string dir = scratchDir("extraction-ahead");
  const CueSpec spec{kExtHesLap, kFeatSIFT, 2.0f, 40.0f};
  const std::string detector = writeDetector(dir, "flipped", {spec}, true);
  const FloatPlane grey = windowPlane(kImage, REDEvad::kGrayConvAtStart);
  const FloatPlane otherGrey = windowPlane(kImage, !REDEvad::kGrayConvAtStart);
  const CueValues cue = cueOf(spec);
  FeatureCue::Extraction taken, mirrored, unused;
  {
    ImageReadAhead read(kImage);
    ExtractionAhead ahead(kImage, {QString::fromStdString(detector)}, REDEvad::kGrayConvAtStart);
    // Another plane, another cue's scales, patches: not made ahead.
    EXPECT_FALSE(takeExtractionAhead(otherGrey, cue, false, false, unused));
    CueValues otherScales = cue;
    otherScales.maxScale = 41.0f;
    EXPECT_FALSE(takeExtractionAhead(grey, otherScales, false, false, unused));
    EXPECT_FALSE(takeExtractionAhead(grey, cue, false, true, unused));
    ASSERT_TRUE(takeExtractionAhead(grey, cue, false, false, taken));
    ASSERT_TRUE(takeExtractionAhead(grey, cue, true, false, mirrored));
    EXPECT_FALSE(takeExtractionAhead(grey, cue, false, false, unused));
  }
  EXPECT_FALSE(takeExtractionAhead(grey, cue, true, false, unused));  // gone with its owner
  EXPECT_FALSE(taken.ex.points.empty());
  expectSame(taken, FeatureCue::extract(grey, cue, false, false));
  expectSame(mirrored, FeatureCue::extract(grey, cue, true, false));
}

// A detector file that cannot be read ends the run before any extraction:
// nothing is extracted ahead; nor without the image read ahead.
TEST(ExtractionAhead, StartsNothingWithoutItsFiles) {
  const std::string dir = scratchDir("extraction-ahead-none");
  const CueSpec spec{kExtHesLap, kFeatSIFT, 2.0f, 40.0f};
  const std::string detector = writeDetector(dir, "plain", {spec});
  const FloatPlane grey = windowPlane(kImage, REDEvad::kGrayConvAtStart);
  FeatureCue::Extraction unused;
  {
    ImageReadAhead read(kImage);
    ExtractionAhead ahead(kImage, {QString::fromStdString(detector), "/no/such.det"},
                          REDEvad::kGrayConvAtStart);
    EXPECT_FALSE(takeExtractionAhead(grey, cueOf(spec), false, false, unused));
  }
  {
    ExtractionAhead ahead(kImage, {QString::fromStdString(detector)}, REDEvad::kGrayConvAtStart);
    EXPECT_FALSE(takeExtractionAhead(grey, cueOf(spec), false, false, unused));
  }
}

}  // namespace
