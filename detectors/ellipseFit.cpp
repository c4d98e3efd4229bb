/*
 * Grows circular or affine regions around interest points until they touch an edge whose direction
 * matches the region's boundary. hitEdge scans rings of growing radius around each input record.
 * At an edge pixel it compares the edge orientation, traced by getXY and checkTangent through a
 * 5x5 window, with the circle's tangent. In mode 0 it also asks findAffineTangent for an ellipse
 * through that edge point, built by getEllipseABC and accepted by evaluateEllipse.
 * checkTangentEllipse and checkAngle test edge pixels along a given ellipse, and drawLine and
 * drawPatch render a diagnostic view. Matrices are indexed from 1.
 */
#include "detectors/ellipseFit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "detectors/drawing.h"

namespace {

const double kFullTurn = 6.2831853072;
const float kPi = (float)M_PI;

// False as soon as one value is infinite or NaN, which catches divisions by zero and square roots
// of negatives.
bool allFinite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

// Takes the first non-zero neighbour of (x, y) in kOrder's fixed order, returns its offset and
// clears it, so repeated calls return distinct neighbours and a trace cannot step back. Values are
// truncated to int, so a cell below 1 counts as empty. With no neighbour the offset is 0 and (x,
// y) itself is cleared.
void getXY(float **window, int x, int y, int &dx, int &dy) {
  static const int kOrder[8][2] = {{1, -1}, {1, 0},   {1, 1},   {0, 1},
                                   {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}};
  for (const auto &o : kOrder) {
    const int cx = x + o[0], cy = y + o[1];
    if (cx < 0 || cx > 4 || cy < 0 || cy > 4) continue;  // outside the 5x5 window
    if ((int)window[cy][cx] != 0) {
      dx = o[0];
      dy = o[1];
      window[cy][cx] = 0;
      return;
    }
  }
  dx = 0;
  dy = 0;
  window[y][x] = 0;
}

float checkTangent(ImageContent *edges, int, int, int x2, int y2, float angle) {
  // Pixels within 4 of the border score 100000, which fails the tolerances the callers use. The
  // two unnamed parameters are not read.
  if (x2 - 4 < 0 || x2 + 4 > (int)edges->x() || y2 - 4 < 0 || y2 + 4 > (int)edges->y())
    return 100000.0f;
  float cells[5][5];
  float *window[5];
  for (int r = 0; r < 5; r++) {
    window[r] = cells[r];
    for (int c = 0; c < 5; c++) cells[r][c] = edges->fel[y2 - 2 + r][x2 - 2 + c];
  }
  // The centre is cleared first so the steps from its neighbours cannot lead back through it.
  cells[2][2] = 0;
  int d1x, d1y, d2x, d2y, e1x, e1y, e2x, e2y;
  // The first two calls take the pixel's first two edge neighbours, and the next two continue one
  // step from each; a branch without a neighbour contributes a zero offset.
  getXY(window, 2, 2, d1x, d1y);
  getXY(window, 2, 2, d2x, d2y);
  getXY(window, 2 + d1x, 2 + d1y, e1x, e1y);
  getXY(window, 2 + d2x, 2 + d2y, e2x, e2y);
  // Two steps along the edge on either side of the pixel.
  const int p1x = d1x + e1x, p1y = d1y + e1y, p2x = d2x + e2x, p2y = d2y + e2y;
  const float a = std::atan2((float)(p2y - p1y), (float)(p2x - p1x));
  // The difference is folded so direction is ignored: angle 0 against a chord at pi gives d = pi,
  // then pi - pi = 0. For inputs in [-pi, pi] the result lies in [0, pi/2].
  float d = std::fabs(angle - a);
  if (d > M_PI) d = d - kPi;
  if (d > M_PI / 2) d = kPi - d;
  return d;
}

void drawLine(ImageContent *image, int x1, int y1, int x2, int y2, float value) {
  // Steps one column at a time from x1 towards x2, excluding x2, with the row interpolated and
  // truncated. A vertical line draws nothing and steep lines leave gaps: (0, 0) to (4, 8) sets
  // rows 0, 2, 4, 6 in columns 0 to 3.
  const int n = x2 - x1;
  if (n == 0 || !ImageContent::isGreyFloat(image)) return;
  const int step = n > 0 ? 1 : -1;
  for (int i = 0; i != n; i += step) {
    const int col = x1 + i;
    const int row = (int)(y1 + (float)i * (float)(y2 - y1) / (float)n);
    if (col >= 0 && col < (int)image->x() && row >= 0 && row < (int)image->y())
      image->fel[row][col] = value;
  }
}

bool checkAngle(int x1, int y1, int x2, int y2, float angle, float tol) {
  // True when the direction from the first point to the second differs from angle by more than
  // tol, the difference wrapped into [0, pi] for inputs in [-pi, pi].
  const float b = std::atan2((float)(y2 - y1), (float)(x2 - x1));
  float d = std::fabs(angle - b);
  if (d > M_PI) d = (float)(kFullTurn - d);
  return d > tol;
}

float checkTangentEllipse(ImageContent *edges, Matrix S, int x, int y, float angle, float tol,
                          float &outX, float &outY) {
  float best = 1000.0f;
  if (!ImageContent::isGreyFloat(edges) || !S.isSize(2, 2)) return best;
  Matrix U, D, V;
  S.svd(U, D, V);
  // The semi-axes a and b come from the two singular values of S. Points sampled along the axes
  // are rotated into the image through V's columns.
  const float a = (float)(1 / std::sqrt(D(1, 1))), b = (float)(1 / std::sqrt(D(2, 2)));
  if (!allFinite({a, b})) return best;
  const int rows = (int)edges->y(), cols = (int)edges->x();
  // Points farther than the image's extent from the centre are all outside.
  const float reach = (float)(rows + cols + 2);

  // Maps the ellipse point (u, w) through V to an offset from (x, y). It scores only an edge pixel
  // inside the image whose direction from the centre passes checkAngle. The score compares the
  // edge orientation with the tangent of x'Sx = 1 there, whose slope is -(S11 ox + S12 oy) / (S12
  // ox + S22 oy), S(1,2) serving both off-diagonal entries and 1000000 standing for vertical.
  auto examine = [&](float u, float w) {
    const int ox = (int)std::rint(V(1, 1) * u + V(1, 2) * w);
    const int oy = (int)std::rint(V(2, 1) * u + V(2, 2) * w);
    const int px = x + ox, py = y + oy;
    if (px < 0 || px >= cols || py < 0 || py >= rows) return;
    if (!checkAngle(x, y, px, py, angle, tol) || !(edges->fel[py][px] > 0)) return;
    const float q = (float)(ox * S(1, 2) + oy * S(2, 2));
    const float m = q == 0 ? 1000000.0f : (float)(-(ox * S(1, 1) + oy * S(1, 2)) / q);
    const float t = std::atan(m);
    const float r = checkTangent(edges, x, y, px, py, t);
    // The lowest score sets outX and outY; with nothing examined best stays 1000 and both are left
    // unchanged.
    if (r < best) {
      best = r;
      outX = (float)px;
      outY = (float)py;
    }
  };
  auto examineFour = [&](float u, float w) {
    examine(u, w);
    examine(u, -w);
    examine(-u, w);
    examine(-u, -w);
  };
  // The first sweep steps along the a axis with w on u²/a² + w²/b² = 1; the second steps along the
  // b axis from 1 with u rounded. Each point is mirrored into four quadrants, so points on an axis
  // are examined twice. reach bounds both sweeps for very long axes.
  for (float u = 0; u < a && u < reach; u++) examineFour(u, std::sqrt(b * b - (b * b / (a * a)) * u * u));
  for (float w = 1; w < b && w < reach; w++)
    examineFour((float)std::rint(std::sqrt(a * a - (a * a / (b * b)) * w * w)), w);
  return best;
}

// Fits a conic A x² + 2B xy + C y² = 1 centred at the origin, through (px, py), with tangent slope
// m there. On success out holds a shape of unit determinant, scale is the geometric mean of the
// semi-axes, and the result is 1; otherwise it is 0 and both are untouched.
int getEllipseABC(float px, float py, float m, float sigma, Matrix &out, float &scale) {
  const float K = 1 / (sigma * sigma);
  float A, B, C;
  bool single = true;  // one solution only: no second one to fall back on
  // On an axis, the point and slope give C (or A) and B, and (A - K)(C - K) = B², making K an
  // eigenvalue, gives the third. Example: py = 5, m = 0, sigma = 10 gives K = 0.01, C = 0.04, B =
  // 0, A = 0.0003 / 0.03 = 0.01, semi-axes 10 and 5. With sigma = 5, C equals K, A is 0/0 and the
  // fit is rejected.
  if (px == 0) {
    C = 1 / (py * py);
    B = -m * C;
    A = (B * B - K * K + K * C) / (C - K);
  } else if (py == 0) {
    A = 1 / (px * px);
    B = -A / m;
    C = (B * B - K * K + A * K) / (A - K);
  } else {
    // A is expressed through the point (A = w - B D - C E) and C through the slope (C = -G B - J),
    // leaving H B² + L B + N = 0 in B.
    const float w = 1 / (px * px), D = 2 * py / px, E = py * py / (px * px);
    const float F = m * py - E * px;
    const float G = (py + px * m - px * D) / F, J = px * w / F;
    const float H = D * G - E * G * G - 1;
    const float L = J * D - G * w + G * K - G * K * E + K * D - 2 * J * G * E;
    const float N = K * K - K * w - J * K * E + J * K - J * w - J * J * E;
    // A vanishing H leaves the linear equation. Otherwise the root whose A has magnitude below 1
    // is taken, else the second root, whose A is not checked.
    if (std::fabs(H) < 0.00001 && L != 0) {
      B = -N / L;
      C = -G * B - J;
      A = w - B * D - C * E;
    } else {
      single = false;
      const float L2 = L * L;
      const float root = std::sqrt(L2 - 4 * H * N);
      const float B1 = (root - L) / (2 * H), B2 = (-root - L) / (2 * H);
      const float C1 = -G * B1 - J, C2 = -G * B2 - J;
      const float A1 = w - B1 * D - C1 * E, A2 = w - B2 * D - C2 * E;
      const bool first = std::fabs(A1) < 1;
      A = first ? A1 : A2;
      B = first ? B1 : B2;
      C = first ? C1 : C2;
    }
  }
  if (single && !(std::fabs(A) < 1)) return 0;
  // Divisions by zero and negative discriminants leave no usable conic.
  if (!allFinite({A, B, C, K})) return 0;
  // With K an eigenvalue, |AC - B²| / K² is the other eigenvalue over K, so r is the ratio of the
  // semi-axes, folded to at most 1. The 0.3 floor rejects regions more than about 3.3 times longer
  // than wide; the example gives sqrt(0.0004 / 0.0001) = 2, folded to 0.5.
  float r = (float)std::sqrt(std::fabs(A * C - B * B) / K / K);
  if (r > 1) r = 1 / r;
  if (!(r >= 0.3)) return 0;
  Matrix conic(2, 2);
  conic(1, 1) = A;
  conic(1, 2) = B;
  conic(2, 1) = B;
  conic(2, 2) = C;
  Matrix U, D, V;
  conic.svd(U, D, V);
  // A zero smallest singular value is rejected. The rest become semi-axes and are divided by their
  // geometric mean: semi-axes 10 and 5 give s ≈ 7.07 and normalised axes of about 1.41 and 0.71.
  if (!(D(2, 2) > 0)) return 0;
  D(1, 1) = 1 / std::sqrt(D(1, 1));
  D(2, 2) = 1 / std::sqrt(D(2, 2));
  const float s = (float)std::sqrt(D(1, 1) * D(2, 2));
  if (!(s > 0) || !std::isfinite(s)) return 0;
  D(1, 1) /= s;
  D(2, 2) /= s;
  out = V * D * V.transpose();
  scale = s;
  return 1;
}

int evaluateEllipse(ImageContent *image, int x, int y, Matrix S, float s, Matrix &bestS,
                    float &bestScale, float &bestErr) {
  // The sampled patch is not scored yet; it is sampled only when its size is
  // sensible for the image.
  if (ImageContent::isGreyFloat(image) && S.isSize(2, 2) && s > 0 &&
      3 * s <= (float)(image->x() + image->y())) {
    // The patch is 2 rint(3 s) + 1 pixels wide: 13 for s = 2.
    const int width = 2 * (int)std::rint(3 * s) + 1;
    ImageContent patch(width, width);
    patch.interpolate(image, (float)x, (float)y, (float)S(1, 1), (float)S(1, 2), (float)S(2, 1),
                      (float)S(2, 2));
  }
  // Placeholder measure: only the diagonal is set, so the error is 0.
  Matrix T(2, 2, 0.0);
  T(1, 1) = 10;
  T(2, 2) = 10;
  const double tr = T(1, 1) + T(2, 2);
  const double root = std::sqrt(tr * tr - 4 * (T(1, 1) * T(2, 2) - T(1, 2) * T(1, 2)));
  const float l1 = (float)(0.5 * (tr + root)), l2 = (float)(0.5 * (tr - root));
  const float e = 1 - l2 / l1;
  if (e < bestErr) {
    bestErr = e;
    bestS = S;
    bestScale = s;
  }
  return 1;
}

int findAffineTangent(ImageContent *edges, ImageContent *image, int x, int y, int ex, int ey,
                      float &scale, std::vector<Segment *> segments, Matrix &shape) {
  // The first chain point equal to (ex, ey) is used; without one the result is 0, and shape and
  // scale keep their earlier values.
  Segment *chain = nullptr;
  int j = -1;
  for (Segment *segment : segments) {
    for (size_t i = 0; i < segment->points.size(); i++) {
      if (segment->points[i]->x == ex && segment->points[i]->y == ey) {
        chain = segment;
        j = (int)i;
        break;
      }
    }
    if (chain != nullptr) break;
  }
  (void)edges;
  if (chain == nullptr) return 0;
  const std::vector<ChainPoint *> &p = chain->points;
  const int n = (int)p.size();
  const float dist = std::sqrt((float)((x - ex) * (x - ex) + (y - ey) * (y - ey)));
  float best = 10;
  Matrix candidate(2, 2, 0.0);
  float candidateScale = 0;
  // k stays within [2, n-3] and within 10 of j, so the points two steps to either side exist;
  // their chord gives the edge slope m at P.
  for (int k = std::max(2, j - 10); k < std::min(j + 10, n - 2); k++) {
    const ChainPoint *P = p[k], *Q = p[k + 2], *R = p[k - 2];
    const float m = Q->x == R->x ? 1000000.0f : (float)(Q->y - R->y) / (float)(Q->x - R->x);
    const float alpha = std::atan2((float)(Q->y - R->y), (float)(Q->x - R->x));
    const float beta = std::atan2((float)(P->y - y), (float)(P->x - x));
    float delta = std::fabs(alpha - beta);
    // delta is folded into [0, pi], so the angle between chord and ray can be compared with a
    // right angle.
    if (delta > M_PI) delta = (float)std::fabs(kFullTurn - delta);
    // The ray from the point should meet the edge at a right angle.
    const float deviation = std::fabs(kPi / 2 - delta);
    // Only rays within pi/6 of perpendicular are tried. deviation is fixed inside the loop, so the
    // loop runs fully or not at all. sigma grows by 10 % from dist/3 to below 3 dist: 24 values
    // for dist = 10, and none for dist 0.
    for (float sigma = dist / 3; sigma < 3 * dist && deviation < 0.52359879f;
         sigma = (float)(1.1 * sigma)) {
      // The ellipse is centred on (x, y) and fitted through P's offset from it.
      if (getEllipseABC((float)(P->x - x), (float)(P->y - y), m, sigma, candidate,
                        candidateScale))
        evaluateEllipse(image, x, y, candidate, candidateScale, shape, scale, best);
    }
  }
  // best starts at 10, so the result is 1 as soon as evaluateEllipse accepted a candidate, which
  // also set shape and scale.
  return best < 1 ? 1 : 0;
}

void hitEdge(ImageContent *image, ImageContent *edges, FeatureList &input,
             std::vector<Segment *> segments, FeatureList &output, int mode) {
  if (!ImageContent::isGreyFloat(edges)) return;
  // One shape serves every record. It stays the identity outside mode 0; in mode 0 it has just
  // been set by a successful findAffineTangent.
  Matrix shape;
  shape.identity(2);
  // The copy of the edge image is the backdrop of the drawing written at the end.
  ImageContent edgeCopy(edges->y(), edges->x());
  edgeCopy.set(edges);
  const int rows = (int)edges->y(), cols = (int)edges->x();
  size_t i = 0;
  while (i < input.size()) {
    CornerDescriptor *record = input[i];
    bool found = false;
    // Only centres inside the image with a finite scale can touch an edge;
    // radii beyond the image's extent find nothing.
    if (record->x >= 0 && record->x < cols && record->y >= 0 && record->y < rows &&
        std::isfinite(record->cornerScale)) {
      const int px = (int)record->x, py = (int)record->y;
      reportOut() << "\r " << i << " of " << input.size() << "  " << px << "  " << py << "     "
                << std::flush;
      // Radii run from rint(cornerScale) to below rint(3 cornerScale), capped by the image's
      // extent. cornerScale 5 tries radii 5 to 14, each at 126 angles 0.05 apart.
      float r = (float)std::rint(record->cornerScale);
      const float rEnd = std::min((float)std::rint(3 * record->cornerScale), (float)(rows + cols));
      bool searching = true;
      while (r < rEnd) {
        for (float theta = 0; theta < kFullTurn && searching; theta = (float)(theta + 0.05)) {
          const int ox = (int)std::rint(r * std::cos(theta)), oy = (int)std::rint(r * std::sin(theta));
          // The slope of the circle's tangent at the offset, perpendicular to the ray; oy = 0
          // stands for vertical.
          const float slope = oy == 0 ? 10000000.0f : -(float)ox / (float)oy;
          const float t = std::atan(slope);
          const int cx = px + ox, cy = py + oy;
          if (!(cx > 2 && cx < cols - 2 && cy > 2 && cy < rows - 2)) continue;
          if ((int)edges->fel[cy][cx] == 0) continue;
          // Only edges oriented within 0.1 radians of the circle's tangent are taken;
          // checkTangent's 100000 near the border never passes.
          if (!(checkTangent(edges, px, py, cx, cy, t) < 0.1)) continue;
          // Outside mode 0 the region's scale is the ring radius. In mode 0 the affine fit
          // supplies scale and shape, and a failed fit moves on to the next angle.
          float s = r;
          if (mode == 0 && !findAffineTangent(edges, image, px, py, cx, cy, s, segments, shape))
            continue;
          CornerDescriptor *region = new CornerDescriptor((float)px, (float)py, 100.0f, s);
          region->initd();
          region->mi11 = (float)shape(1, 1);
          region->mi12 = (float)shape(1, 2);
          region->mi21 = (float)shape(2, 1);
          region->mi22 = (float)shape(2, 2);
          output.push_back(region);
          // Clearing searching ends the angle sweep; the outer loop then only counts r up to rEnd,
          // so each record gives at most one region.
          searching = false;
          found = true;
          r = 1.4f * r;
        }
        r = r + 1;
      }
    }
    // A record without a hit is deleted at once, and the next one slides into slot i.
    if (found) {
      i++;
    } else {
      delete record;
      input.erase(input.begin() + (long)i);
    }
  }
  // The input records are consumed.
  for (CornerDescriptor *record : input) delete record;
  input.clear();
  // After drawing, getchar blocks until input arrives on standard input.
  drawAffineCorners(&edgeCopy, output, "newedge.pgm", 150);
  reportOut() << "newedge wrote" << std::endl;
  std::getchar();
}

void drawPatch(Segment *first, Segment *second, Matrix S, int x, int y, float s, int ex, int ey) {
  const double dist = std::sqrt((double)(ex - x) * (ex - x) + (double)(ey - y) * (ey - y));
  if (!(dist < 10000) || !S.isSize(2, 2)) return;  // a view of sensible size only
  // The view is 10 dist + 1 pixels square with the centre at c, so dist = 5 gives 51 pixels and c
  // = 25. Offsets are drawn at one view pixel per image pixel.
  const int n = (int)(10 * (float)dist + 1), c = n / 2;
  ImageContent view((uint)n, (uint)n, "float", 0.0f);
  const int tx = ex - x + c, ty = ey - y + c;
  drawLine(&view, c, c, tx, ty, 100);
  reportOut() << " x0 " << tx << " y0 " << ty << std::endl;
  displayEllipse(&view, c, c, s, (float)S(1, 1), (float)S(1, 2), (float)S(2, 1), (float)S(2, 2),
                 100);
  // Chain points at 255 go over the line and ellipse (both 100). The centre at 180 and the edge
  // point at 150 are set last, so they stay visible.
  for (Segment *segment : {first, second}) {
    if (segment == nullptr) continue;
    for (ChainPoint *p : segment->points) {
      const int col = p->x - x + c, row = p->y - y + c;
      if (col >= 1 && col <= n - 1 && row >= 1 && row <= n - 1)
        view.fel[row][col] = 255;
    }
  }
  view.fel[c][c] = 180;
  if (tx >= 0 && tx < n && ty >= 0 && ty < n) view.fel[ty][tx] = 150;
  view.write("patch.pgm");
  reportOut() << "patch wrote" << std::endl;
  // Blocks until input arrives on standard input.
  std::getchar();
}
