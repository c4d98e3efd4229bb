#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "descriptors/descriptors.h"
#include "detectors/scalePyramid.h"
#include "tests/support/synthetic.h"
#include "descriptors/descriptorLoops.h"
#include "descriptors/scaleDetectors.h"

namespace {

// Runs a detector with its standard output captured.
std::string quietly(const std::function<void()> &run) {
  ReportCapture capture;
  run();
  return capture.text();
}

struct List {
  FeatureList records;
  ~List() { deleteCorners(records); }
  size_t size() const { return records.size(); }
  CornerDescriptor *operator[](size_t i) const { return records[i]; }
};

// Gradient routine that keeps what it saw: the centre and corner magnitude
// and the centre orientation.
void recordGradients(ImageContent *magnitude, ImageContent *orientation, CornerDescriptor *r) {
  r->allocVec(3);
  r->vec[0] = magnitude->fel[15][15];
  r->vec[1] = magnitude->fel[0][0];
  r->vec[2] = orientation->fel[15][15];
}

// Patch routine that keeps the x and y differences across the patch centre.
int recordPatchSlopes(ImageContent *patch, CornerDescriptor *r) {
  r->allocVec(2);
  r->vec[0] = patch->fel[15][20] - patch->fel[15][10];
  r->vec[1] = patch->fel[20][15] - patch->fel[10][15];
  return 0;
}

// The numbers of a line such as "12 cgood 10 cbad 4 all 14".
std::vector<long> numbersOf(const std::string &line) {
  std::istringstream in(line);
  std::vector<long> numbers;
  std::string word;
  while (in >> word) {
    char *end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 10);
    if (end != word.c_str() && *end == '\0') numbers.push_back(v);
  }
  return numbers;
}

std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// --- Scale of a Gaussian blob ---------------------------------------------

struct BlobCase {
  float sigma;
  float amplitude, background;
  int extremum;  // a bright blob is a Laplacian minimum, a dark one a maximum
};

class GaussianBlob : public ::testing::TestWithParam<BlobCase> {};

