// Removal of near-duplicate regions after affine adaptation.
#include "matching/similarRegions.h"

#include <cmath>
#include <iostream>

#include "matrix/matrix.h"

namespace {

const float kDistanceFactor = 0.6f;  // centres closer than 0.6 x reference scale
const float kScaleTolerance = 0.3f;
const float kOrientationTolerance = 0.2f;  // radians
const float kRatioTolerance = 0.2f;

// The singular value decomposition of a record's shape, A = U D V^T with
// D non-increasing. Singular vectors are defined up to a common sign of
// u_i and v_i; the sign is fixed here so that each column of V has a positive
// second element (or a zero second and a positive first element).
// The first right singular vector is then (cos t, sin t) with t in [0, pi):
// its orientation is acos(V(1,1)) whatever the decomposition chose.
struct ShapeFactors {
  Matrix A{2, 2, 0.0}, U, D, V;
  bool ok = false;  // shape finite and not singular

  void decompose(const CornerDescriptor *r) {
    ok = std::isfinite(r->mi11) && std::isfinite(r->mi12) && std::isfinite(r->mi21) &&
         std::isfinite(r->mi22);
    if (!ok) return;
    A(1, 1) = r->mi11;
    A(1, 2) = r->mi12;
    A(2, 1) = r->mi21;
    A(2, 2) = r->mi22;
    A.svd(U, D, V);
    for (int i = 1; i <= 2; i++)
      if (V(2, i) < 0 || (V(2, i) == 0 && V(1, i) < 0))
        for (int j = 1; j <= 2; j++) {
          V(j, i) = -V(j, i);
          U(j, i) = -U(j, i);
        }
    ok = D(2, 2) > 0 && std::isfinite(D(1, 1));
  }
  static double angleOf(double c) { return std::acos(std::fmax(-1.0, std::fmin(1.0, c))); }
  float ratio() const { return ok ? (float)(D(1, 1) / D(2, 2)) : NAN; }
  float orientation() const { return ok ? (float)angleOf(V(1, 1)) : NAN; }
  float leftOrientation() const { return ok ? (float)angleOf(U(1, 1)) : NAN; }
};

// Magnitudes |cos t| on the diagonal and |sin t| off it, with the signs of
// the corresponding elements of F (+ where F > 0, - otherwise).
void setRotationMagnitudes(Matrix &F, float t) {
  const double c = std::fabs(std::cos(t)), s = std::fabs(std::sin(t));
  for (int i = 1; i <= 2; i++)
    for (int j = 1; j <= 2; j++) F(i, j) = (F(i, j) > 0 ? 1 : -1) * (i == j ? c : s);
}

bool usableRecord(const CornerDescriptor *r) {
  return std::isfinite(r->x) && std::isfinite(r->y) && std::isfinite(r->cornerScale);
}

}  // namespace

float square(float a) { return a * a; }

void getMeanAffine(FeatureList &group) {
  if (group.empty()) return;
  ShapeFactors f, last;
  double ratio = 0, scale = 0, thetaV = 0, thetaU = 0, x = 0, y = 0;
  int n = 0;
  // Members whose region is not finite or whose shape is singular carry no
  // usable mean and are left out.
  for (const CornerDescriptor *r : group) {
    f.decompose(r);
    if (!f.ok || !usableRecord(r)) continue;
    ratio += f.ratio();
    scale += r->cornerScale;
    thetaV += f.orientation();
    thetaU += f.leftOrientation();
    x += r->x;
    y += r->y;
    n++;
    last.decompose(r);
  }
  if (n == 0) return;
  ratio /= n;
  scale /= n;
  thetaV /= n;
  thetaU /= n;
  x /= n;
  y /= n;

  Matrix &D = last.D;
  D(1, 1) = std::sqrt(ratio);
  D(2, 2) = 1 / D(1, 1);
  setRotationMagnitudes(last.V, (float)thetaV);
  setRotationMagnitudes(last.U, (float)thetaU);
  const Matrix M = last.U * D * last.V.transpose();

  CornerDescriptor *first = group.front();
  first->cornerScale = (float)scale;
  first->x = (float)x;
  first->y = (float)y;
  first->mi11 = (float)M(1, 1);
  first->mi12 = (float)M(1, 2);
  first->mi21 = (float)M(2, 1);
  first->mi22 = (float)M(2, 2);
}

void removeSimilarPoints(FeatureList &list) {
  const size_t before = list.size();
  FeatureList work;
  work.swap(list);  // list collects the kept records
  size_t front = 0;  // records before this index of work have been taken
  FeatureList group, merged;
  ShapeFactors ref, cand;
  while (front < work.size()) {
    std::cout << "\rRemoving similar points " << work.size() - front << "   " << std::flush;
    CornerDescriptor *R = work[front++];
    group.assign(1, R);
    ref.decompose(R);
    const float thetaR = ref.orientation(), ratioR = ref.ratio();
    // Candidates that do not join are compacted towards the front.
    size_t keep = front;
    for (size_t j = front; j < work.size(); j++) {
      CornerDescriptor *C = work[j];
      cand.decompose(C);
      const float d = std::sqrt(square(C->x - R->x) + square(C->y - R->y));
      const float ds = std::fabs(1 - R->cornerScale / C->cornerScale);
      const bool joins = d < kDistanceFactor * R->cornerScale && ds < kScaleTolerance &&
                         std::fabs(cand.orientation() - thetaR) < kOrientationTolerance &&
                         std::fabs(1 - ratioR / cand.ratio()) < kRatioTolerance;
      if (joins) group.push_back(C);
      else work[keep++] = C;
    }
    work.resize(keep);
    if (group.size() > 1) {
      getMeanAffine(group);
      merged.assign(group.begin() + 1, group.end());
      deleteCorners(merged);
    }
    list.push_back(R);
  }
  std::cout << std::endl << "size bef: " << before << " aft: " << list.size() << std::endl;
}
