// The generic descriptor driver of dorozuzud and its table.

#include "tools/dorozuzud/drivers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "descriptors/descriptorTables.h"
#include "features/patchMask.h"
#include "tests/support/synthetic.h"

namespace {

using synthetic::region;

// Regions spread over the 259 x 194 photo, with no orientation.
FeatureList photoRegions() {
  // Region k lies at (30 + 17.3k, 40 + 9.1k) with scale 2 + 0.7k, so the last one, k = 11, is at
  // (220.3, 140.1) with scale 9.7, inside the photo; mi12 cycles through -0.2, 0 and 0.2, which
  // keeps the matrix symmetric with a positive determinant, e.g. 1.1 * 0.9 - 0.04 = 0.95.
  FeatureList list;
  for (int k = 0; k < 12; ++k) {
    CornerDescriptor *r = region(30.0f + 17.3f * k, 40.0f + 9.1f * k, 2.0f + 0.7f * k);
    r->mi11 = 1.1f;
    r->mi12 = 0.2f * (k % 3 - 1);
    r->mi21 = r->mi12;
    r->mi22 = 0.9f;
    list.push_back(r);
  }
  return list;
}

// Only the first size values of vec are checked.
bool allFiniteValues(const CornerDescriptor *r) {
  for (int i = 0; i < r->size; ++i)
    if (!std::isfinite(r->vec[i])) return false;
  return true;
}

TEST(DescriptorDrivers, TableHasTenSwitchesWithTheirLengths) {
  const struct {
    const char *option;
    const char *extension;
    int length;
  } expected[] = {{"-stf", "stf", 14}, {"-sift", "sift", 128}, {"-gloh", "gloh", 128},
                  {"-mom", "mom", 20}, {"-dinv", "dinv", 12},  {"-cf", "cf", 15},
                  {"-sc", "sc", 36},   {"-spin", "spin", 50},  {"-pca", "pca", 36},
                  {"-cc", "cc", 81}};
  // Lookup must match the exact option string; the three nullptr checks below show it is
  // case-sensitive, needs the dash, and rejects non-descriptor options.
  ASSERT_EQ(kDescriptorDriverCount, 10);
  for (const auto &e : expected) {
    const DescriptorDriver *d = findDescriptorDriver(e.option);
    ASSERT_NE(d, nullptr) << e.option;
    EXPECT_STREQ(d->extension, e.extension);
    EXPECT_EQ(d->length, e.length);
  }
  EXPECT_EQ(findDescriptorDriver("-SIFT"), nullptr);
  EXPECT_EQ(findDescriptorDriver("sift"), nullptr);
  EXPECT_EQ(findDescriptorDriver("-i"), nullptr);
}

TEST(DescriptorDrivers, EveryFamilyGivesItsLengthOnAPhoto) {
  auto image = synthetic::loadGrey("HappyFish.png");
  for (int i = 0; i < kDescriptorDriverCount; ++i) {
    const DescriptorDriver &d = kDescriptorDrivers[i];
    // Each driver gets a fresh list because the drivers rewrite the records in place.
    FeatureList list = photoRegions();
    std::ostringstream progress;
    runDescriptorDriver(image.get(), list, d, progress);
    EXPECT_EQ(list.size(), 12u) << d.option;
    for (CornerDescriptor *r : list) {
      EXPECT_EQ(r->ok, 1) << d.option;
      EXPECT_EQ(r->size, d.length) << d.option;
      EXPECT_TRUE(allFiniteValues(r)) << d.option;
    }
    synthetic::clear(list);
  }
}

TEST(DescriptorDrivers, ConstantImageGivesFiniteValuesInAllTen) {
  // A constant image has zero gradients everywhere, so finite values here show that no driver
  // divides by a zero norm.
  auto image = synthetic::constant(100, 120, 77.0f);
  for (int i = 0; i < kDescriptorDriverCount; ++i) {
    const DescriptorDriver &d = kDescriptorDrivers[i];
    // Both regions share one centre; the second has twice the scale and an angle of 0.5.
    FeatureList list{region(60.0f, 50.0f, 3.0f), region(60.0f, 50.0f, 6.0f, 0.5f)};
    std::ostringstream progress;
    runDescriptorDriver(image.get(), list, d, progress);
    ASSERT_EQ(list.size(), 2u) << d.option;
    for (CornerDescriptor *r : list) {
      EXPECT_EQ(r->size, d.length) << d.option;
      EXPECT_TRUE(allFiniteValues(r)) << d.option;
    }
    synthetic::clear(list);
  }
}

TEST(DescriptorDrivers, ProgressFieldsOnOneLineThenALineEnd) {
  auto image = synthetic::loadGrey("HappyFish.png");
  FeatureList all = photoRegions();
  // Only the first three regions go through the driver; the other nine are cleared at once.
  FeatureList list(all.begin(), all.begin() + 3);
  FeatureList rest(all.begin() + 3, all.end());
  synthetic::clear(rest);
  std::ostringstream progress;
  runDescriptorDriver(image.get(), list, *findDescriptorDriver("-stf"), progress);
  // Each record writes "\r", the extension, " descriptor i of n" and three spaces, and a single
  // "\n" ends the pass; an empty list writes only the "\n".
  EXPECT_EQ(progress.str(),
            "\rstf descriptor 0 of 3   \rstf descriptor 1 of 3   \rstf descriptor 2 of 3   \n");
  std::ostringstream empty;
  FeatureList none;
  runDescriptorDriver(image.get(), none, *findDescriptorDriver("-dinv"), empty);
  EXPECT_EQ(empty.str(), "\n");
  synthetic::clear(list);
}

TEST(DescriptorDrivers, LaterSwitchReplacesTheDescriptorAndReusesTheAngle) {
  auto image = synthetic::loadGrey("HappyFish.png");
  FeatureList list = photoRegions();
  std::ostringstream progress;
  runDescriptorDriver(image.get(), list, *findDescriptorDriver("-sift"), progress);
  ASSERT_EQ(list.size(), 12u);
  std::vector<float> angles;
  for (CornerDescriptor *r : list) {
    EXPECT_EQ(r->size, 128);
    EXPECT_LE(std::fabs(r->angle), (float)M_PI + 1e-5f);  // estimated, no longer 1000
    angles.push_back(r->angle);
  }
  // A second pass with another switch replaces the 128 sift values with 14 steerable ones but must
  // leave the angles stored by the first pass unchanged.
  runDescriptorDriver(image.get(), list, *findDescriptorDriver("-stf"), progress);
  ASSERT_EQ(list.size(), 12u);
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i]->size, 14);
    EXPECT_EQ(list[i]->angle, angles[i]);
  }
  // The second pass used that angle: a fresh record given the angle gets
  // the same steerable values.
  CornerDescriptor *fresh = region(list[4]->x, list[4]->y, list[4]->cornerScale, angles[4]);
  fresh->mi11 = list[4]->mi11;
  fresh->mi12 = list[4]->mi12;
  fresh->mi21 = list[4]->mi21;
  fresh->mi22 = list[4]->mi22;
  FeatureList one{fresh};
  runDescriptorDriver(image.get(), one, *findDescriptorDriver("-stf"), progress);
  ASSERT_EQ(one.size(), 1u);
  for (int k = 0; k < 14; ++k) EXPECT_EQ(one[0]->vec[k], list[4]->vec[k]) << k;
  synthetic::clear(one);
  synthetic::clear(list);
}

