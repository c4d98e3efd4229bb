// The matching evaluation report: exact lines on hand-made lists, and the
// report on a real photo and its warp by a known homography, with regions
// from zerudiv and SIFT descriptors from dorozuzud.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "features/featureFiles.h"
#include "matching/descriptorMatching.h"
#include "matching/matchingReport.h"
#include "records.h"
#include "tests/support/runTool.h"
#include "tests/support/synthetic.h"

namespace {

// Builds a record of scale 2 and angle 0 at (x, y) whose descriptor holds the given values;
// allocVec sizes the vector before the copy, and the pool owns the record.
CornerDescriptor *described(RecordPool &p, float x, float y, std::vector<float> values) {
  CornerDescriptor *r = p.make(x, y, 2, 0);
  r->allocVec((int)values.size());
  for (size_t i = 0; i < values.size(); i++) r->vec[i] = values[i];
  return r;
}

// Standard output is silenced, so only what the matcher writes to the stream is returned; its
// return value goes to result.
std::string report(const FeatureList &l1, const FeatureList &l2, const Matrix &H, float thr,
                   float &result) {
  std::ostringstream out;
  ReportSilence quiet;
  result = matchSimilarDescriptors(l1, l2, H, thr, out);
  return out.str();
}

TEST(MatchSimilarDescriptors, ReportLinesOnIdenticalLists) {
  RecordPool p;
  const FeatureList list{described(p, 10, 10, {0, 0}), described(p, 100, 100, {5, 0})};
  float result;
  // Identical lists under the identity with threshold 1: both records match by location, scale and
  // angle, and each matches only itself by descriptor, because the two descriptors are 25 apart in
  // squared distance.
  EXPECT_EQ(report(list, list, identity3(), 1, result),
            "Similarity threshold: 1\n"
            "corners size 1: 2 corners size 2: 2\n"
            "matched by loc.: 2 of 2 100%\n"
            "matched by loc., scale: 2 of 2 100%\n"
            "matched by loc., scale, angle: 2 of 2 100%\n"
            "\nmatched l-r 0\n"
            "\nmatched r-l 2\n"
            "matched / detected 100%\n"
            "matched by descriptor: 2  of all 2 100%\n"
            "matched by descriptor: 2 correct of all 2 100%\n"
            "matched by descriptor: 2 correct of possible 2 100%\n");
  EXPECT_EQ(result, 1);

  // thr 0: no descriptor pair, result 0.
  const std::string none = report(list, list, identity3(), 0, result);
  EXPECT_NE(none.find("matched by descriptor: 0  of all 2 0%\n"), std::string::npos) << none;
  EXPECT_EQ(result, 0);

  // The standard output lines.
  std::ostringstream out;
  // Here the stream is ignored, and the text captured from standard output is searched for the
  // first and the last descriptor line.
  ReportCapture capture;
  matchSimilarDescriptors(list, list, identity3(), 1, out);
  EXPECT_NE(capture.text().find("\nmatched by descriptor: 2  of all 2 100%\n"), std::string::npos);
  EXPECT_NE(capture.text().find("matched by descriptor: 2 correct of possible 2 100%\n"),
            std::string::npos);
}

// Rates with a base of 0 are 0, never NaN or infinity; "matched / detected"
// divides by the smaller list.
TEST(MatchSimilarDescriptors, EmptyBasesAndSmallerList) {
  RecordPool p;
  float result = -1;
  // With both lists empty every base is 0.
  const std::string empty = report({}, {}, identity3(), 10, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(empty.find("nan"), std::string::npos) << empty;
  EXPECT_EQ(empty.find("inf"), std::string::npos) << empty;
  EXPECT_NE(empty.find("matched by descriptor: 0 correct of possible 0 0%\n"), std::string::npos);

  CornerDescriptor *a = described(p, 10, 10, {0}), *b = described(p, 50, 50, {1});
  // l1 holds two records and l2 only a. Location matching is counted over l1 (1 of 2, 50%), while
  // matched / detected divides the one match by the smaller size, 1, giving 100%.
  const std::string text = report({a, b}, {a}, identity3(), 10, result);
  EXPECT_NE(text.find("matched by loc.: 1 of 2 50%\n"), std::string::npos) << text;
  EXPECT_NE(text.find("matched / detected 100%\n"), std::string::npos) << text;
}

// ---- end to end ------------------------------------------------------------------------

// out(p2) = in(H^-1 p2), bilinear, 0 outside.
synthetic::Image warp(ImageContent *in, const Matrix &H) {
  // Inverse mapping: each output pixel (c, r) goes through H^-1 in homogeneous coordinates and is
  // divided by w before the input is sampled.
  const Matrix Hi = H.inverse();
  // The constructor takes rows first, as (in->y(), in->x()), so the output has the input's size.
  synthetic::Image out(new ImageContent((int)in->y(), (int)in->x()));
  for (int r = 0; r < (int)in->y(); r++)
    for (int c = 0; c < (int)in->x(); c++) {
      const double w = Hi(3, 1) * c + Hi(3, 2) * r + Hi(3, 3);
      const double x = (Hi(1, 1) * c + Hi(1, 2) * r + Hi(1, 3)) / w;
      const double y = (Hi(2, 1) * c + Hi(2, 2) * r + Hi(2, 3)) / w;
      // The upper bound keeps x and y more than one pixel below the image size, so a bilinear read
      // of the next column and row stays in the input.
      const bool inside = x >= 0 && y >= 0 && x <= in->x() - 1.001 && y <= in->y() - 1.001;
      out->fel[r][c] = inside ? in->getValue((float)x, (float)y) : 0.0f;
    }
  return out;
}

std::string tool(const char *name) {
  // Tools are found under the test binary directory as tools/<name>/<name>.
  return std::string(TEST_BINARY_DIR) + "/tools/" + name + "/" + name;
}

// Regions and SIFT descriptors of an image as full records (with their
// orientation).
FeatureList describe(const std::string &dir, const std::string &image) {
  // Both tools run in dir, so the file names are relative to it; the regions file written by the
  // first run is the input of the second.
  const ToolRun regions = runTool(tool("zerudiv"), dir, {"-hesaff", "-i", image, "-o", image + ".hesaff"});
  EXPECT_EQ(regions.status, 0) << regions.output;
  const ToolRun sift =
      runTool(tool("dorozuzud"), dir, {"-i", image, "-p1", image + ".hesaff", "-sift", "-o2", image + ".sift"});
  EXPECT_EQ(sift.status, 0) << sift.output;
  FeatureList list;
  // The records are allocated by loadCorners, and the caller frees them with deleteCorners.
  loadCorners((dir + "/" + image + ".sift").c_str(), list, 0);
  return list;
}

// Threshold between the squared nearest-neighbour distances of the regions
// of image 1: their lower quartile.
float quartileThreshold(const FeatureList &l1, const FeatureList &l2) {
  std::vector<float> nearest;
  for (const CornerDescriptor *a : l1) {
    // best starts at infinity; a region with no comparable partner, where descriptorDistance is
    // false for every pair, stays infinite and is left out.
    float best = INFINITY, d;
    for (const CornerDescriptor *b : l2)
      if (descriptorDistance(a, b, d)) best = std::fmin(best, d);
    if (std::isfinite(best)) nearest.push_back(best);
  }
  std::sort(nearest.begin(), nearest.end());
  // The threshold is the element at index size/4 after sorting, so with 100 distances it is the
  // 26th smallest; an empty set gives 0.
  return nearest.empty() ? 0 : nearest[nearest.size() / 4];
}

TEST(MatchSimilarDescriptors, PhotoAndItsWarp) {
  const std::string dir = ::testing::TempDir() + "matching_report";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  synthetic::Image photo = synthetic::loadGrey("home.pgm");
  // A rotation by 10 degrees and a scaling by 0.9 about the centre, with a
  // slight perspective tilt.
  const double a = 10 * M_PI / 180, s = 0.9, cx = 256, cy = 192;
  const Matrix rotate = matrix3({s * std::cos(a), -s * std::sin(a), 0, s * std::sin(a),
                                 s * std::cos(a), 0, 0, 0, 1});
  const Matrix tilt = matrix3({1, 0, 0, 0, 1, 0, 1e-4, -0.5e-4, 1});
  // The translations make the tilted rotation act about (cx, cy). A point is moved so the centre
  // is at the origin, rotated and scaled, tilted, then moved back.
  const Matrix H0 = matrix3({1, 0, cx, 0, 1, cy, 0, 0, 1}) * tilt * rotate *
                    matrix3({1, 0, -cx, 0, 1, -cy, 0, 0, 1});
  // The tilt's bottom row makes H0(3,3) differ from 1, so dividing by it gives a homography whose
  // last element is 1.
  const Matrix H = H0 / H0(3, 3);
  photo->write((dir + "/a.pgm").c_str());
  warp(photo.get(), H)->write((dir + "/b.pgm").c_str());

  FeatureList l1 = describe(dir, "a.pgm"), l2 = describe(dir, "b.pgm");
  // Both images must give more than 50 regions before the ratios below are compared.
  ASSERT_GT(l1.size(), 50u);
  ASSERT_GT(l2.size(), 50u);
  const float thr = quartileThreshold(l1, l2);

  std::ostringstream out;
  float trueRatio, wrongRatio;
  {
    ReportSilence quiet;
    trueRatio = matchSimilarDescriptors(l1, l2, H, thr, out);
  }
  const std::string text = out.str();
  std::ostringstream wrong;
  {
    ReportSilence quiet;
    // The same lists under the identity serve as a control, and the true ratio must exceed five
    // times this one.
    wrongRatio = matchSimilarDescriptors(l1, l2, identity3(), thr, wrong);
  }
  std::cout << text << "ratio under the true H " << trueRatio << ", under the identity "
            << wrongRatio << std::endl;
  for (const char *line : {"Similarity threshold: ", "corners size 1: ", "matched by loc.: ",
                           "matched by loc., scale: ", "matched by loc., scale, angle: ",
                           "matched l-r 0\n", "matched r-l ", "matched / detected ",
                           "  of all ", " correct of all ", " correct of possible "})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // The true H must leave a nonzero number of possible matches.
  EXPECT_EQ(text.find("correct of possible 0 "), std::string::npos) << text;
  EXPECT_GT(trueRatio, 0.1);
  EXPECT_GT(trueRatio, 5 * wrongRatio);
  // Both lists came from loadCorners and are freed here.
  deleteCorners(l1);
  deleteCorners(l2);
}

}  // namespace
