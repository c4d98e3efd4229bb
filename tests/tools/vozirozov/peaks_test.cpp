// The per-level searches, the Laplacian scale selection and the shape
// helpers of vozirozov's detectors on hand-made level lists.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "tools/vozirozov/scaleDetectors.h"
#include "tools/vozirozov/scaleSpacePeaks.h"

namespace {

// Level lists of constant images: n levels of side sides[k], Laplacian k
// equal to profile[k] everywhere, scales 1.2^k.
struct Levels {
  // Owns every image; the lists hold only raw pointers into it.
  std::vector<std::unique_ptr<ImageContent>> owned;
  ImageList laplacians;
  std::vector<float> scales;

  // Level k gets a square image of side sides[k] filled with profile[k], and scale 1.2^k starting
  // from 1.
  Levels(const std::vector<float> &profile, const std::vector<int> &sides) {
    float s = 1;
    for (size_t k = 0; k < profile.size(); k++) {
      laplacians.push_back(image(sides[k], profile[k]));
      scales.push_back(s);
      s *= 1.2f;
    }
  }
  ImageContent *image(int side, float value) {
    owned.emplace_back(new ImageContent(side, side));
    owned.back()->set(value);
    return owned.back().get();
  }
  // A level list of response images of the given side, zero everywhere.
  ImageList responses(int side) {
    // Creates one image per scale, so the list lines up with laplacians and scales.
    ImageList list;
    for (size_t k = 0; k < scales.size(); k++) list.push_back(image(side, 0));
    return list;
  }
};

// A Laplacian profile with its maximum at level 4 (scale selected there).
const std::vector<float> kPeakAt4 = {1, 2, 3, 8, 20, 8, 3, 2, 1, 0};

std::vector<int> sameSides(size_t n, int side) { return std::vector<int>(n, side); }

void clear(VoziList &list) { deleteCorners2(list); }

// A strict 3x3 maximum at (r, c) of value v with edge neighbours e and
// diagonal neighbours g.
void putPeak(ImageContent *im, int r, int c, float v, float e, float g) {
  // Fills the 3x3 block around (r, c). Edge neighbours share a row or column with the centre; the
  // rest are diagonal.
  for (int dr = -1; dr <= 1; dr++)
    for (int dc = -1; dc <= 1; dc++) im->fel[r + dr][c + dc] = (dr == 0 || dc == 0) ? e : g;
  im->fel[r][c] = v;
}

}  // namespace

TEST(HarrisLap3, CandidateTests) {
  struct Case {
    const char *name;
    float centre, edge, diagonal;
    bool found;
  } cases[] = {
      {"strict peak, edge neighbours above threshold", 50, 11, 1, true},
      {"plateau: an edge neighbour equals the centre", 50, 50, 1, false},
      {"plateau: a diagonal neighbour equals the centre", 50, 11, 50, false},
      {"an edge neighbour at the threshold", 50, 10, 1, false},
      {"only the centre above the threshold", 50, 9, 1, false},
      {"diagonals need not exceed the threshold", 12, 11, -100, true},
  };
  for (const Case &c : cases) {
    // The Laplacian profile peaks at level 4, so a found point's scale level is 4 whatever level
    // it was found on.
    Levels lv(kPeakAt4, sameSides(10, 40));
    ImageList R = lv.responses(40);
    // The peak is on level 1, at row and column 20; the same list serves as both response and
    // moment images.
    putPeak(R[1], 20, 20, c.centre, c.edge, c.diagonal);
    VoziList list;
    // Runs with threshold 10 and type 2.
    harris_lap3(R, R, R, R, lv.laplacians, lv.scales, list, 10, 2);
    EXPECT_EQ(list.size(), c.found ? 1u : 0u) << c.name;
    if (!list.empty()) {
      const VoziRecord *r = list[0];
      // At level 1, column 20 maps to input position 20 x 1.2 = 24, with no sub-pixel refinement.
      EXPECT_EQ(r->x, 20 * lv.scales[1]) << "type 2 keeps the pixel position";
      EXPECT_EQ(r->cornerness, c.centre);
      EXPECT_EQ(r->levelIndex, 4);
      EXPECT_EQ(r->pyramidIndex, 1);
      EXPECT_EQ(r->extremum_type, 1);
      EXPECT_EQ(r->extraType, 2);
      // Type 2 leaves the shape at the identity.
      EXPECT_EQ(r->mi11, 1.0f);
      EXPECT_EQ(r->mi12, 0.0f);
      EXPECT_EQ(r->angle, 1000.0f);
    }
    clear(list);
  }
}

