// Homography, affine and epipolar fits on raw pixel coordinates.
#include "matching/geometry.h"

#include <cmath>

#include "ImageContent/report.h"
#include "matrix/matrix.h"

namespace {

// A null space of dimension one is what makes a homogeneous solution unique:
// the second smallest singular value must stand clearly above rounding noise
// relative to the largest one. Raw pixel coordinates spread the column scales
// over about six orders of magnitude, so genuine systems stay far above this.
const double kRankTolerance = 1e-11;

// Checks the pair lists shared by every fit; reports and returns false when
// the fit cannot run.
bool usablePairs(const char *fit, const FeatureList &list1, const FeatureList &list2,
                 size_t minimum) {
  // Short inputs are refused before any matrix is built. Extra entries at the end of list2 are
  // ignored, since only indices below list1.size() are read.
  if (list1.size() < minimum) {
    reportOut() << fit << ": " << list1.size() << " pairs, at least " << minimum
                << " needed" << std::endl;
    return false;
  }
  if (list2.size() < list1.size()) {
    reportOut() << fit << ": second list shorter than the first (" << list2.size() << " < "
                << list1.size() << ")" << std::endl;
    return false;
  }
  for (size_t i = 0; i < list1.size(); i++) {
    const CornerDescriptor *a = list1[i], *b = list2[i];
    if (!a || !b || !std::isfinite(a->x) || !std::isfinite(a->y) || !std::isfinite(b->x) ||
        !std::isfinite(b->y)) {
      reportOut() << fit << ": pair " << i << " has no finite coordinates" << std::endl;
      return false;
    }
  }
  return true;
}

bool distinctSolution(const char *fit, const Matrix &D, int secondSmallest, double tolerance) {
  const double largest = D(1, 1), next = D(secondSmallest, secondSmallest);
  // D(1,1) is read as the largest singular value and D(secondSmallest, secondSmallest) as the next
  // one down, so the values are taken in decreasing order. The negated comparisons also refuse
  // NaN, which fails every comparison.
  if (!(largest > 0) || !(next > tolerance * largest)) {
    reportOut() << fit << ": no unique solution (degenerate points)" << std::endl;
    return false;
  }
  return true;
}

bool finiteSolution(const char *fit, const Matrix &M) {
  if (!allFinite(M)) {
    reportOut() << fit << ": no finite solution" << std::endl;
    return false;
  }
  return true;
}

}  // namespace

void getHPoint(float x, float y, const Matrix &H, float &u, float &v) {
  const float w = (float)(H(3, 1) * x + H(3, 2) * y + H(3, 3));
  const float nu = (float)(H(1, 1) * x + H(1, 2) * y + H(1, 3));
  const float nv = (float)(H(2, 1) * x + H(2, 2) * y + H(2, 3));
  u = nu / w;
  v = nv / w;
}

bool computeHomography(const FeatureList &list1, const FeatureList &list2, Matrix &H) {
  const char *fit = "computeHomography";
  if (!usablePairs(fit, list1, list2, 5)) return false;
  const int n = (int)list1.size();
  Matrix A(2 * n, 9, 0.0), U, D, V;
  // Each pair gives two rows of the homogeneous system in h = (h11, h12, h13, h21, ..., h33). The
  // first row states h11 x1 + h12 y1 + h13 = x2 (h31 x1 + h32 y1 + h33), the second the same for
  // y2; five pairs make a 10 x 9 matrix.
  for (int i = 0; i < n; i++) {
    const double x1 = list1[i]->x, y1 = list1[i]->y, x2 = list2[i]->x, y2 = list2[i]->y;
    const double r1[9] = {x1, y1, 1, 0, 0, 0, -x1 * x2, -y1 * x2, -x2};
    const double r2[9] = {0, 0, 0, x1, y1, 1, -x1 * y2, -y1 * y2, -y2};
    for (int c = 0; c < 9; c++) {
      A(2 * i + 1, c + 1) = r1[c];
      A(2 * i + 2, c + 1) = r2[c];
    }
  }
  A.svd(U, D, V);
  // Index 8 is the second smallest of nine singular values. The fit is the last column of V;
  // dividing by its ninth entry scales H(3,3) to 1, and a zero there gives non-finite entries that
  // finiteSolution refuses.
  if (!distinctSolution(fit, D, 8, kRankTolerance)) return false;
  Matrix result(3, 3);
  for (int r = 1; r <= 3; r++)
    for (int c = 1; c <= 3; c++) result(r, c) = V(3 * (r - 1) + c, 9) / V(9, 9);
  if (!finiteSolution(fit, result)) return false;
  for (int r = 1; r <= 3; r++)
    for (int c = 1; c <= 3; c++) H(r, c) = result(r, c);
  return true;
}