// Every region found is the blob itself (the scanners keep one record per
// level on which the blob is a response peak), at the blob's scale.
TEST_P(GaussianBlob, GivesOneRegionAtTheBlobsScale) {
  const BlobCase c = GetParam();
  auto image =
      synthetic::turnedBlob(160, 160, 80, 80, c.sigma, c.sigma, 0, c.amplitude, c.background);
  List list;
  quietly(
      [&] { multi_scale_heslap(image.get(), list.records, 1000, 1.2f, recordGradients, 0, 1); });
  ASSERT_FALSE(list.records.empty());
  for (const CornerDescriptor *r : list.records) {
    EXPECT_NEAR(r->x, 80, 0.5);
    EXPECT_NEAR(r->y, 80, 0.5);
    EXPECT_NEAR(r->cornerScale / c.sigma, 1.0, 0.15) << "scale " << r->cornerScale;
    EXPECT_EQ(r->extremum_type, c.extremum);
    EXPECT_EQ(r->point_type, 2);
    EXPECT_EQ(r->angle, 0);  // no-angle flag: one record per region at angle 0
    EXPECT_EQ(r->size, 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GaussianBlob,
                         ::testing::Values(BlobCase{4, 200, 20, -1}, BlobCase{6, 200, 20, -1},
                                           BlobCase{8, 200, 20, -1}, BlobCase{12, 200, 20, -1},
                                           BlobCase{6, -200, 230, 1}));

// --- Shape of an elliptical blob ------------------------------------------

class EllipticalBlob : public ::testing::TestWithParam<float> {};

// The adapted shape matrix stretches along the blob's long axis by the ratio
// of its axes.
TEST_P(EllipticalBlob, HessianAffineFindsItsShape) {
  const float theta = GetParam();
  auto image = synthetic::turnedBlob(160, 160, 80, 80, 10, 5, theta);
  List list;
  quietly([&] { multi_scale_hesaff(image.get(), list.records, 1000, 1.2f, computeSift, 16, 1); });
  ASSERT_FALSE(list.records.empty());
  for (const CornerDescriptor *r : list.records) {
    EXPECT_NEAR(r->x, 80, 1);
    EXPECT_NEAR(r->y, 80, 1);
    EXPECT_EQ(r->size, 128);
    EXPECT_EQ(r->angle, 0);
    // The region is the image of the unit circle under the shape matrix M:
    // its axes are the eigenvectors of M M^T.
    const double m11 = r->mi11, m12 = r->mi12, m21 = r->mi21, m22 = r->mi22;
    const double a = m11 * m11 + m12 * m12, b = m11 * m21 + m12 * m22, c = m21 * m21 + m22 * m22;
    const double root = std::sqrt((a - c) * (a - c) + 4 * b * b);
    const double major = 0.5 * (a + c + root), minor = 0.5 * (a + c - root);
    EXPECT_NEAR(std::sqrt(major / minor), 2.0, 0.2);
    EXPECT_NEAR(m11 * m22 - m12 * m21, 1.0, 0.05);  // area of the unit circle kept
    // Direction of the long axis, compared modulo pi.
    double axis = 0.5 * std::atan2(2 * b, a - c) - theta;
    axis = std::remainder(axis, M_PI);
    EXPECT_NEAR(axis, 0, 0.05) << "theta " << theta;
  }
}

INSTANTIATE_TEST_SUITE_P(Angles, EllipticalBlob, ::testing::Values(0.0f, 0.5f, 1.0f, -0.7f));

// --- Rotation of a photo --------------------------------------------------

// Share of the regions of `a` that have a region of `b` within 1 pixel of
// their position mapped into b, with a scale within 10%.
double matchedShare(const FeatureList &a, const FeatureList &b,
                    const std::function<void(float &, float &)> &map) {
  if (a.empty()) return 0;
  size_t matched = 0;
  for (const CornerDescriptor *p : a) {
    float X = p->x, Y = p->y;
    map(X, Y);
    for (const CornerDescriptor *q : b)
      if (std::fabs(q->x - X) <= 1 && std::fabs(q->y - Y) <= 1 &&
          std::fabs(q->cornerScale / p->cornerScale - 1) < 0.1) {
        matched++;
        break;
      }
  }
  return (double)matched / a.size();
}

using Detector = std::function<void(ImageContent *, FeatureList &)>;

struct RotationCase {
  const char *name;
  Detector detect;
};

class PhotoRotation : public ::testing::TestWithParam<RotationCase> {};

TEST_P(PhotoRotation, GivesTheSameRegionsRotated) {
  auto photo =
      synthetic::crop(synthetic::loadGrey("building_800x600.png").get(), 200, 150, 240, 200);
  auto turned = synthetic::rotate90Anticlockwise(photo.get());
  List a, b;
  quietly([&] {
    GetParam().detect(photo.get(), a.records);
    GetParam().detect(turned.get(), b.records);
  });
  ASSERT_GT(a.size(), 50u);
  EXPECT_NEAR((double)b.size() / a.size(), 1.0, 0.1);
  // (x, y) of the photo lands at (y, W - 1 - x) of the turned image.
  const float W = 240;
  EXPECT_GE(matchedShare(a.records, b.records,
                         [W](float &x, float &y) {
                           const float t = x;
                           x = y;
                           y = W - 1 - t;
                         }),
            0.8);
  EXPECT_GE(matchedShare(b.records, a.records,
                         [W](float &x, float &y) {
                           const float t = x;
                           x = W - 1 - y;
                           y = t;
                         }),
            0.8);
}

INSTANTIATE_TEST_SUITE_P(Detectors, PhotoRotation,
                         ::testing::Values(RotationCase{"HessianAffineSift",
                                                        [](ImageContent *im, FeatureList &l) {
                                                          multi_scale_hesaff(im, l, 500, 1.2f,
                                                                             computeSift, 16, 0);
                                                        }},
                                           RotationCase{"HessianLaplaceGloh",
                                                        [](ImageContent *im, FeatureList &l) {
                                                          multi_scale_heslap(im, l, 500, 1.2f,
                                                                             computeGlohGrad, 0, 0);
                                                        }},
                                           RotationCase{"HessianRegions",
                                                        [](ImageContent *im, FeatureList &l) {
                                                          multi_scale_hes2(im, l, 500, 1.2f, 0);
                                                        }}),
                         [](const ::testing::TestParamInfo<RotationCase> &info) {
                           return std::string(info.param.name);
                         });

// --- Descriptor loops and the no-angle flag --------------------------------

class PhotoDrivers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    photo_ = synthetic::crop(synthetic::loadGrey("building_800x600.png").get(), 300, 200, 160, 120)
                 .release();
  }
  static void TearDownTestSuite() {
    delete photo_;
    photo_ = nullptr;
  }
  static ImageContent *photo_;
};
ImageContent *PhotoDrivers::photo_ = nullptr;