TEST(HarrisLap3, SearchesLevelsOneToNMinusTwoInsideThreePixels) {
  // Peaks on every level and at the border rows and columns 3 and 36.
  Levels lv(kPeakAt4, sameSides(10, 40));
  ImageList R = lv.responses(40);
  for (int k = 0; k < 10; k++) {
    putPeak(R[k], 3, 3, 50, 20, 0);
    putPeak(R[k], 36, 36, 50, 20, 0);
    putPeak(R[k], 2, 20, 50, 20, 0);  // row 2: outside the searched rows
  }
  VoziList list;
  // Records come out level by level, in ascending order.
  harris_lap3(R, R, R, R, lv.laplacians, lv.scales, list, 10, 2);
  // Levels 1 .. 8; level k's points map to input positions 3 s and 36 s,
  // which leave the Laplacians' sampled area for the larger levels.
  int previousLevel = 0;
  for (const VoziRecord *r : list) {
    EXPECT_GE(r->pyramidIndex, 1);
    EXPECT_LE(r->pyramidIndex, 8);
    EXPECT_GE(r->pyramidIndex, previousLevel) << "levels in ascending order";
    previousLevel = r->pyramidIndex;
    // The row-2 peak is never found, on any level.
    EXPECT_NE(r->y, 2 * lv.scales[r->pyramidIndex]);
  }
  clear(list);
}

TEST(HarrisLap3, TypeOneHasSubPixelPositionAndMomentShape) {
  Levels lv(kPeakAt4, sameSides(10, 40));
  ImageList R = lv.responses(40);
  putPeak(R[2], 20, 20, 50, 20, 0);
  R[2]->fel[20][21] = 30;  // the peak leans to the right
  ImageList xx = lv.responses(40), xy = lv.responses(40), yy = lv.responses(40);
  xx[2]->fel[20][20] = 2;
  yy[2]->fel[20][20] = 1;
  VoziList list;
  // Type 1 refines the position and reads the shape from the moment images xx, xy and yy at the
  // peak.
  harris_lap3(R, xx, xy, yy, lv.laplacians, lv.scales, list, 10, 1);
  ASSERT_EQ(list.size(), 1u);
  const VoziRecord *r = list[0];
  // The sub-pixel shift comes from left 20, centre 50, right 30: 0.5 (left - right) / (left - 2
  // centre + right) = 0.5 x -10 / -50 = 0.1 column.
  const float dx = 0.5f * (20 - 30) / (20 - 100 + 30.0f);  // 0.1
  EXPECT_FLOAT_EQ(r->x, (20 + dx) * lv.scales[2]);
  EXPECT_FLOAT_EQ(r->y, 20 * lv.scales[2]);
  // The moment matrix diag(2, 1) becomes its inverse root scaled to determinant 1, diag(2^-0.25,
  // 2^0.25), the same values invSqrRoot2 gives below.
  EXPECT_FLOAT_EQ(r->mi11, std::pow(2.0f, -0.25f));
  EXPECT_FLOAT_EQ(r->mi22, std::pow(2.0f, 0.25f));
  EXPECT_EQ(r->mi12, 0.0f);
  EXPECT_FLOAT_EQ(r->shapeAngle, (float)M_PI / 2);
  // The ratio is the smaller over the larger eigenvalue of that root: 2^-0.25 / 2^0.25 =
  // sqrt(0.5).
  EXPECT_FLOAT_EQ(r->eigenRatio, std::sqrt(0.5f));
  EXPECT_EQ(r->extraType, 1);
  clear(list);

  // An isotropic moment matrix has no axes: identity, angle 0, ratio 1.
  xx[2]->fel[20][20] = 3;
  yy[2]->fel[20][20] = 3;
  // xx = yy = 3 with xy = 0 is a multiple of the identity.
  harris_lap3(R, xx, xy, yy, lv.laplacians, lv.scales, list, 10, 1);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->mi11, 1.0f);
  EXPECT_EQ(list[0]->mi22, 1.0f);
  EXPECT_EQ(list[0]->mi12, 0.0f);
  EXPECT_EQ(list[0]->shapeAngle, 0.0f);
  EXPECT_EQ(list[0]->eigenRatio, 1.0f);
  clear(list);

  // So has an indefinite one (it prints its two diagnostic lines).
  xx[2]->fel[20][20] = 1;
  // xx = yy = 1 with xy = 2 gives eigenvalues 3 and -1.
  xy[2]->fel[20][20] = 2;
  yy[2]->fel[20][20] = 1;
  {
    ReportCapture capture;
    harris_lap3(R, xx, xy, yy, lv.laplacians, lv.scales, list, 10, 1);
    EXPECT_NE(capture.text().find("errors "), std::string::npos);
  }
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->mi11, 1.0f);
  EXPECT_EQ(list[0]->mi12, 0.0f);
  EXPECT_EQ(list[0]->eigenRatio, 1.0f);
  clear(list);
}

