#include "detectors/pyramidAffine.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ImageContent/imageContent.h"
#include "ImageContent/parallelFor.h"
#include "ImageContent/report.h"
#include "gauss_iir/fixed_kernels.h"
#include "gauss_iir/gauss_masks.h"

namespace {

bool finite3(float a, float b, float c) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

// Side of the patch the adaptation samples, and its centre.
const int kAffinePatch = 19;
const int kAffineCentre = 9;

}  // namespace

bool invSqrRoot(float &a, float &b, float &c, float &e1, float &e2) {
  if (!finite3(a, b, c)) return false;
  const float t1 = a - c;
  const float t2 = 2 * b;
  const float d = std::sqrt(t1 * t1 + t2 * t2);
  if (d == 0) {
    // Already isotropic: the normalised shape is the identity, provided the
    // matrix is positive.
    if (!(a > 0)) return false;
    a = 1;
    b = 0;
    c = 1;
    e1 = e2 = 1;
    return true;
  }
  if (!std::isfinite(d)) return false;
  // Rounding may put the squared cosine a hair outside [0, 1].
  float cos2 = (t1 / d + 1) * 0.5f;
  if (cos2 > 1) cos2 = 1;
  if (cos2 < 0) cos2 = 0;
  const float cs = std::sqrt(cos2);
  float sn = std::sqrt(1 - cs * cs);
  if (t2 / d < 0) sn = -sn;
  const float l1 = cs * cs * a + sn * sn * c + 2 * sn * cs * b;
  const float l2 = sn * sn * a + cs * cs * c - 2 * sn * cs * b;
  if (l1 < 0 || l2 < 0) {
    reportOut() << "errors" << std::endl;
    return false;
  }
  if (!(l1 > 0) || !(l2 > 0)) return false;  // singular: no inverse
  float f1 = 1 / std::sqrt(l1), f2 = 1 / std::sqrt(l2);
  const float w = std::sqrt(f1 * f2);
  f1 /= w;
  f2 /= w;
  const float na = cs * cs * f1 + sn * sn * f2;
  const float nb = sn * cs * (f1 - f2);
  const float nc = sn * sn * f1 + cs * cs * f2;
  if (!finite3(na, nb, nc) || !std::isfinite(f1) || !std::isfinite(f2) || !(f1 > 0) ||
      !(f2 > 0))
    return false;
  a = na;
  b = nb;
  c = nc;
  e1 = f1;
  e2 = f2;
  return true;
}

void getEigen(float a, float b, float c, float d, float &l1, float &l2) {
  const float tr = a + d;
  const float disc = tr * tr - 4 * (a * d - c * b);
  if (disc < 0) {
    l1 = 1;
    l2 = 100;
    return;
  }
  const float root = std::sqrt(disc);
  l1 = (tr + root) / 2;
  l2 = (tr - root) / 2;
}

namespace {

// Work images of getMi, kept between calls: the adaptation calls it for
// every iteration of every region with patches of one size.
struct MomentScratch {
  std::vector<float> quads;  // (xx, xy, yy, 0) per pixel
  std::unique_ptr<ImageContent> gxx, gxy, gyy;
  void fit(uint h, uint w) {
    if (gxx && gxx->y() == h && gxx->x() == w) return;
    gxx.reset(new ImageContent(h, w));
    gxy.reset(new ImageContent(h, w));
    gyy.reset(new ImageContent(h, w));
  }
};

}  // namespace

void getMi(ImageContent *patch, float &xx, float &xy, float &yy, float x, float y) {
  if (patch == nullptr || patch->size() == 0) return;
  thread_local MomentScratch s;
  const int col = (int)x, row = (int)y;
  // Small patches: the products interleaved, the three sums side by side.
  s.quads.resize((size_t)patch->size() * 4);
  if (gradientProductQuads6(patch, s.quads.data()) &&
      smoothf3Quads(col, row, s.quads.data(), (int)patch->x(), (int)patch->y(), 3, xx, xy, yy))
    return;
  s.fit(patch->y(), patch->x());
  gradientProducts6(patch, s.gxx.get(), s.gxy.get(), s.gyy.get());
  smoothf3(col, row, s.gxx.get(), s.gxy.get(), s.gyy.get(), 3, xx, xy, yy);
}

namespace {

void interpolateLevel(ImageContent *patch, ImageContent *level, float x, float y, float m11,
                      float m12, float m21, float m22) {
  patch->interpolate(level, x, y, m11, m12, m21, m22);
}

bool invSqrRootNoAngle(float &a, float &b, float &c, float &e1, float &e2, float &) {
  return invSqrRoot(a, b, c, e1, e2);
}

}  // namespace

