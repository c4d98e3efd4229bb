// Region projection through the local affine approximation of a homography
// and the overlap error of two elliptical regions.
#include "matching/overlap.h"

#include <cmath>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "matching/geometry.h"
#include "matrix/matrix.h"

namespace {

const double kPi = 3.141592653589793;
const float kRadius = 80;          // region 2 becomes a circle of this radius
const float kNeighbourDistance = 4;  // list form: neighbours of the best pair
const float kNeighbourScale = 0.3f;

bool finiteRegion(const CornerDescriptor *r) {
  return r && std::isfinite(r->x) && std::isfinite(r->y) && std::isfinite(r->cornerScale) &&
         std::isfinite(r->mi11) && std::isfinite(r->mi12) && std::isfinite(r->mi21) &&
         std::isfinite(r->mi22);
}

// A shape whose determinant vanishes against its size cannot be inverted or
// normalised.
bool singular2x2(const Matrix &M) {
  const double size = std::fabs(M(1, 1)) + std::fabs(M(1, 2)) + std::fabs(M(2, 1)) +
                      std::fabs(M(2, 2));
  const double det = M(1, 1) * M(2, 2) - M(1, 2) * M(2, 1);
  return !(std::fabs(det) > 1e-12 * size * size);
}

// U diag(d) V^T for 2x2 factors.
Matrix compose(const Matrix &U, double d1, double d2, const Matrix &V) {
  Matrix D(2, 2, 0.0);
  D(1, 1) = d1;
  D(2, 2) = d2;
  return U * D * V.transpose();
}

// Second-moment form U (s D)^2 V^T of a region's shape, carried by the left
// 2x2 block L of A: L Sigma L^T.
Matrix carriedMoments(const CornerDescriptor *r, const Matrix &A) {
  Matrix U, D, V;
  shapeMatrix(r).svd(U, D, V);
  const double s = r->cornerScale;
  const Matrix sigma = compose(U, (s * D(1, 1)) * (s * D(1, 1)), (s * D(2, 2)) * (s * D(2, 2)), V);
  Matrix L(2, 2);
  for (int i = 1; i <= 2; i++)
    for (int j = 1; j <= 2; j++) L(i, j) = A(i, j);
  return L * sigma * L.transpose();
}

// Sample positions -h, -h + h/5, ... while <= h, accumulated in single
// precision; only the centre when h is zero, negative or not finite.
std::vector<float> gridSteps(float h) {
  std::vector<float> steps;
  if (!(h > 0) || !std::isfinite(h)) return {0.0f};
  const float step = h / 5;
  for (float t = -h; t <= h; t += step) steps.push_back(t);
  return steps;
}

void setClipped(ImageContent *image, int col, int row, float value) {
  if (row > 0 && row < (int)image->y() && col > 0 && col < (int)image->x())
    image->fel[row][col] = value;
}

// The same at a point offset by a real vector, rounded; offsets too large
// for any image are not converted.
void setOffset(ImageContent *image, int x, int y, double dc, double dr, float value) {
  if (!(std::fabs(dc) < 1e7) || !(std::fabs(dr) < 1e7)) return;
  setClipped(image, x + (int)std::rint(dc), y + (int)std::rint(dr), value);
}

void drawCross(ImageContent *image, int cx, int cy, int half, float value) {
  for (int k = -half; k <= half; k++) {
    setClipped(image, cx + k, cy, value);
    setClipped(image, cx, cy + k, value);
  }
}

}  // namespace

bool getAffMat(const CornerDescriptor *region, const Matrix &H, Matrix &A) {
  if (!finiteRegion(region)) {
    reportOut() << "getAffMat: region not finite" << std::endl;
    return false;
  }
  Matrix U, D, V;
  shapeMatrix(region).svd(U, D, V);
  const float a = (float)(3 * region->cornerScale * D(1, 1));
  const float b = (float)(3 * region->cornerScale * D(2, 2));
  const std::vector<float> us = gridSteps(a), vs = gridSteps(b);
  FeatureList points, images;
  for (float v : vs)
    for (float u : us) {
      const float px = (float)(region->x + u * V(1, 1) + v * V(1, 2));
      const float py = (float)(region->y + u * V(2, 1) + v * V(2, 2));
      float qx, qy;
      getHPoint(px, py, H, qx, qy);
      points.push_back(new CornerDescriptor(px, py));
      images.push_back(new CornerDescriptor(qx, qy));
    }
  const bool fitted = computeAffine(points, images, A);
  deleteCorners(points);
  deleteCorners(images);
  return fitted;
}