TEST(GetLapMax3, ProfileAndExtremumCases) {
  // A peak must exceed 5 in magnitude with strictly smaller neighbours, and at least five samples
  // are needed. With position 30, a search from level 5 starts at level 3 and reaches the peak at
  // 9, while one from level 1 stops before 8.
  struct Case {
    const char *name;
    std::vector<float> profile;
    std::vector<int> sides;  // Laplacian image sides
    float x;                 // input position (x = y)
    int level;
    int expected;
  } cases[] = {
      {"maximum at 4", kPeakAt4, sameSides(10, 40), 10, 1, 4},
      {"minimum at 3", {-1, -2, -4, -8, -4, -2, -1, 0, 0, 0}, sameSides(10, 40), 10, 1, 3},
      {"a maximum of exactly 5 is none", {1, 2, 3, 4, 5, 4, 3, 2, 1, 0}, sameSides(10, 40), 10, 1,
       -1},
      {"a minimum of exactly -5 is none", {-1, -2, -3, -4, -5, -4, -3, -2, -1, 0},
       sameSides(10, 40), 10, 1, -1},
      {"just above 5", {1, 2, 3, 4, 5.01f, 4, 3, 2, 1, 0}, sameSides(10, 40), 10, 1, 4},
      {"plateau is no extremum", {1, 2, 8, 8, 3, 2, 1, 0, 0, 0}, sameSides(10, 40), 10, 1, -1},
      // Level 5's image is 6 pixels: 10 / 1.2^5 = 4.02 > 13 - 3 fails, so
      // the profile has 5 samples (0 .. 4): enough for a peak at 2.
      {"five samples", {1, 3, 9, 4, 2, 0, 0, 0, 0, 0}, {40, 40, 40, 40, 40, 6, 40, 40, 40, 40}, 10,
       1, 2},
      {"four samples give -1", {1, 3, 9, 4, 2, 0, 0, 0, 0, 0},
       {40, 40, 40, 40, 6, 40, 40, 40, 40, 40}, 10, 1, -1},
      // x / scale must exceed 3 on every level of the profile.
      {"within 3 pixels of the input border", kPeakAt4, sameSides(10, 40), 3, 1, -1},
      {"beyond 3 pixels at levels 0 .. 6", kPeakAt4, sameSides(10, 40), 3.01f * 2.986f, 1, 4},
      {"search starts at level - 2", kPeakAt4, sameSides(10, 40), 10, 7, -1},
      {"search ends below level + 7", {0, 1, 2, 3, 4, 5, 6, 7, 8, 20, 8, 7, 6}, sameSides(13, 40),
       30, 1, -1},
      {"the same peak from level 3", {0, 1, 2, 3, 4, 5, 6, 7, 8, 20, 8, 7, 6}, sameSides(13, 40),
       30, 5, 9},
  };
  for (const Case &c : cases) {
    Levels lv(c.profile, c.sides);
    float scale = -1;
    int extremum = 0;
    // After the level come the search offsets (from level - 2 to below level + 7), then the input
    // position.
    const int k =
        getLapMax3(lv.laplacians, lv.scales, c.level, 2, 7, c.x, c.x, scale, extremum);
    EXPECT_EQ(k, c.expected) << c.name;
    // A miss writes neither output.
    if (k < 0) {
      EXPECT_EQ(scale, -1) << c.name << ": outputs untouched";
      EXPECT_EQ(extremum, 0) << c.name;
    } else {
      // The extremum's sign follows the profile value at the chosen level.
      EXPECT_EQ(extremum, c.profile[k] > 0 ? 1 : -1) << c.name;
    }
  }
}

