// A photo and its exact quarter turn: zerudiv -hesaff regions on both,
// dorozuzud descriptors on both, and nearest-neighbour matching of the
// descriptors checked against the known turn.

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>

#include "doroRun.h"
#include "tests/support/synthetic.h"

namespace {

struct Region {
  double x, y, size;  // size: the ellipse's geometric-mean radius
  // values points into the FeatureFile records, so a Region is valid only while that file is alive
  // and unchanged.
  const std::vector<double> *values;
};

std::vector<Region> regionsOf(const FeatureFile &f) {
  std::vector<Region> out;
  for (const auto &r : f.records) {
    // For the ellipse matrix [[r2 r3][r3 r4]] the product of the radii is 1/sqrt(det), so the
    // geometric-mean radius is det^(-1/4); e.g. r2 = r4 = 0.04 and r3 = 0 give det 0.0016 and size
    // 5, while a determinant of 0 or less gives size 0.
    const double det = r[2] * r[4] - r[3] * r[3];
    out.push_back({r[0], r[1], det > 0 ? 1.0 / std::sqrt(std::sqrt(det)) : 0.0, &r});
  }
  return out;
}

double distance2(const Region &a, const Region &b, int length) {
  double d = 0;
  // Descriptor values follow the 5 geometry values of each format-1 record.
  for (int k = 5; k < 5 + length; ++k) {
    const double e = (*a.values)[k] - (*b.values)[k];
    d += e * e;
  }
  return d;
}

// A region of the turned image that lies where region a of the photo goes
// under the turn, with about its size.
bool sameRegion(const Region &a, const Region &b, int rows) {
  // The turn sends (x, y) to (rows - 1 - y, x), e.g. with 194 rows (10, 20) goes to (173, 10); a
  // counterpart must lie within 1.5 pixels and within a size ratio of e^0.2, about 1.22.
  const double tx = rows - 1 - a.y, ty = a.x;
  return std::hypot(b.x - tx, b.y - ty) < 1.5 && std::fabs(std::log(b.size / a.size)) < 0.2;
}

struct MatchRate {
  int withCounterpart = 0;
  int correct = 0;
};

MatchRate nearestNeighbourRate(const FeatureFile &photo, const FeatureFile &turned, int rows) {
  const std::vector<Region> a = regionsOf(photo), b = regionsOf(turned);
  MatchRate rate;
  for (const Region &ra : a) {
    bool counterpart = false;
    for (const Region &rb : b) counterpart = counterpart || sameRegion(ra, rb, rows);
    // Regions with no counterpart in the turned image are left out of both counts, so the rate
    // covers only matches that were possible.
    if (!counterpart) continue;
    ++rate.withCounterpart;
    const Region *best = nullptr;
    double bestDistance = std::numeric_limits<double>::max();
    for (const Region &rb : b) {
      const double d = distance2(ra, rb, photo.length);
      if (d < bestDistance) {
        bestDistance = d;
        best = &rb;
      }
    }
    // A match is correct only when the descriptor-space nearest neighbour is itself a counterpart
    // in position and size.
    if (best && sameRegion(ra, *best, rows)) ++rate.correct;
  }
  return rate;
}

TEST(DorozuzudRotation, SiftAndGlohMatchAPhotoWithItsQuarterTurn) {
  const std::string dir = scratchDir();
  auto photo = synthetic::loadGrey("HappyFish.png");
  auto turned = synthetic::rotate90(photo.get());
  photo->write((dir + "/a.pgm").c_str());
  turned->write((dir + "/b.pgm").c_str());
  for (const char *name : {"a", "b"}) {
    const std::string image = std::string(name) + ".pgm", regions = std::string(name) + ".hesaff";
    ASSERT_EQ(runZerudiv(dir, {"-hesaff", "-i", image, "-o", regions}).status, 0);
    for (const char *family : {"-sift", "-gloh"})
      ASSERT_EQ(runDorozuzud(dir, {"-i", image, "-p1", regions, family}).status, 0);
  }
  for (const char *family : {"sift", "gloh"}) {
    const FeatureFile a = readFeatureFile(dir + "/a.hesaff." + family, 5);
    const FeatureFile b = readFeatureFile(dir + "/b.hesaff." + family, 5);
    ASSERT_TRUE(a.ok) << a.problem;
    ASSERT_TRUE(b.ok) << b.problem;
    // The photo's row count y() is passed because the turn formula in sameRegion needs it.
    const MatchRate rate = nearestNeighbourRate(a, b, (int)photo->y());
    std::cout << family << ": " << rate.correct << " of " << rate.withCounterpart
              << " regions with a counterpart matched correctly (" << a.count << " and "
              << b.count << " regions)" << std::endl;
    // At least 50 regions must have a counterpart, and more than 60% of those must match
    // correctly.
    ASSERT_GT(rate.withCounterpart, 50) << family;
    // A clear majority.
    EXPECT_GT(rate.correct, 0.6 * rate.withCounterpart) << family;
  }
}

}  // namespace