float ellipsArea(const Matrix &E, const Matrix &C, int &xi, int &yi) {
  const double a = E(1, 1), b = E(2, 2), r = C(1, 1);
  xi = yi = 0;
  // Equal semi-axes are two concentric circles: no crossing point.
  if (a != b) {
    const double w = (a * a) / (b * b);
    const double y2 = (r * r - a * a) / (1 - w);
    const double x2 = (a * a - r * r * w) / (1 - w);
    // A crossing lies on the circle, so both coordinates stay within r.
    if (y2 > 0 && y2 <= r * r) yi = (int)std::rint(std::sqrt(y2));
    if (x2 > 0 && x2 <= r * r && yi > 0) xi = (int)std::rint(std::sqrt(x2));
    else xi = yi = 0;
  }
  const double J = kPi * r * r, P = kPi * a * b;
  double error;
  if (xi == 0 && yi == 0) {
    const double diff = std::fabs(P - J);
    reportOut() << "CA " << J << " EA " << P << "diff " << diff << std::endl;
    error = J > P ? 100 * diff / J : 100 * diff / P;
  } else {
    // The rounded crossing point can leave the ellipse or the circle: the arc
    // sines are clamped to their domain.
    const double t1 = std::asin(std::fmin(1.0, (double)xi / a));
    const double t2 = std::asin(std::fmin(1.0, (double)xi / r));
    const double E1 = 0.5 * a * b * (t1 + 0.5 * std::sin(2 * t1));
    const double C2 = 0.5 * r * r * (t2 + 0.5 * std::sin(2 * t2));
    const double K = 4 * (C2 - E1);
    error = 100 * (P - J + 2 * K) / (P + K);
  }
  return std::isfinite(error) ? (float)error : 100.0f;
}

float matchAffinePoints(const CornerDescriptor *r1, const CornerDescriptor *r2, const Matrix &A) {
  // Guards against what the matrix library would end the process on (the
  // inverse of a singular matrix, a decomposition of non-numbers).
  if (!finiteRegion(r1) || !finiteRegion(r2) || !(r1->cornerScale != 0) ||
      !(r2->cornerScale != 0))
    return 100;
  for (int i = 1; i <= 2; i++)
    for (int j = 1; j <= 2; j++)
      if (!std::isfinite(A(i, j))) return 100;
  const Matrix M1 = shapeMatrix(r1), M2 = shapeMatrix(r2);
  if (singular2x2(M1) || singular2x2(M2)) return 100;

  Matrix Us, Ds, Vs;
  const Matrix S = carriedMoments(r1, A);
  if (!allFinite(S)) return 100;
  S.svd(Us, Ds, Vs);
  const Matrix rootS = compose(Us, std::sqrt(Ds(1, 1)), std::sqrt(Ds(2, 2)), Vs);

  Matrix U2, D2, V2;
  M2.svd(U2, D2, V2);
  const double s2 = r2->cornerScale;
  const Matrix M2s = compose(U2, s2 * D2(1, 1), s2 * D2(2, 2), V2);
  const Matrix N = M2s.inverse() * rootS;
  if (!allFinite(N)) return 100;
  Matrix Un, Dn, Vn;
  N.svd(Un, Dn, Vn);
  Matrix circle(2, 2, 0.0);
  circle(1, 1) = circle(2, 2) = kRadius;
  int xi, yi;
  const float e = ellipsArea(Dn * kRadius, circle, xi, yi);
  return e < 1000 ? e : 100;
}