TEST(DescriptorDrivers, SteerableValuesAreScaledByTheTable) {
  auto image = synthetic::loadGrey("HappyFish.png");
  FeatureList a{region(120.0f, 90.0f, 5.0f, 0.3f)};
  std::ostringstream progress;
  runDescriptorDriver(image.get(), a, *findDescriptorDriver("-stf"), progress);
  CornerDescriptor raw;
  raw.x = 120.0f;
  raw.y = 90.0f;
  raw.cornerScale = 5.0f;
  raw.angle = 0.3f;
  describeSteerableFilters(image.get(), &raw);
  ASSERT_EQ(a.size(), 1u);
  // The driver's values must equal the raw describeSteerableFilters output times stf_base[k]
  // exactly, since both sides perform the same float multiplication.
  for (int k = 0; k < 14; ++k) EXPECT_EQ(a[0]->vec[k], raw.vec[k] * stf_base[k]) << k;
  synthetic::clear(a);
}

TEST(DescriptorDrivers, RegionsWithoutASoundWindowAreDropped) {
  auto image = synthetic::loadGrey("HappyFish.png");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  CornerDescriptor *singular = region(100.0f, 100.0f, 4.0f);
  singular->mi11 = singular->mi12 = singular->mi21 = singular->mi22 = 1.0f;
  // Of the six regions only the first and last are sound; the NaN x, the zero scale, the 1e30
  // scale and the all-ones matrix (determinant 1*1 - 1*1 = 0) must be dropped.
  FeatureList list{region(100.0f, 100.0f, 4.0f), region(nan, 50.0f, 3.0f),
                   region(80.0f, 60.0f, 0.0f), region(80.0f, 60.0f, 1e30f), singular,
                   region(150.0f, 70.0f, 3.0f)};
  std::ostringstream progress;
  // The driver reports dropped regions on standard error, so stderr is captured to check the
  // warning.
  testing::internal::CaptureStderr();
  runDescriptorDriver(image.get(), list, *findDescriptorDriver("-gloh"), progress);
  const std::string warnings = testing::internal::GetCapturedStderr();
  ASSERT_EQ(list.size(), 2u);
  // The two survivors keep their original order.
  EXPECT_EQ(list[0]->x, 100.0f);
  EXPECT_EQ(list[1]->x, 150.0f);
  EXPECT_NE(warnings.find("dropped: no sound window"), std::string::npos);
  synthetic::clear(list);
}

TEST(DescriptorDrivers, LocalJetDriverWorksOnTheImageItself) {
  auto image = synthetic::loadGrey("HappyFish.png");
  FeatureList list{region(100.0f, 90.0f, 2.0f), region(60.0f, 70.0f, 3.0f)};
  std::ostringstream progress;
  computeLocalJetDescriptors(image.get(), list, progress);
  // This driver writes "\rcompute i" and four spaces per record and no final line end, unlike
  // runDescriptorDriver.
  EXPECT_EQ(progress.str(), "\rcompute 0    \rcompute 1    ");
  ASSERT_EQ(list.size(), 2u);
  for (CornerDescriptor *r : list) {
    EXPECT_EQ(r->size, kLocalJetLength);
    EXPECT_EQ(r->origScale, r->cornerScale);
  }
  // The smoothed value at scale 2 is close to the pixel itself.
  EXPECT_NEAR(list[0]->vec[0], image->fel[90][100], 40.0f);
  synthetic::clear(list);
}

}  // namespace
