// Removal of near-duplicate regions after affine adaptation.
#include "matching/similarRegions.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "ImageContent/report.h"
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
    A = shapeMatrix(r);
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

namespace {

// Shape measures of a record, computed once: a record's shape changes only
// after it has served as a reference, and then it has left the list.
struct ShapeMeasures {
  float orientation, ratio;
};

// The merge test of a candidate C against the reference R. Every test is
// strict and fails on NaN.
bool joinsReference(const CornerDescriptor *R, const ShapeMeasures &r, const CornerDescriptor *C,
                    const ShapeMeasures &c) {
  const float d = std::sqrt(square(C->x - R->x) + square(C->y - R->y));
  const float ds = std::fabs(1 - R->cornerScale / C->cornerScale);
  return d < kDistanceFactor * R->cornerScale && ds < kScaleTolerance &&
         std::fabs(c.orientation - r.orientation) < kOrientationTolerance &&
         std::fabs(1 - r.ratio / c.ratio) < kRatioTolerance;
}

ShapeMeasures measuresOf(const CornerDescriptor *r) {
  ShapeFactors f;
  f.decompose(r);
  return {f.orientation(), f.ratio()};
}

// The records still waiting, indexed by scale band and position so that a
// reference meets only candidates that can pass the distance and scale
// tests. Band e holds scales in [2^(e-1), 2^e) on a grid of square cells of
// side 2^e; a reference's distance limit (0.6 x its scale) and the scale
// test (a candidate's scale within about 0.7 to 1.3 times the reference's)
// make every query a few cells in two or three bands. Records that can join
// no group (position not finite, scale not positive and finite) are not
// indexed; those with very small scales or too far out for the grid are kept
// in one list that every query scans.
class RegionIndex {
public:
  explicit RegionIndex(const FeatureList &records) : waiting_(records.size(), 1) {
    for (size_t i = 0; i < records.size(); i++) {
      const CornerDescriptor *r = records[i];
      if (!std::isfinite(r->x) || !std::isfinite(r->y) || !std::isfinite(r->cornerScale) ||
          !(r->cornerScale > 0))
        continue;
      int band;
      std::frexp(r->cornerScale, &band);
      CellKey key{band, 0, 0};
      if (band >= kLowestBand && cellOf(r->x, band, key.x) && cellOf(r->y, band, key.y))
        cells_[key].push_back(i);
      else
        stray_.push_back(i);
    }
  }

  // The record leaves the index (taken as reference or merged).
  void remove(size_t i) { waiting_[i] = 0; }

  // Appends to out the indices of waiting records that may pass the distance
  // and scale tests against the reference R: a superset, in no order.
  void candidates(const CornerDescriptor *R, std::vector<size_t> &out) {
    collect(stray_, out);
    const float s = R->cornerScale;
    if (!std::isfinite(R->x) || !std::isfinite(R->y) || !std::isfinite(s) || !(s > 0)) return;
    // Margins of one per cent cover the rounding of the float tests.
    const double reach = kDistanceFactor * (double)s * 1.01;
    int lowBand, highBand;
    std::frexp((double)s / (1 + kScaleTolerance) / 1.01, &lowBand);
    std::frexp((double)s / (1 - kScaleTolerance) * 1.01, &highBand);
    for (int band = std::max(lowBand, kLowestBand); band <= highBand; band++) {
      long long x0, x1, y0, y1;
      cellRange(R->x - reach, R->x + reach, band, x0, x1);
      cellRange(R->y - reach, R->y + reach, band, y0, y1);
      for (long long cx = x0; cx <= x1; cx++)
        for (long long cy = y0; cy <= y1; cy++) {
          auto cell = cells_.find(CellKey{band, cx, cy});
          if (cell != cells_.end()) collect(cell->second, out);
        }
    }
  }

private:
  // Scales below 2^-21 are not indexed: at that size the float distance
  // test can no longer be bounded by the grid (squares underflow).
  static constexpr int kLowestBand = -20;
  static constexpr double kCellLimit = 1e12;  // cell coordinates kept in the grid

  struct CellKey {
    int band;
    long long x, y;
    bool operator==(const CellKey &o) const { return band == o.band && x == o.x && y == o.y; }
  };
  struct CellHash {
    size_t operator()(const CellKey &k) const {
      unsigned long long h = (unsigned long long)k.x * 0x9E3779B97F4A7C15ULL;
      h ^= (unsigned long long)k.y + 0x7F4A7C159E3779B9ULL + (h << 6) + (h >> 2);
      h ^= (unsigned long long)k.band * 0xC2B2AE3D27D4EB4FULL;
      return (size_t)(h ^ (h >> 29));
    }
  };

  static bool cellOf(double v, int band, long long &cell) {
    const double c = std::floor(std::ldexp(v, -band));
    if (!(std::fabs(c) <= kCellLimit)) return false;
    cell = (long long)c;
    return true;
  }
  // Grid cells overlapping [lo, hi] in a band, clipped to the grid.
  static void cellRange(double lo, double hi, int band, long long &first, long long &last) {
    auto clip = [](double c) { return (long long)std::fmax(-kCellLimit, std::fmin(kCellLimit, c)); };
    first = clip(std::floor(std::ldexp(lo, -band)));
    last = clip(std::floor(std::ldexp(hi, -band)));
  }
  // Appends the waiting entries of a cell and drops the others from it.
  void collect(std::vector<size_t> &cell, std::vector<size_t> &out) {
    size_t keep = 0;
    for (size_t i : cell)
      if (waiting_[i]) {
        out.push_back(i);
        cell[keep++] = i;
      }
    cell.resize(keep);
  }

  std::vector<unsigned char> waiting_;
  std::unordered_map<CellKey, std::vector<size_t>, CellHash> cells_;
  std::vector<size_t> stray_;
};

}  // namespace

bool joinsGroupOf(const CornerDescriptor &R, const CornerDescriptor &C) {
  return joinsReference(&R, measuresOf(&R), &C, measuresOf(&C));
}

void removeSimilarPoints(FeatureList &list) {
  const size_t before = list.size();
  FeatureList work;
  work.swap(list);  // list collects the kept records

  std::vector<ShapeMeasures> measures(work.size());
  for (size_t i = 0; i < work.size(); i++) measures[i] = measuresOf(work[i]);
  RegionIndex index(work);
  std::vector<unsigned char> merged(work.size(), 0);

  // The references are the records not yet merged, in list order; the
  // members of a group are the waiting records that pass the test against
  // the reference, in list order, as a scan of the whole remaining list
  // would find them.
  size_t waiting = work.size();
  FeatureList group, mergedAway;
  std::vector<size_t> candidates, joined;
  for (size_t front = 0; front < work.size(); front++) {
    if (merged[front]) continue;
    reportOut() << "\rRemoving similar points " << waiting << "   " << std::flush;
    CornerDescriptor *R = work[front];
    index.remove(front);
    waiting--;
    candidates.clear();
    index.candidates(R, candidates);
    joined.clear();
    for (size_t j : candidates)
      if (joinsReference(R, measures[front], work[j], measures[j])) joined.push_back(j);
    std::sort(joined.begin(), joined.end());
    group.assign(1, R);
    for (size_t j : joined) {
      group.push_back(work[j]);
      merged[j] = 1;
      index.remove(j);
    }
    waiting -= joined.size();
    if (group.size() > 1) {
      getMeanAffine(group);
      mergedAway.assign(group.begin() + 1, group.end());
      deleteCorners(mergedAway);
    }
    list.push_back(R);
  }
  reportOut() << std::endl << "size bef: " << before << " aft: " << list.size() << std::endl;
}