// With the no-angle flag the affine detectors describe each adapted region
// once, at angle 0, in the order of the regions.
TEST_F(PhotoDrivers, NoAngleGivesOneRecordPerAffineRegion) {
  struct Pair {
    std::function<void(FeatureList &)> described, regions;
  };
  const Pair pairs[] = {
      {[](FeatureList &l) { multi_scale_hesaff(photo_, l, 500, 1.2f, recordPatchSlopes, 16, 1); },
       [](FeatureList &l) { multi_scale_hes2(photo_, l, 500, 1.2f, 16); }},
      {[](FeatureList &l) { multi_scale_haraff(photo_, l, 500, 1.2f, recordPatchSlopes, 16, 1); },
       [](FeatureList &l) { multi_scale_har2(photo_, l, 500, 1.2f, 16); }}};
  for (const Pair &p : pairs) {
    List described, regions;
    quietly([&] {
      p.described(described.records);
      p.regions(regions.records);
    });
    ASSERT_GT(regions.size(), 5u);
    ASSERT_EQ(described.size(), regions.size());
    for (size_t i = 0; i < regions.size(); i++) {
      EXPECT_EQ(described[i]->x, regions[i]->x);
      EXPECT_EQ(described[i]->y, regions[i]->y);
      EXPECT_EQ(described[i]->mi11, regions[i]->mi11);
      EXPECT_EQ(described[i]->angle, 0);
      EXPECT_EQ(described[i]->size, 2);
      EXPECT_EQ(regions[i]->angle, 1000);
      EXPECT_EQ(regions[i]->size, 0);
    }
  }
}

// The fine searches make only the pyramid levels that can give a region
// below their bound: their records are those of the whole pyramid's regions
// below it, in the same order.
TEST_F(PhotoDrivers, FineSearchesKeepTheWholePyramidsRegionsBelowTheirBound) {
  using Driver = void (*)(ImageContent *, FeatureList &, float, float, PatchDescriptorRoutine,
                          int, int);
  using FineDriver = void (*)(ImageContent *, FeatureList &, float, float,
                              PatchDescriptorRoutine, int, float, const DescribedBlock &);
  const std::pair<Driver, FineDriver> drivers[] = {{multi_scale_hesaff, multi_scale_hesaff_fine},
                                                   {multi_scale_haraff, multi_scale_haraff_fine}};
  for (const auto &d : drivers)
    for (float below : {3.0f, 5.2f}) {
      List whole, fine;
      quietly([&] {
        d.first(photo_, whole.records, 500, 1.2f, recordPatchSlopes, 16, 0);
        d.second(photo_, fine.records, 500, 1.2f, recordPatchSlopes, 16, below, {});
      });
      std::vector<const CornerDescriptor *> kept;
      for (const CornerDescriptor *r : whole.records)
        if (r->cornerScale < below) kept.push_back(r);
      ASSERT_GT(kept.size(), 3u) << below;
      ASSERT_LT(kept.size(), whole.size()) << below;
      ASSERT_EQ(fine.size(), kept.size()) << below;
      for (size_t i = 0; i < kept.size(); i++) {
        EXPECT_EQ(fine[i]->x, kept[i]->x);
        EXPECT_EQ(fine[i]->y, kept[i]->y);
        EXPECT_EQ(fine[i]->cornerScale, kept[i]->cornerScale);
        EXPECT_EQ(fine[i]->mi11, kept[i]->mi11);
        EXPECT_EQ(fine[i]->angle, kept[i]->angle);
        ASSERT_EQ(fine[i]->size, kept[i]->size);
        for (int k = 0; k < fine[i]->size; k++) EXPECT_EQ(fine[i]->vec[k], kept[i]->vec[k]);
      }
    }
}

