// Descriptor matchers on small hand-made lists and the patch distance.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ImageContent/report.h"
#include "features/patchMask.h"
#include "matching/descriptorMatching.h"
#include "records.h"
#include "tests/support/synthetic.h"

namespace {

// Region at (x, y) with the descriptor values.
CornerDescriptor *described(RecordPool &p, float x, float y, std::vector<float> values) {
  // Sizes the descriptor vector to the values and fills it in order.
  CornerDescriptor *r = p.make(x, y, 2);
  r->allocVec((int)values.size());
  for (size_t i = 0; i < values.size(); i++) r->vec[i] = values[i];
  return r;
}

// F with F (x1, y1, 1)^T = (0, 1, -y1): the epipolar line of a point is the
// horizontal line through it; its transpose gives the same lines backward.
Matrix horizontalLines() { return matrix3({0, 0, 0, 0, 0, 1, 0, -1, 0}); }

// Each case gets a fresh pool and silenced reporting; it returns true only when all its conditions
// hold, and its name is printed when it fails.
TEST(DescriptorMatchers, HandMadeCases) {
  const Matrix F = horizontalLines(), I = identity3();
  struct Case {
    const char *name;
    std::function<bool(RecordPool &)> holds;
  } cases[] = {
      {"maxD 0 finds nothing",
       [&](RecordPool &p) {
         // Identical descriptors at the same spot still produce nothing with a limit of 0; the
         // list forms remove unmatched records from both lists in place.
         CornerDescriptor *a = described(p, 10, 20, {1, 2}), *b = described(p, 10, 20, {1, 2});
         FeatureList o1, o2, o3, l1{a}, l2{b}, s1{a}, s2{b};
         matchDescriptors({a}, {b}, I, F, o1, o2, o3, 0);
         checkMatchDescriptors(l1, l2, I, I, 0);
         matchDescriptorsSimilar(s1, s2, I, I, 0);
         return o1.empty() && l1.empty() && l2.empty() && s1.empty() && s2.empty();
       }},
      {"the best candidate 5 px or more off the epipolar line is skipped",
       [&](RecordPool &p) {
         CornerDescriptor *a = described(p, 10, 20, {0, 0});
         // off has the closer descriptor but sits 5 px from the line y = 20, so on, 4.9 px away,
         // is taken instead.
         CornerDescriptor *off = described(p, 50, 25, {0.1f, 0}), *on = described(p, 60, 24.9f, {1, 0});
         FeatureList o1, o2, o3;
         matchDescriptors({a}, {off, on}, I, F, o1, o2, o3, 10);
         return o1 == FeatureList{a} && o2 == FeatureList{on} && o3 == FeatureList{on};
       }},
      {"out3 repeats the best when it came first, else holds the previous best",
       [&](RecordPool &p) {
         CornerDescriptor *a = described(p, 10, 20, {0, 0});
         CornerDescriptor *near = described(p, 40, 20, {1, 0}), *far = described(p, 70, 20, {2, 0});
         FeatureList o1, o2, o3;
         // The output lists are never cleared, so the second call appends: near first gives o3
         // near twice; far first gives o2 near and o3 far.
         matchDescriptors({a, a}, {near, far}, I, F, o1, o2, o3, 10);  // near first
         matchDescriptors({a}, {far, near}, I, F, o1, o2, o3, 10);     // far first
         return o2 == FeatureList{near, near, near} && o3 == FeatureList{near, near, far};
       }},
      {"identity H keeps the pairs closer than 5 px",
       [&](RecordPool &p) {
         // a and b lie 4 px apart and are kept; c and d lie 5 px apart and are dropped even though
         // their descriptors are equal.
         CornerDescriptor *a = described(p, 10, 10, {0}), *b = described(p, 14, 10, {0.5f});
         CornerDescriptor *c = described(p, 30, 30, {3}), *d = described(p, 35, 30, {3});
         FeatureList l1{a, c}, l2{b, d};
         checkMatchDescriptors(l1, l2, I, I, 10);
         return l1 == FeatureList{a} && l2 == FeatureList{b};
       }},
      {"one record similar to two keeps the first pair",
       [&](RecordPool &p) {
         CornerDescriptor *a = described(p, 0, 0, {1, 1});
         // b1 and b2 are both 0.1 from a; with the tie, the first one in l2 stays.
         CornerDescriptor *b1 = described(p, 0, 0, {1, 1.1f}), *b2 = described(p, 0, 0, {1.1f, 1});
         FeatureList l1{a}, l2{b1, b2};
         matchDescriptorsSimilar(l1, l2, I, I, 1);
         return l1 == FeatureList{a} && l2 == FeatureList{b1};
       }},
      {"a one-way pair fails the mutual check",
       [&](RecordPool &p) {
         // a1's nearest is b at 0.9, but b's nearest is a2 at 0.1, so only a2 and b form a mutual
         // pair.
         CornerDescriptor *a1 = described(p, 10, 20, {0}), *a2 = described(p, 30, 20, {1});
         CornerDescriptor *b = described(p, 50, 20, {0.9f});
         FeatureList l1{a1, a2}, l2{b};
         matchDescriptorsNearest(l1, l2, I, F, 10);
         return l1 == FeatureList{a2} && l2 == FeatureList{b};
       }},
      {"descriptors of different lengths never match",
       [&](RecordPool &p) {
         CornerDescriptor *a = described(p, 0, 0, {1, 2}), *b = described(p, 0, 0, {1, 2, 3});
         // A record without a descriptor vector; descriptorDistance fails for it as it does for
         // unequal lengths, and d stays -1.
         CornerDescriptor *none = p.make(0, 0);
         float d = -1;
         FeatureList l1{a, none}, l2{b, none}, o1, o2, o3;
         matchDescriptorsSimilar(l1, l2, I, I, 100);
         matchDescriptors({a, none}, {b, none}, I, F, o1, o2, o3, 100);
         return !descriptorDistance(a, b, d) && !descriptorDistance(none, none, d) && d == -1 &&
                l1.empty() && o1.empty();
       }},
      {"empty lists give empty results",
       [&](RecordPool &) {
         FeatureList l1, l2, o1, o2, o3;
         matchDescriptors(l1, l2, I, F, o1, o2, o3, 10);
         checkMatchDescriptors(l1, l2, I, I, 10);
         matchDescriptorsSimilar(l1, l2, I, I, 10);
         matchDescriptorsNearest(l1, l2, I, F, 10);
         return l1.empty() && l2.empty() && o1.empty();
       }},
  };
  for (const Case &c : cases) {
    RecordPool pool;
    ReportSilence quiet;
    EXPECT_TRUE(c.holds(pool)) << c.name;
  }
}

// Each test loads the grey photo afresh and gets an empty pool.
class PatchDistance : public ::testing::Test {
 protected:
  synthetic::Image photo = synthetic::loadGrey("HappyFish.png");
  RecordPool pool;
};

// A region against itself is 0, against a shifted copy not; the normalised
// patch is not flat, and the process-wide mask is left as it was.
TEST_F(PatchDistance, SelfIsZeroShiftIsNot) {
  ImageContent *image = photo.get();
  CornerDescriptor *r = pool.make(120, 90, 3, 0.4f);
  CornerDescriptor *shifted = pool.make(124, 92, 3, 0.4f);
  // Builds the process-wide patch mask before any distance is taken.
  createPatchMask();
  EXPECT_EQ(SSD(image, r, image, r), 0);
  const float d = SSD(image, r, image, shifted);
  EXPECT_GT(d, 100);
  ImageContent patch(63, 63);
  // A 63x63 patch whose range below 100 to above 156 shows it is not flat.
  getNormPoint(image, r, &patch, 10);
  float low = 255, high = 0;
  for (int i = 0; i < 63; i++)
    for (int j = 0; j < 63; j++) {
      low = std::fmin(low, patch.fel[i][j]);
      high = std::fmax(high, patch.fel[i][j]);
    }
  EXPECT_LT(low, 100);
  EXPECT_GT(high, 156);
  for (int i = 0; i < kPatchMaskSize; i++)
    for (int j = 0; j < kPatchMaskSize; j++) ASSERT_EQ(patch_mask->fel[i][j], 0);

  // The list form removes a pair only when its distance is above max.
  for (float max : {d, std::nextafter(d, 0.0f)}) {
    FeatureList l1{r, r}, l2{r, shifted};
    ReportSilence quiet;
    SSD(image, l1, image, l2, max);
    EXPECT_EQ(l2.size(), max == d ? 2u : 1u);
    EXPECT_EQ(l2[0], r);
  }
}

// A region half outside the image compares zeros there, without reading
// past the border.
TEST_F(PatchDistance, BorderRegionsStayInside) {
  ImageContent *image = photo.get();
  // Radius 6 around (1, 1) reaches past the top-left border, yet the distance must stay finite and
  // positive.
  CornerDescriptor *corner = pool.make(1, 1, 6), *inside = pool.make(60, 60, 6);
  const float d = SSD(image, corner, image, inside);
  EXPECT_TRUE(std::isfinite(d));
  EXPECT_GT(d, 0);
}

}  // namespace
