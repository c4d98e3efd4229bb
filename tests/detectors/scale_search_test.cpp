// Laplacian scale selection at a point: the sweep around the record's scale,
// its iteration, and one record per extremum over scale.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ImageContent/report.h"
#include "detectors/scaleSearch.h"
#include "images.h"

using namespace affine_test;

namespace {

Image blobImage(double sigma, double amplitude) {
  Image im = constant(160, 160, 40);
  addBlob(im.get(), 80, 80, sigma, sigma, 0, amplitude);
  return im;
}

TEST(SearchDerScale, SelectsTheBlobExtremum) {
  Image im = blobImage(5, 150);
  for (int type : {0, -1}) {
    CornerDescriptor r;
    r.x = r.y = 80.7f;  // sampled at the truncated position
    r.cornerScale = 4;
    r.extremum_type = type;
    const float s = searchDerScale(im.get(), &r);
    EXPECT_GT(s, 2);
    EXPECT_LT(s, 8);
    EXPECT_EQ(r.cornerScale, s);
    EXPECT_EQ(r.extremum_type, -1);  // bright blob: a minimum
  }
}

// A kind the image does not have, or an extremum type other than -1, 0, 1,
// gives 0 and leaves the record as it was.
TEST(SearchDerScale, NoExtremumLeavesTheRecord) {
  Image im = blobImage(5, 150);
  Image flat = constant(100, 100, 0);
  struct Case {
    ImageContent *image;
    int type;
    float scale;
  } cases[] = {{im.get(), 1, 4}, {im.get(), 2, 4}, {flat.get(), 0, 4}, {im.get(), 0, 0},
               {im.get(), 0, -4}, {im.get(), 0, NAN}};
  for (const Case &c : cases) {
    CornerDescriptor r;
    r.x = r.y = 80;
    r.cornerScale = c.scale;
    r.extremum_type = c.type;
    EXPECT_EQ(searchDerScale(c.image, &r), 0) << c.type << " " << c.scale;
    EXPECT_EQ(r.extremum_type, c.type);
  }
}

TEST(FindScaleRegion, IteratesToAStableScale) {
  Image im = blobImage(5, 150);
  CornerDescriptor r;
  r.x = r.y = 80;
  r.cornerScale = 4;
  r.point_type = 2;
  const int k = findScaleRegion(im.get(), &r);
  EXPECT_GE(k, 1);
  EXPECT_LE(k, 11);
  const float s = r.cornerScale;
  EXPECT_NEAR(searchDerScale(im.get(), &r), s, 0.05 * s);  // stable
  EXPECT_EQ(r.x, 80);

  CornerDescriptor wrong;
  wrong.x = wrong.y = 80;
  wrong.cornerScale = 3;
  wrong.point_type = 3;
  EXPECT_EQ(findScaleRegion(im.get(), &wrong), 0);
}

TEST(FindScaleRegion, ListDropsRecordsWithoutScale) {
  Image im = blobImage(5, 150);
  FeatureList list{region(80, 80, 4, 2), region(10, 10, 4, 2), region(80, 80, 5, 1)};
  ReportCapture capture;
  findScaleRegion(im.get(), list);
  const std::string out = capture.text();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]->cornerScale < 8, true);
  EXPECT_EQ(out.rfind("\r0 of 3 CORNER sc 0 80 80  ", 0), 0u) << out;
  EXPECT_NE(out.find("\r1 of 2 CORNER sc 1 80 80  "), std::string::npos) << out;
  deleteCorners(list);
}

// One record per Laplacian extremum over 0.8 s .. 3 s: the blob gives one
// minimum; a flat image, an empty list or an absurd record gives none.
TEST(FindScales, OneRecordPerExtremum) {
  Image im = blobImage(6, 150);
  FeatureList in{region(80, 80, 3, 2), region(80, 80, 1e9f, 2), region(NAN, 80, 3, 2)};
  FeatureList out{region(1, 1, 1, 1)};
  ReportCapture capture;
  findScales(im.get(), in, out);
  EXPECT_EQ(capture.text(),
            "\r 0 of 3             \r 1 of 3             \r 2 of 3             ");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1]->x, 80);
  EXPECT_EQ(out[1]->extremum_type, -1);
  EXPECT_NEAR(out[1]->cornerScale, 6, 1);
  EXPECT_EQ(in.size(), 3u);

  Image flat = constant(100, 100, 0);
  FeatureList none;
  ReportSilence quiet;
  findScales(flat.get(), in, none);
  EXPECT_TRUE(none.empty());
  deleteCorners(in);
  deleteCorners(out);
}

}  // namespace