// Without the flag every region gets one record per dominant orientation.
TEST_F(PhotoDrivers, OrientationsMultiplyTheRecords) {
  List with, without;
  quietly([&] {
    multi_scale_hesaff(photo_, with.records, 500, 1.2f, recordPatchSlopes, 16, 0);
    multi_scale_hesaff(photo_, without.records, 500, 1.2f, recordPatchSlopes, 16, 1);
  });
  EXPECT_GT(with.size(), without.size());
  for (const CornerDescriptor *r : with.records) {
    EXPECT_GT(r->angle, -M_PI - 1e-3);
    EXPECT_LE(r->angle, M_PI + 1e-3);
    EXPECT_EQ(r->size, 2);
  }
}

// The scale detectors print the scanner's count line, then the progress and
// the number of described records; with the no-angle flag that number is the
// number of regions.
TEST_F(PhotoDrivers, ScaleDetectorsDescribeEachRegionOnceWithoutAngles) {
  const std::function<void(FeatureList &, int)> drivers[] = {
      [](FeatureList &l, int na) {
        multi_scale_harlap(photo_, l, 500, 1.2f, recordGradients, 0, na);
      },
      [](FeatureList &l, int na) {
        multi_scale_heslap(photo_, l, 500, 1.2f, recordGradients, 0, na);
      },
      [](FeatureList &l, int na) {
        multi_scale_edgelap(photo_, l, 30, 1.2f, recordGradients, na);
      }};
  for (const auto &driver : drivers) {
    List list;
    const std::vector<std::string> lines = linesOf(quietly([&] { driver(list.records, 1); }));
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<long> counts = numbersOf(lines[0]);
    ASSERT_GE(counts.size(), 3u);
    const long regions = counts[counts.size() - 3];  // the cgood count
    EXPECT_GT(regions, 5);
    EXPECT_EQ((long)list.size(), regions);
    EXPECT_EQ(lines[1].rfind("\rdescriptor 0 of ", 0), 0u);
    EXPECT_EQ(numbersOf(lines[1].substr(lines[1].rfind(' ') + 1)).at(0), regions);
    for (const CornerDescriptor *r : list.records) {
      EXPECT_EQ(r->angle, 0);
      EXPECT_EQ(r->size, 3);
      EXPECT_GT(r->vec[0], 0);  // the window lies on the gradient images
    }
  }
}

TEST_F(PhotoDrivers, HarrisLaplaceSelectsTypeOneWithIterations) {
  List plain, shaped;
  quietly([&] {
    multi_scale_harlap(photo_, plain.records, 500, 1.2f, recordGradients, 0, 1);
    multi_scale_harlap(photo_, shaped.records, 500, 1.2f, recordGradients, 1, 1);
  });
  ASSERT_FALSE(plain.records.empty());
  ASSERT_EQ(plain.size(), shaped.size());
  for (size_t i = 0; i < plain.size(); i++) {
    EXPECT_EQ(plain[i]->point_type, 0);
    EXPECT_EQ(plain[i]->mi11, 1);
    EXPECT_EQ(shaped[i]->point_type, 1);
    EXPECT_NEAR(shaped[i]->mi11 * shaped[i]->mi22 - shaped[i]->mi12 * shaped[i]->mi21, 1, 1e-3);
  }
}

