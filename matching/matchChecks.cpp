// Pair tests and list filters of candidate matches under a homography or an
// epipolar geometry.
#include "matching/matchChecks.h"

#include <cmath>
#include <iostream>

#include "ImageContent/report.h"
#include "matching/geometry.h"
#include "matrix/matrix.h"

namespace {

const double kPi = 3.141592653589793;
const float kTwoPi = 6.2831853072f;

// Difference of two orientations wrapped into [-pi, pi], each correction kept
// in single precision.
float wrappedDifference(float a1, float a2) {
  // Only one shift of 2 pi is applied, so inputs already in [-pi, pi] always land in [-pi, pi];
  // for example a1 = 3, a2 = -3 gives d = -6, then -6 + 6.283 = 0.283.
  float d = a2 - a1;
  if (d < -kPi) d = d + kTwoPi;
  if (d > kPi) d = d - kTwoPi;
  return d;
}

// Callers return at once on false, so lists of different length are reported and left untouched.
bool sameSize(const FeatureList &list1, const FeatureList &list2) {
  if (list1.size() == list2.size()) return true;
  reportOut() << " different list size " << std::endl;
  return false;
}

// Erasing moves the later pairs down one place, so a caller that erases at i must test index i
// again instead of advancing.
void erasePair(FeatureList &list1, FeatureList &list2, size_t i) {
  list1.erase(list1.begin() + i);
  list2.erase(list2.begin() + i);
}

// Keeps the pairs for which keep(i) holds, in order.
template <class Keep>
void keepPairs(FeatureList &list1, FeatureList &list2, Keep keep) {
  // Compacts both lists in one pass: each kept pair is copied down to the next free slot, and the
  // predicate sees the pairs in list order. Dropped pointers are only overwritten. The caller must
  // make sure list2 is at least as long as list1.
  size_t kept = 0;
  for (size_t i = 0; i < list1.size(); i++)
    if (keep(list1[i], list2[i])) {
      list1[kept] = list1[i];
      list2[kept] = list2[i];
      kept++;
    }
  list1.resize(kept);
  list2.resize(kept);
}

}  // namespace

bool checkIfCorrect(float x, float y, float s, const CornerDescriptor *region, float maxd,
                    float e, float f) {
  // Example: the region at (13, 14) and (x, y) = (10, 10) gives d = 5; with s = 4, cornerScale 2
  // and e = 2 the relative deviation is |2 - 2| / 2 = 0.
  const float dx = region->x - x, dy = region->y - y;
  const float d = std::sqrt(dx * dx + dy * dy);
  return d < maxd && std::fabs(s / region->cornerScale - e) / e < f;
}

void getScaleAngle(float x, float y, const Matrix &H, float &scale, float &angle) {
  float u0, v0, u1, v1;
  // Example: a 90 degree rotation maps the step (10, 0) to (0, 10), giving length 10, scale 1 and
  // angle atan2(10, 0) = pi/2.
  getHPoint(x, y, H, u0, v0);
  getHPoint(x + 10, y, H, u1, v1);
  const float length = std::sqrt((u1 - u0) * (u1 - u0) + (v1 - v0) * (v1 - v0));
  scale = 10 / length;
  angle = std::atan2(v1 - v0, u1 - u0);
}

void getScaleAngle(const Matrix &H, float &scale, float &angle) {
  // The image of the origin is read straight from H's third column divided by H(3, 3), without
  // calling getHPoint.
  const float u0 = (float)(H(1, 3) / H(3, 3)), v0 = (float)(H(2, 3) / H(3, 3));
  float u1, v1;
  getHPoint(100, 0, H, u1, v1);
  const float length = std::sqrt((u1 - u0) * (u1 - u0) + (v1 - v0) * (v1 - v0));
  scale = std::fabs(100 / length);
  angle = std::atan2(v1 - v0, u1 - u0);
}

void getAngle(const CornerDescriptor *region, const Matrix &H, float &angle) {
  float u0, v0, u1, v1;
  getHPoint(region->x, region->y, H, u0, v0);
  getHPoint(region->x + 2 * region->cornerScale, region->y, H, u1, v1);
  angle = std::atan2(v1 - v0, u1 - u0);
}

