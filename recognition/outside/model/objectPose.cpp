#include "recognition/outside/model/objectPose.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include <emmintrin.h>

#include "ImageContent/parallelFor.h"

namespace {

const float kPi = 3.14159265f;
// The searched poses: in-plane rotations, scales around the hypothesis's,
// centre shifts as a share of the object's size at the hypothesis scale.
const float kMaxAngle = 30.0f, kAngleStep = 2.0f;
const float kMinScale = 0.8f, kMaxScale = 1.25f;
const int kScaleSteps = 9;
const float kMaxShift = 0.2f;
// A feature's own scale only roughly tells the object's: pairs whose scales
// disagree by more than this factor with the pose do not count.
const float kScaleTolerance = 1.5f;
// Too few agreeing pairs leave the hypothesis upright.
const int kMinAgreeing = 6;
// A fitted view of the object: axes no more unequal than a tilt of about
// 55 degrees gives, a scale within these factors of the hypothesis's, and a
// rotation within this angle.
const float kMinAxisRatio = 0.55f;
const float kMinFitScale = 0.7f, kMaxFitScale = 1.45f;
const float kMaxFitAngle = 35.0f;

// Weighted least squares of px - cx = tx + a * dx + b * dy over the pairs
// (and likewise in y); false when the pairs do not fix the map.
bool fitAffine(const std::vector<PoseCorrespondence> &pairs, float cx, float cy,
               ObjectPose &pose) {
  double m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, bx[3] = {0, 0, 0}, by[3] = {0, 0, 0};
  for (const PoseCorrespondence &pair : pairs) {
    const PoseCorrespondence *p = &pair;
    const double v[3] = {1.0, p->dx, p->dy}, w = p->weight;
    for (int r = 0; r < 3; r++) {
      for (int c = 0; c < 3; c++) m[r][c] += w * v[r] * v[c];
      bx[r] += w * v[r] * (p->px - cx);
      by[r] += w * v[r] * (p->py - cy);
    }
  }
  // Cramer's rule on the 3 x 3 normal equations.
  auto det3 = [](const double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const double d = det3(m);
  const double scaleOfM = m[1][1] * m[2][2] * m[0][0];
  if (!(std::fabs(d) > 1e-9 * std::max(scaleOfM, 1e-30))) return false;
  double sx[3], sy[3];
  for (int k = 0; k < 3; k++) {
    double ax[3][3], ay[3][3];
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) {
        ax[r][c] = c == k ? bx[r] : m[r][c];
        ay[r][c] = c == k ? by[r] : m[r][c];
      }
    sx[k] = det3(ax) / d;
    sy[k] = det3(ay) / d;
  }
  pose.shiftX = (float)sx[0];
  pose.a11 = (float)sx[1];
  pose.a12 = (float)sx[2];
  pose.shiftY = (float)sy[0];
  pose.a21 = (float)sy[1];
  pose.a22 = (float)sy[2];
  return std::isfinite(pose.shiftX) && std::isfinite(pose.shiftY) && std::isfinite(pose.a11) &&
         std::isfinite(pose.a12) && std::isfinite(pose.a21) && std::isfinite(pose.a22);
}

// Whether an affine pose is a view of the object a hypothesis of scale s0
// and size L can stand for (not mirrored, not too turned, squeezed or far).
bool plausible(ObjectPose &pose, float s0, float L) {
  const double a = pose.a11, b = pose.a12, c = pose.a21, d = pose.a22;
  const double det = a * d - b * c;
  if (!(det > 0)) return false;
  // Singular values of A.
  const double e = a * a + b * b + c * c + d * d;
  const double root = std::sqrt(std::max(e * e - 4 * det * det, 0.0));
  const double big = std::sqrt((e + root) / 2), small = std::sqrt(std::max((e - root) / 2, 0.0));
  if (!(small >= kMinAxisRatio * big)) return false;
  const double scale = std::sqrt(det);
  if (!(scale >= kMinFitScale * s0 && scale <= kMaxFitScale * s0)) return false;
  // The rotation of A's nearest similarity.
  const double angle = std::atan2(c - b, a + d) * 180.0 / kPi;
  if (!(std::fabs(angle) <= kMaxFitAngle)) return false;
  if (!(std::hypot(pose.shiftX, pose.shiftY) <= 1.5 * kMaxShift * L)) return false;
  pose.scale = (float)scale;
  return true;
}

// The pairs whose feature lies within tol of where the pose puts it, with a
// scale that agrees (copies, in the pairs' order: few agree).
std::vector<PoseCorrespondence> agreeing(PosePairSource &pairs, const ObjectPose &pose, float cx,
                                         float cy, float tol) {
  std::vector<PoseCorrespondence> out;
  pairs.rewind();
  // A run in blocks side by side, each block's agreeing pairs in order,
  // taken block after block.
  const size_t kBlock = 4096;
  std::vector<std::vector<PoseCorrespondence>> found;
  size_t count = 0;
  for (const PoseCorrespondence *run = pairs.next(count); count > 0; run = pairs.next(count)) {
    found.assign((count + kBlock - 1) / kBlock, {});
    parallelFor(found.size(), [&](size_t b) {
      for (size_t i = b * kBlock; i < std::min(count, (b + 1) * kBlock); i++) {
        const PoseCorrespondence &p = run[i];
        const float x = cx + pose.shiftX + pose.a11 * p.dx + pose.a12 * p.dy;
        const float y = cy + pose.shiftY + pose.a21 * p.dx + pose.a22 * p.dy;
        const float s = p.pscale / p.ratio;
        const float ex = p.px - x, ey = p.py - y;
        // The distance is at least either difference: a pair off by more
        // than tol in x or y is turned away before the square root.
        if (!(std::fabs(ex) <= tol && std::fabs(ey) <= tol)) continue;
        if (std::hypot(ex, ey) <= tol && s <= kScaleTolerance * pose.scale &&
            s * kScaleTolerance >= pose.scale)
          found[b].push_back(p);
      }
    });
    for (const std::vector<PoseCorrespondence> &block : found)
      out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

// The number of distinct test features (position and scale) among pairs.
int distinctFeatures(const std::vector<PoseCorrespondence> &pairs) {
  std::vector<std::array<float, 3>> seen;
  for (const PoseCorrespondence &p : pairs) seen.push_back({p.px, p.py, p.pscale});
  std::sort(seen.begin(), seen.end());
  return (int)(std::unique(seen.begin(), seen.end()) - seen.begin());
}

// A vector's pairs as one run.
class VectorPairs : public PosePairSource {
 public:
  explicit VectorPairs(const std::vector<PoseCorrespondence> &pairs) : m_pairs(pairs) {}
  void rewind() override { m_done = false; }
  const PoseCorrespondence *next(size_t &count) override {
    count = m_done ? 0 : m_pairs.size();
    m_done = true;
    return m_pairs.data();
  }

 private:
  const std::vector<PoseCorrespondence> &m_pairs;
  bool m_done = false;
};

}  // namespace

ObjectPose uprightPose(const Hypothesis &hypo) {
  ObjectPose pose;
  pose.a11 = pose.a22 = pose.scale = hypo.dScale;
  return pose;
}

ObjectPose fitObjectPose(const Hypothesis &hypo, int objWidth, int objHeight,
                         const std::vector<PoseCorrespondence> &pairs) {
  VectorPairs source(pairs);
  return fitObjectPose(hypo, objWidth, objHeight, source);
}

ObjectPose fitObjectPose(const Hypothesis &hypo, int objWidth, int objHeight,
                         PosePairSource &pairs) {
  const ObjectPose upright = uprightPose(hypo);
  const float s0 = hypo.dScale;
  const float L = (float)std::max(objWidth, objHeight) * s0;
  if (!(s0 > 0) || !(L >= 1)) return upright;
  const float cx = (float)hypo.x, cy = (float)hypo.y;

  // Rotation and scale by a grid, the centre by the histogram of the centres
  // the pairs point to under each: bins of 3% of the object's size. Each
  // grid pose is scored on its own (side by side); the best is the first
  // pose in grid order with the highest mass, and its first bin with it.
  const float bin = std::max(2.0f, 0.03f * L);
  const int half = (int)std::ceil(kMaxShift * L / bin);
  const int n = 2 * half + 1;
  const int angleSteps = (int)std::lround(kMaxAngle / kAngleStep);
  const size_t numPoses = (size_t)(2 * angleSteps + 1) * kScaleSteps;
  float sigmas[kScaleSteps];
  for (int k = 0; k < kScaleSteps; k++)
    sigmas[k] = s0 * kMinScale * std::pow(kMaxScale / kMinScale, (float)k / (float)(kScaleSteps - 1));
  // For every pair, the grid scales that accept it and at which it
  // can point into the histogram, and the grid angles at which it can. The
  // pair's feature sits at a from the centre and points to a - sigma R d
  // (R turns by the angle): that lies within `reach` of the centre only
  // where |a| and |sigma d| differ by at most the reach, and at angles where
  // the cosine between a and R d is at least (|a|^2 + |sigma d|^2 - reach^2)
  // / (2 |a| |sigma d|). The reach (one and a half times two bins more than
  // the histogram's half side) and two spare angle steps on each side leave
  // every pair and angle that could count far inside; the grid below still
  // tests each one as before. A few bytes a pair: the pairs are many.
  const double reach = 1.5 * (half + 2) * (double)bin;
  const double angleStep = kAngleStep * 3.14159265358979323846 / 180.0;
  // Each angle's histograms (one per scale), filled run by run: every bin
  // adds its pairs' weights in the pairs' order, whatever the runs.
  const size_t numAngles = (size_t)(2 * angleSteps + 1);
  // Behind each angle's histograms, spare bins take the weights of the
  // pairs that fall outside (never read): one per lane of four, in turn for
  // sixteen groups of four, so that their additions do not wait on each
  // other.
  const size_t histSize = (size_t)kScaleSteps * n * n;
  const size_t kSpareTurns = 16;
  std::vector<std::vector<float>> angleHists(numAngles,
                                             std::vector<float>(histSize + 4 * kSpareTurns, 0.0f));
  std::vector<uint16_t> reachingScales;
  std::vector<int8_t> firstAngle, lastAngle;
  std::vector<float> countX, countY, countDx, countDy, countWeight;
  std::vector<uint16_t> countScales;
  std::vector<int8_t> countFirst, countLast;
  pairs.rewind();
  size_t runSize = 0, numPairs = 0;
  for (const PoseCorrespondence *run = pairs.next(runSize); runSize > 0;
       run = pairs.next(runSize)) {
    numPairs += runSize;
    reachingScales.assign(runSize, 0);
    firstAngle.assign(runSize, 0);
    lastAngle.assign(runSize, -1);
    parallelFor(runSize, [&](size_t i) {
      const PoseCorrespondence &p = run[i];
      const float s = p.pscale / p.ratio;
      const double ax = (double)p.px - cx, ay = (double)p.py - cy;
      const double away = std::hypot(ax, ay), length = std::hypot((double)p.dx, (double)p.dy);
      // The widest half-interval of angles over the reaching scales (kPi:
      // all): the arc cosine falls as its argument grows, so the widest is
      // that of the smallest cosine bound, one arc cosine a pair.
      bool reaches = false, all = false;
      double leastCosine = 1.0;
      for (int k = 0; k < kScaleSteps; k++) {
        const float sigma = sigmas[k];
        if (s > kScaleTolerance * sigma || s * kScaleTolerance < sigma) continue;
        const double offset = sigma * length;
        if (std::fabs(away - offset) > reach) continue;
        reachingScales[i] |= (uint16_t)(1u << k);
        const double c = (away * away + offset * offset - reach * reach) / (2 * away * offset);
        reaches = true;
        if (std::isfinite(c) && c > -1)
          leastCosine = std::min(leastCosine, std::min(1.0, c));
        else
          all = true;
      }
      if (!reaches) return;
      const double widest = all ? std::max((double)kPi, std::acos(leastCosine) + 2 * angleStep)
                                : std::acos(leastCosine) + 2 * angleStep;
      int first = -angleSteps, last = angleSteps;
      if (widest < kPi / 2) {
        const double towards = std::remainder(
            std::atan2(ay, ax) - std::atan2((double)p.dy, (double)p.dx), 2 * 3.14159265358979323846);
        first = std::max(first, (int)std::ceil((towards - widest) / angleStep));
        last = std::min(last, (int)std::floor((towards + widest) / angleStep));
      }
      if (first > last) reachingScales[i] = 0;
      firstAngle[i] = (int8_t)first;
      lastAngle[i] = (int8_t)last;
    }, 512);
    // The run's pairs that count at some grid pose, their values side by
    // side in their order: the grid reads them once per angle.
    {
      for (auto *v : {&countX, &countY, &countDx, &countDy, &countWeight}) v->clear();
      countScales.clear();
      countFirst.clear();
      countLast.clear();
      for (size_t i = 0; i < runSize; i++) {
        if (!reachingScales[i]) continue;
        const PoseCorrespondence &p = run[i];
        countX.push_back(p.px);
        countY.push_back(p.py);
        countDx.push_back(p.dx);
        countDy.push_back(p.dy);
        countWeight.push_back(p.weight);
        countScales.push_back(reachingScales[i]);
        countFirst.push_back(firstAngle[i]);
        countLast.push_back(lastAngle[i]);
      }
    }
    const size_t counting = countX.size();
    // One angle of the grid per task, with every scale: the pairs of a block
    // that can count at this angle are gathered once, turned by the angle
    // once, and read for all of them while they are in the cache. Each
    // pair's bin is worked out four pairs at a time with the float
    // operations of one pair, in their order (no fused multiply-add), so the
    // bins are those of one pair at a time; each histogram still adds its
    // pairs' weights in their order. Every lane adds its weight somewhere,
    // a pair that does not count at this pose into a spare bin: no branch
    // on where pairs fall, which no predictor guesses.
    const size_t kPairBlock = 512;
    if (counting > 0) parallelFor(numAngles, [&](size_t angleIndex) {
      const int ai = (int)angleIndex - angleSteps;
      const float angle = ai * kAngleStep * kPi / 180.0f;
      const float co = std::cos(angle), si = std::sin(angle);
      float *hists = angleHists[angleIndex].data();
      // The gathered block, padded to whole groups of four with pairs that
      // count nowhere: positions, turned offsets (co dx - si dy, si dx + co
      // dy), weights and scale bits.
      alignas(16) float gx[kPairBlock], gy[kPairBlock], grx[kPairBlock], gry[kPairBlock],
          gw[kPairBlock];
      alignas(16) int32_t gscales[kPairBlock];
      const __m128 vco = _mm_set1_ps(co), vsi = _mm_set1_ps(si);
      const __m128 vcx = _mm_set1_ps(cx), vcy = _mm_set1_ps(cy), vbin = _mm_set1_ps(bin);
      const __m128 vhalfUp = _mm_set1_ps(0.5f), vone = _mm_set1_ps(1.0f);
      // floor(v) + half lies in [0, n) exactly where -half <= v < half + 1.
      const __m128 vlow = _mm_set1_ps((float)-half), vhigh = _mm_set1_ps((float)(half + 1));
      const __m128 vhalf = _mm_set1_ps((float)half), vn = _mm_set1_ps((float)n);
      const __m128i vzero = _mm_setzero_si128();
      const __m128i vspare = _mm_setr_epi32((int)histSize, (int)histSize + 1, (int)histSize + 2,
                                            (int)histSize + 3);
      for (size_t from = 0; from < counting; from += kPairBlock) {
        const size_t to = std::min(counting, from + kPairBlock);
        size_t count = 0;
        for (size_t i = from; i < to; i++) {
          if (ai < countFirst[i] || ai > countLast[i]) continue;
          gx[count] = countX[i];
          gy[count] = countY[i];
          grx[count] = countDx[i];
          gry[count] = countDy[i];
          gw[count] = countWeight[i];
          gscales[count] = countScales[i];
          count++;
        }
        if (count == 0) continue;
        for (; count % 4; count++) {
          gx[count] = gy[count] = grx[count] = gry[count] = gw[count] = 0.0f;
          gscales[count] = 0;
        }
        for (size_t i = 0; i < count; i += 4) {
          const __m128 dx = _mm_load_ps(grx + i), dy = _mm_load_ps(gry + i);
          _mm_store_ps(grx + i, _mm_sub_ps(_mm_mul_ps(vco, dx), _mm_mul_ps(vsi, dy)));
          _mm_store_ps(gry + i, _mm_add_ps(_mm_mul_ps(vsi, dx), _mm_mul_ps(vco, dy)));
        }
        for (int k = 0; k < kScaleSteps; k++) {
          const __m128 vsigma = _mm_set1_ps(sigmas[k]);
          const __m128i vbit = _mm_set1_epi32(1 << k);
          const __m128i vscaleStart = _mm_set1_epi32((int)((size_t)k * n * n));
          for (size_t i = 0; i < count; i += 4) {
            const __m128 px = _mm_load_ps(gx + i), py = _mm_load_ps(gy + i);
            const __m128 rx = _mm_load_ps(grx + i), ry = _mm_load_ps(gry + i);
            // px - sigma * (co * dx - si * dy) - cx, and likewise in y.
            const __m128 ux = _mm_sub_ps(_mm_sub_ps(px, _mm_mul_ps(vsigma, rx)), vcx);
            const __m128 uy = _mm_sub_ps(_mm_sub_ps(py, _mm_mul_ps(vsigma, ry)), vcy);
            const __m128 vx = _mm_add_ps(_mm_div_ps(ux, vbin), vhalfUp);
            const __m128 vy = _mm_add_ps(_mm_div_ps(uy, vbin), vhalfUp);
            const __m128 inside =
                _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(vx, vlow), _mm_cmplt_ps(vx, vhigh)),
                           _mm_and_ps(_mm_cmpge_ps(vy, vlow), _mm_cmplt_ps(vy, vhigh)));
            const __m128i counts = _mm_xor_si128(
                _mm_cmpeq_epi32(_mm_and_si128(_mm_load_si128((const __m128i *)(gscales + i)), vbit), vzero),
                _mm_set1_epi32(-1));
            const __m128i lands = _mm_and_si128(_mm_castps_si128(inside), counts);
            // Inside the bounds the truncation is exact; one less below zero.
            // The bin's index is worked out in float (small whole numbers,
            // exact) for the lanes that land; the others take their spare bin.
            const __m128i tx = _mm_cvttps_epi32(vx), ty = _mm_cvttps_epi32(vy);
            const __m128 fx = _mm_sub_ps(_mm_cvtepi32_ps(tx),
                                         _mm_and_ps(_mm_cmpgt_ps(_mm_cvtepi32_ps(tx), vx), vone));
            const __m128 fy = _mm_sub_ps(_mm_cvtepi32_ps(ty),
                                         _mm_and_ps(_mm_cmpgt_ps(_mm_cvtepi32_ps(ty), vy), vone));
            const __m128i cell = _mm_add_epi32(
                _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_add_ps(fy, vhalf), vn), _mm_add_ps(fx, vhalf))),
                vscaleStart);
            alignas(16) int32_t at[4];
            const __m128i spare =
                _mm_add_epi32(vspare, _mm_set1_epi32((int)(4 * ((i / 4) % kSpareTurns))));
            _mm_store_si128((__m128i *)at,
                            _mm_or_si128(_mm_and_si128(lands, cell), _mm_andnot_si128(lands, spare)));
            hists[at[0]] += gw[i];
            hists[at[1]] += gw[i + 1];
            hists[at[2]] += gw[i + 2];
            hists[at[3]] += gw[i + 3];
          }
        }
      }
    });
  }
  // Too few pairs leave the hypothesis upright.
  if (numPairs < (size_t)kMinAgreeing) return upright;
  struct GridBest {
    float mass = 0;
    int bx = 0, by = 0;
  };
  std::vector<GridBest> gridBest(numPoses);
  for (size_t angleIndex = 0; angleIndex < numAngles; angleIndex++) {
    const std::vector<float> &hists = angleHists[angleIndex];
    for (int k = 0; k < kScaleSteps; k++) {
      const float *hist = &hists[(size_t)k * n * n];
      GridBest &best = gridBest[angleIndex * kScaleSteps + (size_t)k];
      for (int by = 0; by < n; by++)
        for (int bx = 0; bx < n; bx++) {
          float mass = 0;
          for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
              const int x = bx + dx, y = by + dy;
              if (x >= 0 && y >= 0 && x < n && y < n) mass += hist[(size_t)y * n + x];
            }
          if (mass > best.mass) best = {mass, bx, by};
        }
    }
  }
  float bestMass = 0;
  ObjectPose best = upright;
  for (size_t pose = 0; pose < numPoses; pose++) {
    const GridBest &g = gridBest[pose];
    if (!(g.mass > bestMass)) continue;
    bestMass = g.mass;
    const int ai = (int)(pose / kScaleSteps) - angleSteps, k = (int)(pose % kScaleSteps);
    const float angle = ai * kAngleStep * kPi / 180.0f;
    const float co = std::cos(angle), si = std::sin(angle);
    const float sigma = sigmas[k];
    best.a11 = sigma * co;
    best.a12 = -sigma * si;
    best.a21 = sigma * si;
    best.a22 = sigma * co;
    best.scale = sigma;
    best.shiftX = (g.bx - half) * bin;
    best.shiftY = (g.by - half) * bin;
    best.upright = false;
  }
  if (best.upright) return upright;

  // The pairs that agree with the best grid pose fix an affine map, refined
  // on the pairs that agree with it within a shrinking distance.
  float tol = std::max(3.0f, 0.06f * L);
  std::vector<PoseCorrespondence> inliers = agreeing(pairs, best, cx, cy, tol);
  if (inliers.size() < (size_t)kMinAgreeing) return upright;
  for (int it = 0; it < 3; it++) {
    ObjectPose fitted = best;
    if (!fitAffine(inliers, cx, cy, fitted) || !plausible(fitted, s0, L)) break;
    tol = std::max(2.0f, tol * 0.75f);
    const std::vector<PoseCorrespondence> more = agreeing(pairs, fitted, cx, cy, tol);
    if (more.size() < (size_t)kMinAgreeing) break;
    best = fitted;
    inliers = more;
  }
  best.upright = false;
  best.agreeingFeatures = distinctFeatures(inliers);
  best.uprightFeatures = distinctFeatures(agreeing(pairs, upright, cx, cy, tol));
  return best;
}