const AffineAdaptationHooks kFeatcraftAffineHooks = {interpolateLevel, invSqrRootNoAngle};

int adaptAffineShape(ImageContent *level, float u, float w, float m11, float m12, float m21,
                     float m22, int iterations, const AffineAdaptationHooks &hooks,
                     AdaptedShape &shape) {
  if (level == nullptr || level->size() == 0) return 0;
  if (!std::isfinite(u) || !std::isfinite(w)) return 0;
  float l1, l2;
  getEigen(m11, m12, m21, m22, l1, l2);
  float previous = 1 - l2 / l1;
  bool converged = false;
  float angle = shape.angle;  // kept while no inverse root gives one
  ImageContent patch(kAffinePatch, kAffinePatch);
  int i = 0;
  while (i < iterations && !converged) {
    hooks.sample(&patch, level, u, w, m11, m12, m21, m22);
    float a = 0, b = 0, c = 0, e1 = 0, e2 = 0;
    getMi(&patch, a, b, c, kAffineCentre, kAffineCentre);
    if (!hooks.inverseRoot(a, b, c, e1, e2, angle)) return 0;  // no sound moment matrix here
    const float ratio = 1 - e1 / e2;
    const float n11 = a * m11 + b * m21, n12 = a * m12 + b * m22;
    const float n21 = b * m11 + c * m21, n22 = b * m12 + c * m22;
    m11 = n11;
    m12 = n12;
    m21 = n21;
    m22 = n22;
    getEigen(m11, m12, m21, m22, l1, l2);
    if (i > 15 || l1 / l2 > 6 || l2 / l1 > 6) return 0;
    if (!std::isfinite(m11) || !std::isfinite(m12) || !std::isfinite(m21) ||
        !std::isfinite(m22) || !(l2 > 0))
      return 0;
    if (ratio < 0.02 && previous < 0.02) converged = true;
    previous = ratio;
    i++;
  }
  if (i == 0) return 0;
  shape.m11 = m11;
  shape.m12 = m12;
  shape.m21 = m21;
  shape.m22 = m22;
  shape.l1 = l1;
  shape.l2 = l2;
  shape.angle = angle;
  return i;
}

int fastfindAffineRegion(std::vector<ImageContent *> levels, std::vector<ImageContent *>,
                         std::vector<float> factors, CornerDescriptor *record, int iterations) {
  if (record == nullptr) return 0;
  const int p = record->pyrLevel;
  if (p < 0 || (size_t)p >= levels.size() || (size_t)p >= factors.size() ||
      levels[p] == nullptr || !(factors[p] > 0))
    return 0;
  AdaptedShape shape;
  const int used = adaptAffineShape(levels[p], record->x / factors[p], record->y / factors[p],
                                    record->mi11, record->mi12, record->mi12, record->mi22,
                                    iterations, kFeatcraftAffineHooks, shape);
  if (used == 0) return 0;
  record->mi11 = shape.m11;
  record->mi12 = shape.m12;
  record->mi21 = shape.m21;
  record->mi22 = shape.m22;
  record->featureA = shape.l1;
  record->featureB = shape.l2;
  return used;
}

void findAffineRegion(std::vector<ImageContent *> levels, std::vector<ImageContent *> laplacians,
                      std::vector<float> factors, FeatureList &list, int iterations) {
  // Every region adapts on its own: blocks of regions spread over the
  // threads, each block's lines kept and printed in the list's order. A
  // thread takes the next block when it is free, so that all end together
  // (in chunks of a quarter of a thread's share, the last ones ran on
  // alone).
  const size_t kBlock = 16;
  const size_t blocks = (list.size() + kBlock - 1) / kBlock;
  std::vector<char> adapted(list.size(), 0);
  std::vector<std::unique_ptr<ReportRecording>> lines(blocks);
  parallelForEach(blocks, [&](size_t b) {
    lines[b].reset(new ReportRecording);
    struct Stop {
      ReportRecording &recording;
      ~Stop() { recording.stop(); }
    } stop{*lines[b]};
    for (size_t k = b * kBlock; k < std::min(list.size(), (b + 1) * kBlock); k++)
      adapted[k] = list[k] != nullptr &&
                   fastfindAffineRegion(levels, laplacians, factors, list[k], iterations) > 0;
  });
  for (const auto &recorded : lines) recorded->replay();
  size_t out = 0;
  for (size_t k = 0; k < list.size(); k++) {
    CornerDescriptor *r = list[k];
    if (adapted[k])
      list[out++] = r;
    else
      delete r;
  }
  list.resize(out);
}