bool checkAngle(const CornerDescriptor *region1, const CornerDescriptor *region2, float e,
                float tol) {
  // Example: angles 0.1 and 0.3 differ by 0.2; with e = 0.25 the error is 0.05, so the pair passes
  // for any tol above 0.05.
  return std::fabs(wrappedDifference(region1->angle, region2->angle) - e) < tol;
}

bool checkHomog(const CornerDescriptor *region1, const CornerDescriptor *region2, const Matrix &H,
                float maxd, float &dist) {
  float u, v;
  getHPoint(region1->x, region1->y, H, u, v);
  dist = std::sqrt((region2->x - u) * (region2->x - u) + (region2->y - v) * (region2->y - v));
  return dist < maxd;
}

bool checkEpip(const CornerDescriptor *region1, const CornerDescriptor *region2, const Matrix &F,
               float maxd, float &dist) {
  // l = F (x1, y1, 1)^T is the epipolar line of region1, and dist is |l · (x2, y2, 1)| divided by
  // the length of (l0, l1). For example l = (0, 1, -5) is the line y = 5, and a point at y = 8
  // lies 3 from it. If l0 = l1 = 0 the distance is infinite or NaN, and the strict test fails.
  float l[3];
  for (int r = 0; r < 3; r++) {
    float sum = 0;
    sum += (float)(F(r + 1, 1) * region1->x);
    sum += (float)(F(r + 1, 2) * region1->y);
    sum += (float)F(r + 1, 3);
    l[r] = sum;
  }
  dist = std::fabs(l[0] * region2->x + l[1] * region2->y + l[2]) /
         std::sqrt(l[0] * l[0] + l[1] * l[1]);
  return dist < maxd;
}

void removeFloatMatches(FeatureList &list1, FeatureList &list2) {
  if (!sameSize(list1, list2)) return;
  // j advances only when nothing was erased, because erasePair moves the next pair into slot j.
  // Duplicates of earlier pairs are gone before their index is reached.
  for (size_t i = 0; i < list1.size(); i++)
    for (size_t j = i + 1; j < list1.size();) {
      if (list1[j] == list1[i] || list2[j] == list2[i]) erasePair(list1, list2, j);
      else j++;
    }
}

void removeOutLiers(FeatureList &list, const Matrix &H, float width, float height, float margin) {
  // Compacts in place. Example: with width 640 and margin 10, u = 635 exceeds 630 and the region
  // is dropped.
  size_t kept = 0;
  for (size_t i = 0; i < list.size(); i++) {
    float u, v;
    getHPoint(list[i]->x, list[i]->y, H, u, v);
    const bool outside = u < margin || v < margin || u > width - margin || v > height - margin;
    if (!outside) list[kept++] = list[i];
  }
  list.resize(kept);
}

float checkAngleByHomography(FeatureList &list1, FeatureList &list2, const Matrix &H,
                             float maxErr) {
  if (!sameSize(list1, list2)) return 0;
  float sum = 0;
  // The expected rotation is taken from H at the list1 position of each pair. sum also takes in
  // the errors of dropped pairs. A NaN error keeps its pair and turns the mean into NaN.
  keepPairs(list1, list2, [&](const CornerDescriptor *a, const CornerDescriptor *b) {
    float scale, rotation;
    getScaleAngle(a->x, a->y, H, scale, rotation);
    const float err = std::fabs(wrappedDifference(a->angle, b->angle) - rotation);
    sum += err;
    return !(err > maxErr);
  });
  // No pair left: there is no mean error to give.
  return list1.empty() ? 0 : sum / list1.size();
}