// Harris-Hessian lists the Hessian regions, then the Harris regions; its
// second count line holds the total.
TEST_F(PhotoDrivers, HarrisHessianListsHessianRegionsFirst) {
  List list;
  const std::vector<std::string> lines = linesOf(
      quietly([&] { multi_scale_harhes(photo_, list.records, 500, 1.2f, recordGradients, 0, 1); }));
  ASSERT_EQ(lines.size(), 3u);
  const std::vector<long> first = numbersOf(lines[0]), second = numbersOf(lines[1]);
  ASSERT_EQ(first.size(), 4u);
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(first[0], first[1]);               // list size = Hessian regions
  EXPECT_EQ(second[0], first[0] + second[1]);  // cumulative size
  EXPECT_GT(first[1], 0);
  EXPECT_GT(second[1], 0);
  ASSERT_EQ((long)list.size(), second[0]);
  for (long i = 0; i < second[0]; i++)
    EXPECT_EQ(list[i]->point_type, i < first[0] ? 2 : 0) << "record " << i;
}

TEST_F(PhotoDrivers, RegionDriversTypesAndAdaptationConditions) {
  List har0, har1, hes0, hes1;
  quietly([&] {
    multi_scale_har2(photo_, har0.records, 500, 1.2f, 0);
    multi_scale_har2(photo_, har1.records, 500, 1.2f, 1);
  });
  ASSERT_FALSE(har0.records.empty());
  // One iteration: the shape of the moment matrix, but no adaptation (no
  // region is dropped).
  ASSERT_EQ(har0.size(), har1.size());
  bool anyShape = false;
  for (size_t i = 0; i < har0.size(); i++) {
    EXPECT_EQ(har0[i]->point_type, 0);
    EXPECT_EQ(har0[i]->mi11, 1);
    EXPECT_EQ(har1[i]->point_type, 1);
    anyShape = anyShape || har1[i]->mi11 != 1;
    EXPECT_EQ(har1[i]->angle, 1000);
  }
  EXPECT_TRUE(anyShape);

  const std::string out0 = quietly([&] { multi_scale_hes2(photo_, hes0.records, 500, 1.2f, 0); });
  const std::string out1 = quietly([&] { multi_scale_hes2(photo_, hes1.records, 500, 1.2f, 1); });
  EXPECT_EQ(out0, out1);  // the count is taken before any adaptation
  const std::vector<std::string> lines = linesOf(out0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "cor nb " + std::to_string(hes0.size()));
  for (const CornerDescriptor *r : hes0.records) {
    EXPECT_EQ(r->point_type, 2);
    EXPECT_EQ(r->mi11, 1);
    EXPECT_EQ(r->mi22, 1);
  }
  // One iteration adapts the Hessian regions (some shapes change or fail).
  EXPECT_LE(hes1.size(), hes0.size());
  bool adapted = hes1.size() < hes0.size();
  for (const CornerDescriptor *r : hes1.records) adapted = adapted || r->mi11 != 1;
  EXPECT_TRUE(adapted);
}

// --- The loops on hand-made levels -----------------------------------------

TEST(ComputeScaleDescriptors, DescribesOnTheLevelBelowTheLaplacianExtremum) {
  std::vector<ImageContent *> magnitudes, orientations;
  std::vector<float> scales;
  for (int k = 0; k < 5; k++) {
    magnitudes.push_back(new ImageContent(60u, 60u, "float", 10.0f * (k + 1)));
    orientations.push_back(new ImageContent(60u, 60u, "float", 0.0f));
    scales.push_back(std::pow(1.2f, (float)k));
  }
  FeatureList list;
  list.push_back(new CornerDescriptor(30 * scales[1], 30 * scales[1], 1.0f, 5.0f));
  list.back()->lapLevel = 2;
  list.push_back(new CornerDescriptor(0, 0, 1.0f, 5.0f));  // at the corner of level 2
  list.back()->lapLevel = 3;
  const std::string out = quietly(
      [&] { computeScaleDescriptors(magnitudes, orientations, scales, list, recordGradients, 1); });
  EXPECT_EQ(out, "\rdescriptor 0 of 2    2\n");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->vec[0], 20);  // level 1
  EXPECT_EQ(list[0]->vec[1], 20);
  EXPECT_EQ(list[1]->vec[0], 30);  // level 2, centre inside
  EXPECT_EQ(list[1]->vec[1], 0);   // outside the level: 0
  EXPECT_EQ(list[0]->angle, 0);
  deleteCorners(list);
  deleteImages(magnitudes);
  deleteImages(orientations);
}