TEST(GetLapMax3, InterpolatedScale) {
  struct Case {
    std::vector<float> profile;
    // d is 0.5 (left - right) / (left - 2 centre + right) around the peak at level 2. For {3, 4,
    // 10, 8, 7}: 0.5 (4 - 8) / (4 - 20 + 8) = 0.25.
    float d;
  } cases[] = {
      {{7, 8, 10, 8, 7}, 0.0f},
      {{7, 8, 10, 4, 3}, -0.25f},  // 0.5 (8 - 4) / (8 - 20 + 4)
      {{3, 4, 10, 8, 7}, 0.25f},
  };
  for (const Case &c : cases) {
    Levels lv(c.profile, sameSides(5, 40));
    float scale = 0;
    int extremum = 0;
    // All three profiles peak at level 2, searched from level 1 at input position (10, 10).
    ASSERT_EQ(getLapMax3(lv.laplacians, lv.scales, 1, 2, 7, 10, 10, scale, extremum), 2);
    // Positive d moves a fraction d from s2 toward s3. Negative d gives s2 + |d| (s2 - s1), which
    // is also above s2.
    const float s1 = lv.scales[1], s2 = lv.scales[2], s3 = lv.scales[3];
    if (c.d > 0)
      EXPECT_FLOAT_EQ(scale, s2 + c.d * (s3 - s2));
    else  // never below the peak level's scale
      EXPECT_FLOAT_EQ(scale, s2 - c.d * (s2 - s1)) << c.d;
  }
}

TEST(EdgeLap2, RadiusDecidesWhetherTwoEdgePixelsFourApartAreBothKept) {
  for (int radius : {2, 4}) {
    Levels lv(kPeakAt4, sameSides(10, 40));
    ImageList E = lv.responses(40), M = lv.responses(40);
    // The mask starts fully open, at 255 on every level.
    for (ImageContent *m : M) m->set(255.0f);
    E[1]->fel[20][10] = 30;
    E[1]->fel[20][14] = 40;
    E[1]->fel[25][10] = 10;  // not above the threshold 10
    VoziList list;
    // Runs with threshold 10 and the radius under test.
    edge_lap2(E, M, E, E, E, lv.laplacians, lv.scales, list, 10, radius, 0);
    // Row 20 is scanned left to right, so column 10 (value 30) is taken first even though column
    // 14 is larger. With radius 4, its cleared square reaches column 14 and drops it; with radius
    // 2 it stops at column 12.
    ASSERT_EQ(list.size(), radius == 2 ? 2u : 1u) << radius;
    EXPECT_EQ(list[0]->x, 10 * lv.scales[1]);
    EXPECT_EQ(list[0]->y, 20 * lv.scales[1]);
    EXPECT_EQ(list[0]->cornerness, 30.0f);
    EXPECT_EQ(list[0]->extraType, 0);
    // The accepted point cleared its neighbourhood in the mask.
    EXPECT_EQ(M[1]->fel[20 + radius][10 + radius], 0.0f);
    // Column 10 + radius + 1 is 13 for radius 2, cleared by the second point at column 14, whose
    // square covers columns 12 to 16. For radius 4 it is 15, outside the first point's square, and
    // there is no second point.
    EXPECT_EQ(M[1]->fel[20][10 + radius + 1], radius == 2 ? 0.0f : 255.0f);
    clear(list);
  }
}