bool computeHomography2(const FeatureList &list1, const FeatureList &list2, Matrix &H) {
  const char *fit = "computeHomography2";
  if (!usablePairs(fit, list1, list2, 4)) return false;
  const int n = (int)list1.size();
  // With h33 fixed to 1, its terms move to the right-hand side b, leaving eight unknowns; four
  // pairs make B square, 8 x 8.
  Matrix B(2 * n, 8, 0.0), b(2 * n, 1, 0.0), U, D, V;
  for (int i = 0; i < n; i++) {
    const double x1 = list1[i]->x, y1 = list1[i]->y, x2 = list2[i]->x, y2 = list2[i]->y;
    const double r1[8] = {x1, y1, 1, 0, 0, 0, -x1 * x2, -y1 * x2};
    const double r2[8] = {0, 0, 0, x1, y1, 1, -x1 * y2, -y1 * y2};
    for (int c = 0; c < 8; c++) {
      B(2 * i + 1, c + 1) = r1[c];
      B(2 * i + 2, c + 1) = r2[c];
    }
    b(2 * i + 1, 1) = x2;
    b(2 * i + 2, 1) = y2;
  }
  B.svd(U, D, V);
  // Here index 8 is the smallest of eight singular values, so the check also keeps the divisions
  // by D(k,k) below clear of zero relative to D(1,1).
  if (!distinctSolution(fit, D, 8, kRankTolerance)) return false;
  float t[9];
  // Solves by least squares in two steps: t = D^-1 U^T b, then h = V t. t is indexed 1..8, so t[0]
  // is never used.
  for (int k = 1; k <= 8; k++) {
    float sum = 0;
    for (int j = 1; j <= 2 * n; j++) sum += (float)(U(j, k) * b(j, 1));
    t[k] = (float)(sum / D(k, k));
  }
  Matrix result(3, 3);
  for (int k = 1; k <= 8; k++) {
    float sum = 0;
    for (int l = 1; l <= 8; l++) sum += (float)(V(k, l) * t[l]);
    // k = 7 and 8 land in (3, 1) and (3, 2); (3, 3) is set to 1 afterwards.
    result((k - 1) / 3 + 1, (k - 1) % 3 + 1) = sum;
  }
  result(3, 3) = 1;
  if (!finiteSolution(fit, result)) return false;
  for (int r = 1; r <= 3; r++)
    for (int c = 1; c <= 3; c++) H(r, c) = result(r, c);
  return true;
}

bool computeAffine(const FeatureList &list1, const FeatureList &list2, Matrix &A) {
  const char *fit = "computeAffine";
  if (!usablePairs(fit, list1, list2, 4)) return false;
  const int n = (int)list1.size();
  Matrix S(2 * n, 7, 0.0), U, D, V;
  for (int i = 0; i < n; i++) {
    const double x1 = list1[i]->x, y1 = list1[i]->y, x2 = list2[i]->x, y2 = list2[i]->y;
    // The unknowns are (a11, a12, tx, a21, a22, ty, s), with the last column multiplying s.
    // Dividing the null vector by its seventh entry sets s = 1, and index 6 is the second smallest
    // of seven singular values.
    const double r1[7] = {x1, y1, 1, 0, 0, 0, -x2};
    const double r2[7] = {0, 0, 0, x1, y1, 1, -y2};
    for (int c = 0; c < 7; c++) {
      S(2 * i + 1, c + 1) = r1[c];
      S(2 * i + 2, c + 1) = r2[c];
    }
  }
  S.svd(U, D, V);
  if (!distinctSolution(fit, D, 6, kRankTolerance)) return false;
  Matrix result(2, 3);
  for (int r = 1; r <= 2; r++)
    for (int c = 1; c <= 3; c++) result(r, c) = V(3 * (r - 1) + c, 7) / V(7, 7);
  if (!finiteSolution(fit, result)) return false;
  for (int r = 1; r <= 2; r++)
    for (int c = 1; c <= 3; c++) A(r, c) = result(r, c);
  return true;
}

bool computeEpipolarMatrix(const FeatureList &list1, const FeatureList &list2, Matrix &F) {
  const char *fit = "computeEpipolarMatrix";
  if (!usablePairs(fit, list1, list2, 8)) return false;
  const int n = (int)list1.size();
  Matrix P(n, 9, 0.0);
  for (int i = 0; i < n; i++) {
    const double x1 = list1[i]->x, y1 = list1[i]->y, x2 = list2[i]->x, y2 = list2[i]->y;
    // Row i is the outer product of (x1, y1, 1) with (x2, y2, 1), grouped by the first point's
    // component. Entry 3(c-1)+r therefore multiplies F(r, c) in (x2, y2, 1) F (x1, y1, 1)^T.
    const double row[9] = {x1 * x2, x1 * y2, x1, y1 * x2, y1 * y2, y1, x2, y2, 1};
    for (int c = 0; c < 9; c++) P(i + 1, c + 1) = row[c];
  }
  // Uniqueness is judged on P itself: forming P^T P squares its singular
  // values and would bury a genuine small one in rounding noise.
  {
    Matrix Up, Dp, Vp;
    P.svd(Up, Dp, Vp);
    if (!distinctSolution(fit, Dp, 8, kRankTolerance)) return false;
  }
  // M = P^T P has the same null space as P, so its singular vector of smallest value, the last
  // column of V, is the fit. Dividing it by its ninth entry gives F(3,3) = 1.
  Matrix M(9, 9, 0.0), U, D, V;
  for (int r = 1; r <= 9; r++)
    for (int c = 1; c <= 9; c++) {
      double sum = 0;
      for (int k = 1; k <= n; k++) sum += P(k, r) * P(k, c);
      M(r, c) = sum;
    }
  M.svd(U, D, V);
  Matrix result(3, 3);
  for (int r = 1; r <= 3; r++)
    for (int c = 1; c <= 3; c++) result(r, c) = V(3 * (c - 1) + r, 9) / V(9, 9);
  if (!finiteSolution(fit, result)) return false;
  for (int r = 1; r <= 3; r++)
    for (int c = 1; c <= 3; c++) F(r, c) = result(r, c);
  return true;
}