void matchAffinePoints(FeatureList &list1, FeatureList &list2, FeatureList &out1,
                       FeatureList &out2, const Matrix &H, float maxError) {
  if (list1.size() != list2.size()) {
    reportOut() << " different list size " << std::endl;
    return;
  }
  while (!list1.empty()) {
    reportOut() << "\r" << " of " << list1.size() << std::flush;
    // A refused fit leaves A non-finite, which scores every pair 100.
    Matrix A(2, 3, NAN);
    getAffMat(list1[0], H, A);
    CornerDescriptor *best1 = list1[0], *best2 = list2[0];
    const float e0 = matchAffinePoints(best1, best2, A);
    float bestError = e0;
    list1.erase(list1.begin());
    list2.erase(list2.begin());
    if (!(e0 < maxError)) continue;
    for (size_t j = 0; j < list1.size();) {
      const float dx = list1[j]->x - best1->x, dy = list1[j]->y - best1->y;
      const bool neighbour =
          std::sqrt(dx * dx + dy * dy) < kNeighbourDistance &&
          std::fabs(list1[j]->cornerScale - best1->cornerScale) / best1->cornerScale <
              kNeighbourScale;
      if (!neighbour) {
        j++;
        continue;
      }
      const float ej = matchAffinePoints(list1[j], list2[j], A);
      if (bestError > ej) {
        bestError = ej;
        best1 = list1[j];
        best2 = list2[j];
      }
      list1.erase(list1.begin() + j);
      list2.erase(list2.begin() + j);
    }
    out1.push_back(best1);
    out2.push_back(best2);
  }
}

void projectAffineCorners(const FeatureList &list, FeatureList &out, const Matrix &H) {
  for (size_t i = 0; i < list.size(); i++) {
    const CornerDescriptor *R = list[i];
    Matrix A(2, 3, 0.0);
    float u, v;
    if (!getAffMat(R, H, A)) {
      reportOut() << "projectAffineCorners: region " << i << " not projected" << std::endl;
      continue;
    }
    getHPoint(R->x, R->y, H, u, v);
    const Matrix S = carriedMoments(R, A);
    double scale = 0;
    Matrix Us, Ds, Vs;
    if (allFinite(S)) {
      S.svd(Us, Ds, Vs);
      scale = std::sqrt(std::sqrt(Ds(1, 1)) * std::sqrt(Ds(2, 2)));
    }
    if (!std::isfinite(u) || !std::isfinite(v) || !(scale > 0) || !std::isfinite(scale)) {
      reportOut() << "projectAffineCorners: region " << i << " not projected" << std::endl;
      continue;
    }
    const Matrix M = compose(Us, std::sqrt(Ds(1, 1)) / scale, std::sqrt(Ds(2, 2)) / scale, Vs);
    CornerDescriptor *projected = new CornerDescriptor(u, v);
    projected->initd();
    projected->mi11 = (float)M(1, 1);
    projected->mi12 = (float)M(1, 2);
    projected->mi21 = (float)M(2, 1);
    projected->mi22 = (float)M(2, 2);
    projected->cornerScale = (float)scale;
    out.push_back(projected);
  }
}

void displayEllipse(ImageContent *image, const Matrix &M, int x, int y, int a, int b, float value) {
  drawCross(image, x, y, 2, value);
  drawCross(image, x - a, y - b, 4, value);
  drawCross(image, x + a, y - b, 4, value);
  drawCross(image, x - a, y + b, 4, value);
  drawCross(image, x + a, y + b, 4, value);
  if (!allFinite(M)) return;
  Matrix U, D, V;
  M.svd(U, D, V);
  const double e = std::sqrt(D(1, 1) * D(2, 2));
  // A singular shape has no unit-determinant form; a radius beyond any image
  // would only spend time on clipped pixels.
  if (!(e > 0) || !(e < 1e5)) return;
  const Matrix T = compose(U, D(1, 1) / e, D(2, 2) / e, V);
  const int R = (int)std::rint(e);
  for (int j = -R; j <= R; j++) {
    const double s = std::sqrt((double)(R * R - j * j));
    const double points[2][2] = {{(double)j, s}, {s, (double)j}};
    for (const auto &p : points) {
      const double c = T(1, 1) * p[0] + T(1, 2) * p[1];
      const double r = T(2, 1) * p[0] + T(2, 2) * p[1];
      setOffset(image, x, y, c, r, value);
      setOffset(image, x, y, -c, -r, value);
    }
    setOffset(image, x, y, V(1, 1) * j, V(2, 1) * j, value);
  }
}