TEST(SedgeLap, SharedMaskSuppressesLaterSearchesAndRatioTest) {
  Levels lv(kPeakAt4, sameSides(10, 40));
  ImageList H = lv.responses(40), G = lv.responses(40), M = lv.responses(40);
  for (ImageContent *m : M) m->set(255.0f);
  putPeak(H[1], 10, 10, 50, 20, 0);
  putPeak(G[1], 11, 11, 50, 20, 0);  // diagonal neighbour of the Hessian peak
  putPeak(G[1], 30, 30, 50, 20, 0);
  VoziList list;
  // Both searches share M. The Hessian peak at (10, 10) clears rows and columns 9 to 11 with
  // radius 1, so the other response's peak at (11, 11) is masked out and only (30, 30) is added.
  sedge_lap(H, M, H, H, H, lv.laplacians, lv.scales, list, 10, 1, 0.1f, 0);
  sedge_lap(G, M, G, G, G, lv.laplacians, lv.scales, list, 10, 1, 0.1f, 0);
  ASSERT_EQ(list.size(), 2u);
  // The first record is the Hessian one, appended by the first search.
  EXPECT_EQ(list[0]->cornerness, 50.0f);
  EXPECT_EQ(list[0]->y, 10 * lv.scales[1]);
  EXPECT_EQ(list[1]->y, 30 * lv.scales[1]);
  clear(list);

  // A ratio threshold of 1 or more rejects every record of a type other
  // than 1, whose ratio is 1; the mask stays cleared all the same.
  Levels lv2(kPeakAt4, sameSides(10, 40));
  ImageList H2 = lv2.responses(40), M2 = lv2.responses(40);
  for (ImageContent *m : M2) m->set(255.0f);
  putPeak(H2[1], 10, 10, 50, 20, 0);
  sedge_lap(H2, M2, H2, H2, H2, lv2.laplacians, lv2.scales, list, 10, 1, 1.0f, 0);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(M2[1]->fel[10][10], 0.0f);
}

TEST(ClearNeighbourhood, ClipsAtTheCorner) {
  ImageContent im(6, 6);
  im.set(1.0f);
  // The square of radius 2 around column 0, row 0 is cut at the image edge, leaving rows and
  // columns 0 to 2.
  clearNeighbourhood(0, 0, 2, &im);
  for (int r = 0; r < 6; r++)
    for (int c = 0; c < 6; c++) EXPECT_EQ(im.fel[r][c], (r <= 2 && c <= 2) ? 0.0f : 1.0f);
  clearNeighbourhood(5, 4, 1, &im);  // rows 3 .. 5, columns 4 .. 5
  EXPECT_EQ(im.fel[5][5], 0.0f);
  EXPECT_EQ(im.fel[3][4], 0.0f);
  // Row 2 lies outside the square around row 4.
  EXPECT_EQ(im.fel[2][4], 1.0f);
}