TEST(ComputeAffineDescriptors, DescribesOnTheLevelOfTheLaplacianExtremum) {
  // Level 2 rises along x, every other level along y.
  std::vector<ImageContent *> levels;
  std::vector<float> scales;
  for (int k = 0; k < 5; k++) {
    synthetic::Image im =
        synthetic::fromFunction(80, 80, [k](int c, int r) { return (float)(k == 2 ? c : r); });
    levels.push_back(im.release());
    scales.push_back(std::pow(1.2f, (float)k));
  }
  FeatureList list;
  for (int m : {2, 3}) {
    list.push_back(new CornerDescriptor(40 * scales[m], 40 * scales[m], 1.0f, 5.0f));
    list.back()->lapLevel = m;
  }
  const std::string out =
      quietly([&] { computeAffineDescriptors(levels, scales, list, recordPatchSlopes, 1); });
  EXPECT_EQ(out, "\rdescriptor 0 of 2    2\n");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_GT(list[0]->vec[0], 10);
  EXPECT_NEAR(list[0]->vec[1], 0, 1e-3);
  EXPECT_NEAR(list[1]->vec[0], 0, 1e-3);
  EXPECT_GT(list[1]->vec[1], 10);
  deleteCorners(list);
  deleteImages(levels);
}

// --- Images too small for a scan ------------------------------------------

TEST(TinyImages, EveryDriverLeavesAnEmptyList) {
  const std::function<void(ImageContent *, FeatureList &)> drivers[] = {
      [](ImageContent *im, FeatureList &l) {
        multi_scale_harlap(im, l, 1, 1.2f, recordGradients, 0, 0);
      },
      [](ImageContent *im, FeatureList &l) {
        multi_scale_heslap(im, l, 1, 1.2f, recordGradients, 0, 0);
      },
      [](ImageContent *im, FeatureList &l) {
        multi_scale_edgelap(im, l, 1, 1.2f, recordGradients, 0);
      },
      [](ImageContent *im, FeatureList &l) {
        multi_scale_haraff(im, l, 1, 1.2f, computeSift, 16, 0);
      },
      [](ImageContent *im, FeatureList &l) {
        multi_scale_hesaff(im, l, 1, 1.2f, computeSift, 16, 0);
      },
      [](ImageContent *im, FeatureList &l) {
        multi_scale_harhes(im, l, 1, 1.2f, recordGradients, 0, 0);
      },
      [](ImageContent *im, FeatureList &l) { multi_scale_har2(im, l, 1, 1.2f, 16); },
      [](ImageContent *im, FeatureList &l) { multi_scale_hes2(im, l, 1, 1.2f, 16); }};
  for (int side : {1, 10, 12, 13, 20}) {
    auto image = synthetic::fromFunction(
        side, side + 3, [](int c, int r) { return (float)((c * 37 + r * 91) % 255); });
    for (const auto &driver : drivers) {
      List list;
      quietly([&] { driver(image.get(), list.records); });
      EXPECT_TRUE(list.records.empty()) << "side " << side;
    }
  }
  List list;
  EXPECT_EQ(
      quietly([&] { multi_scale_hesaff(nullptr, list.records, 1, 1.2f, computeSift, 16, 0); }),
      "0 cgood 0 cbad 0 all 0\n0\n");
}

}  // namespace