void checkScaleByHomography(FeatureList &list1, FeatureList &list2, const Matrix &H,
                            float maxErr) {
  if (!sameSize(list1, list2)) return;
  for (size_t i = 0; i < list1.size();) {
    reportOut() << "\r  " << i << " of " << list1.size() << std::flush;
    float scale, rotation;
    getScaleAngle(list1[i]->x, list1[i]->y, H, scale, rotation);
    // Example: if H doubles lengths, scale = 0.5. With cornerScales 2 and 4, r = 0.5 / 0.5 = 1 and
    // the pair is kept. With cornerScales 2 and 2, r = 2, which folds to 0.5, and 1 - 0.5 = 0.5
    // drops the pair when maxErr is 0.3.
    float r = (list1[i]->cornerScale / list2[i]->cornerScale) / scale;
    if (!(r < 1)) r = 1 / r;
    if (1 - r > maxErr) erasePair(list1, list2, i);
    else i++;
  }
}

void checkPointsByEpipolar(FeatureList &list1, FeatureList &list2, const Matrix &F, float maxd) {
  if (!sameSize(list1, list2)) return;
  // dist only receives each pair's distance; the filter uses the boolean result alone.
  float dist;
  keepPairs(list1, list2, [&](const CornerDescriptor *a, const CornerDescriptor *b) {
    return checkEpip(a, b, F, maxd, dist);
  });
}

void checkPointsByHomography(FeatureList &list1, FeatureList &list2, const Matrix &H, float maxd) {
  if (!sameSize(list1, list2)) return;
  float dist;
  keepPairs(list1, list2, [&](const CornerDescriptor *a, const CornerDescriptor *b) {
    return checkHomog(a, b, H, maxd, dist);
  });
}

void matchPointsByHomography(const FeatureList &list1, const FeatureList &list2, FeatureList &out1,
                             FeatureList &out2, const Matrix &H, float maxd) {
  // Squared distances are compared, so no square root is taken; a negative maxd acts like its
  // magnitude (-3 gives 9).
  const float d2 = maxd * maxd;
  // The sizes at the start: out1 or out2 may be the same lists as the inputs.
  const size_t n1 = list1.size(), n2 = list2.size();
  for (size_t i = 0; i < n1; i++) {
    reportOut() << "\r  " << i << " of " << n1 << std::flush;
    CornerDescriptor *a = list1[i];
    float u, v;
    getHPoint(a->x, a->y, H, u, v);
    // Each list2 record within the radius is paired, so this takes n1 × n2 tests.
    for (size_t j = 0; j < n2; j++) {
      CornerDescriptor *b = list2[j];
      if ((b->x - u) * (b->x - u) + (b->y - v) * (b->y - v) < d2) {
        out1.push_back(a);
        out2.push_back(b);
      }
    }
  }
}

void checkMatches(FeatureList &list1, FeatureList &list2, const Matrix &M, float maxd,
                  int useHomography) {
  if (list1.size() != list2.size()) {
    reportOut() << "size not equal " << std::endl;
    return;
  }
  float dist;
  keepPairs(list1, list2, [&](const CornerDescriptor *a, const CornerDescriptor *b) {
    // useHomography is tested for every pair, and it decides whether M is read as H or as F.
    return useHomography ? checkHomog(a, b, M, maxd, dist) : checkEpip(a, b, M, maxd, dist);
  });
}

void computeHomographyPrec(const FeatureList &list1, const FeatureList &list2, Matrix &H,
                           float distance, std::istream &answers) {
  // Example: distance 5 with 8 matches widens d to 7, while 40 matches refit H and narrow d to 4.
  // From 1.5, d narrows to 0.5 and then stays there.
  float d = distance;
  FeatureList m1, m2;
  // m1 and m2 are cleared after each round because matchPointsByHomography appends to them.
  for (int round = 0; round < 15; round++) {
    matchPointsByHomography(list1, list2, m1, m2, H, d);
    reportOut() << "max dist :" << d << std::endl
                << "points1 :" << list1.size() << ",  matched point: " << m1.size() << std::endl
                << "points2 :" << list2.size() << ",  matched point: " << m2.size() << std::endl
                << std::endl;
    if (m1.size() <= 10) {
      d = d + 2;
    } else {
      computeHomography(m1, m2, H);  // a refused fit leaves H as it was
      if (d > 1) d = d - 1;
    }
    // Any character other than 'y' continues, a newline included. At end of input get returns EOF,
    // so all 15 rounds run.
    const int answer = answers.get();
    if (answer == 'y') break;
    m1.clear();
    m2.clear();
  }
}