// (a, b, c) is the symmetric matrix [[a, b], [b, c]], replaced in place by its inverse square root
// scaled to determinant 1. l1 and l2 receive the result's eigenvalues, and angle receives its axis
// angle.
TEST(InvSqrRoot2, Cases) {
  float a = 2, b = 0, c = 1, l1 = 7, l2 = 7, angle = 7;
  // For diag(2, 1), the inverse root diag(2^-0.5, 1) times det^(1/4) = 2^0.25 gives diag(2^-0.25,
  // 2^0.25).
  ASSERT_TRUE(invSqrRoot2(a, b, c, l1, l2, angle));
  EXPECT_FLOAT_EQ(a, std::pow(2.0f, -0.25f));
  EXPECT_FLOAT_EQ(l1, std::pow(2.0f, -0.25f));
  EXPECT_EQ(b, 0.0f);
  EXPECT_FLOAT_EQ(c, std::pow(2.0f, 0.25f));
  EXPECT_FLOAT_EQ(l2, std::pow(2.0f, 0.25f));
  EXPECT_FLOAT_EQ(angle, (float)M_PI / 2);

  // The identity writes nothing, not even the angle.
  a = 1, b = 0, c = 1, l1 = 7, l2 = 7, angle = 7;
  EXPECT_FALSE(invSqrRoot2(a, b, c, l1, l2, angle));
  EXPECT_EQ(a, 1.0f);
  EXPECT_EQ(c, 1.0f);
  EXPECT_EQ(l1, 7.0f);
  EXPECT_EQ(angle, 7.0f);

  // A general positive matrix: the result R satisfies R M R = sqrt(det M) I.
  a = 5, b = 2, c = 3, l1 = 0, l2 = 0, angle = 0;
  ASSERT_TRUE(invSqrRoot2(a, b, c, l1, l2, angle));
  // m is R M with the original M = [[5, 2], [2, 3]], and the next line forms R M R. Since det M =
  // 11, both diagonal entries must equal sqrt(11).
  const double m00 = a * 5 + b * 2, m01 = a * 2 + b * 3, m10 = b * 5 + c * 2, m11 = b * 2 + c * 3;
  const double r00 = m00 * a + m01 * b, r01 = m00 * b + m01 * c, r11 = m10 * b + m11 * c;
  const double k = std::sqrt(5.0 * 3 - 4);
  EXPECT_NEAR(r00, k, 1e-5);
  EXPECT_NEAR(r01, 0, 1e-5);
  EXPECT_NEAR(r11, k, 1e-5);
  EXPECT_NEAR(a * c - b * b, 1, 1e-5);
  EXPECT_LE(l1, l2);
  // The two eigenvalues multiply to the determinant, 1, with l1 the smaller.
  EXPECT_NEAR(l1 * l2, 1, 1e-6);

  // A negative eigenvalue: two lines, only the angle written.
  a = 1, b = 2, c = 1, l1 = 7, l2 = 7, angle = 7;
  ReportCapture capture;
  EXPECT_FALSE(invSqrRoot2(a, b, c, l1, l2, angle));
  EXPECT_EQ(a, 1.0f);
  EXPECT_EQ(b, 2.0f);
  EXPECT_EQ(l1, 7.0f);
  EXPECT_NE(angle, 7.0f);
  const std::string text = capture.text();
  // The printed text must start with exactly these characters; the rest of the second line is
  // checked only for " atan ".
  EXPECT_EQ(text.rfind("out a 1 b 2 c 1 r 4 cos_2t 0 sin_2t 1\nerrors  l 3 m -1 r 4 cos_t ", 0), 0u)
      << text;
  EXPECT_NE(text.find(" atan "), std::string::npos);
}

TEST(MaskResponse, ClearsWhereFirstIsNotPositiveOrSecondIsSmall) {
  ImageContent first(1, 4), second(1, 4);
  const float f[] = {1, 0, 1, -1}, s[] = {200, 200, 100, 300};
  for (int c = 0; c < 4; c++) first.fel[0][c] = f[c], second.fel[0][c] = s[c];
  // Column 0 (first positive, 200) is kept. Column 1 is cleared because first is 0. Column 2's 100
  // is cleared as small even though first is positive. Column 3 is cleared by first = -1 despite
  // its 300.
  maskResponse(&first, &second);
  EXPECT_EQ(second.fel[0][0], 200.0f);
  EXPECT_EQ(second.fel[0][1], 0.0f);
  EXPECT_EQ(second.fel[0][2], 0.0f);
  EXPECT_EQ(second.fel[0][3], 0.0f);
}

TEST(LoopChoice, DetectorAndDescriptorDecide) {
  // Each case pairs a detector and descriptor code with the affine argument and is named by the
  // command line it stands for. With affine 16, the Harris and Hessian detectors describe on
  // patches while the edge detectors with -sift do not; without it the descriptor decides, as
  // -harlap -sift against -harlap -sc shows.
  struct Case {
    const char *name;
    int detector, descriptor, affine;
    bool patches;
  } cases[] = {
      {"-haraff -sift", kHarrisDetector, 10, 16, true},
      {"-harlap -sift", kHarrisDetector, 10, 0, false},
      {"-harlap -sc", kHarrisDetector, 3, 0, true},
      {"-heslap -sc", kHessianDetector, 3, 0, false},
      {"-hesaff -sc", kHessianDetector, 3, 16, true},
      {"-harhes -stf", kHarrisHessianDetector, 2, 0, true},
      {"-harhes -gloh", kHarrisHessianDetector, 1, 0, false},
      {"-edgelap -cf", kEdgeDetector, 5, 0, true},
      {"-edgelap -sift", kEdgeDetector, 10, 0, false},
      {"-hesaff -edgelap -sift", kEdgeDetector, 10, 16, false},
      {"-hesaff -sedgelap -sift", kSparseEdgeDetector, 10, 16, false},
      {"-sedgelap -spin", kSparseEdgeDetector, 8, 0, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(describesOnPatches(c.detector, c.descriptor, c.affine), c.patches) << c.name;
}
