#include "detectors/multiScale.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <unordered_map>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "detectors/pointExtraction.h"
#include "detectors/pyramidAffine.h"
#include "detectors/responses.h"
#include "gauss_iir/fixed_kernels.h"

namespace {

// Owning vector of images that hands out raw pointers to the callees.
struct ImageStack {
  std::vector<std::unique_ptr<ImageContent>> owned;
  std::vector<ImageContent *> ptrs;
  ImageContent *add(ImageContent *im) {
    owned.emplace_back(im);
    ptrs.push_back(im);
    return im;
  }
  void addNull() { ptrs.push_back(nullptr); }
  // Frees image k early; its entry becomes null.
  void release(size_t k) {
    owned[k].reset();
    ptrs[k] = nullptr;
  }
};

// Sizes and sampling factors of the pyramid levels: each level is the one
// below resampled by step, until a side is 12 pixels or less.
struct LevelPlan {
  std::vector<int> widths, heights;
  std::vector<float> factors;
};

LevelPlan planLevels(int width, int height, float step) {
  LevelPlan plan;
  plan.widths.push_back(width);
  plan.heights.push_back(height);
  plan.factors.push_back(1.0f);
  while (plan.widths.back() > 12 && plan.heights.back() > 12) {
    const int w = (int)std::rint(plan.widths.back() / step);
    const int h = (int)std::rint(plan.heights.back() / step);
    // A step so close to 1 that rounding keeps the size would never end.
    if (w >= plan.widths.back() && h >= plan.heights.back()) break;
    plan.widths.push_back(w);
    plan.heights.push_back(h);
    plan.factors.push_back(step * plan.factors.back());
  }
  return plan;
}

bool validStep(float step) { return std::isfinite(step) && step > 1; }

// Level images: level 0 is the smoothed input, level 1 level 0 resampled by
// step, every further level the one two below resampled by step^2, so that
// each chain accumulates only one resampling per level. addLevel appends
// level k (the levels below it present).
void addLevel(ImageContent *image, const LevelPlan &plan, float step, size_t k,
              ImageStack &levels) {
  if (k == 0) {
    smoothSqrt(image, levels.add(new ImageContent(image->y(), image->x())));
    return;
  }
  ImageContent *level = levels.add(new ImageContent(plan.heights[k], plan.widths[k]));
  if (k == 1) level->scale(levels.ptrs[0], step, step);
  else level->scale(levels.ptrs[k - 2], step * step, step * step);
}

// The images the scan of one level reads: its response and, for shapes, the
// smoothed second moments (null where not read).
struct ScanLevel {
  ImageContent *response, *xx, *xy, *yy;
};

// harris_lap over levelCount levels whose images levelAt gives, each asked
// for once, in increasing order.
void scanLevels(const std::function<ScanLevel(size_t)> &levelAt, size_t levelCount,
                const std::vector<ImageContent *> &laplacians, const std::vector<float> &factors,
                FeatureList &list, float threshold, int type);

bool usableImage(ImageContent *image) {
  return image != nullptr && image->x() > 0 && image->y() > 0;
}

}  // namespace

std::vector<float> scaleList(float smin, float smax, float step) {
  std::vector<float> scales;
  if (!std::isfinite(smin) || !std::isfinite(smax) || !validStep(step) || !(smin > 0))
    return scales;
  for (float s = smin; s < smax; s = s * step) scales.push_back(s);
  return scales;
}

void multi_harris(ImageContent *image, FeatureList &list, float threshold, float smin, float smax,
                  float step) {
  if (!usableImage(image)) return;
  ImageContent response(image->y(), image->x());
  for (float s : scaleList(smin, smax, step)) {
    reportOut() << "\rscale " << s << "   " << std::flush;
    harris(image, &response, s, (float)(1.4 * s), 0.05f);
    findMax(&response, list, threshold, s, 1);
  }
}

void multi_hessian(ImageContent *image, FeatureList &list, float threshold, float smin,
                   float smax, float step) {
  if (!usableImage(image)) return;
  ImageContent response(image->y(), image->x());
  for (float s : scaleList(smin, smax, step)) {
    reportOut() << "\rscale " << s << "   " << std::flush;
    hessian(image, &response, s);
    findMax(&response, list, threshold, s, 2);
  }
}

void multi_harris_mask(ImageContent *image, ImageContent *mask, FeatureList &list,
                       float threshold, float smin, float smax, float step) {
  if (!usableImage(image) || mask == nullptr) return;
  if (mask->x() != image->x() || mask->y() != image->y()) {
    reportOut() << "mask and image size are different in multi_harris_mask" << std::endl;
    return;
  }
  const std::vector<float> scales = scaleList(smin, smax, step);
  ImageStack responses;
  for (float s : scales) {
    reportOut() << "\rscale " << s << "   " << std::flush;
    ImageContent *r = responses.add(new ImageContent(image->y(), image->x()));
    harris(image, r, s, (float)(1.4 * s), 0.05f);
  }
  findMaxMask(responses.ptrs, mask, list, threshold, scales, 1);
}

void multi_scale_har(ImageContent *image, FeatureList &list, float threshold, float step,
                     int iterations) {
  if (!usableImage(image) || !validStep(step)) return;
  const LevelPlan plan = planLevels((int)image->x(), (int)image->y(), step);
  const size_t n = plan.factors.size();
  ImageStack levels, laps;
  for (size_t k = 0; k < n; k++) {
    addLevel(image, plan, step, k, levels);
    ImageContent *level = levels.ptrs[k];
    laplacian(level, laps.add(new ImageContent(level->y(), level->x())));
    // Levels 0 and 1 only seed levels 2 and 3 and give their Laplacians:
    // nothing is searched or adapted on them, so they go once those are made.
    if (k == 2 || k == 3) levels.release(k - 2);
  }
  // The Harris images of a level are made when the scan reaches it and
  // dropped when it moves on: only the Laplacians are read across levels.
  // The next level's images take the freed (larger) blocks.
  std::unique_ptr<ImageContent> response, xx, xy, yy;
  auto harrisAt = [&](size_t p) {
    for (auto *done : {&response, &xx, &xy, &yy}) done->reset();
    ImageContent *level = levels.ptrs[p];
    const uint h = level->y(), w = level->x();
    response.reset(new ImageContent(h, w));
    xx.reset(new ImageContent(h, w));
    xy.reset(new ImageContent(h, w));
    yy.reset(new ImageContent(h, w));
    harris(level, response.get(), xx.get(), xy.get(), yy.get());
    return ScanLevel{response.get(), xx.get(), xy.get(), yy.get()};
  };
  scanLevels(harrisAt, n, laps.ptrs, plan.factors, list, threshold, iterations != 0 ? 1 : 0);
  for (auto *done : {&response, &xx, &xy, &yy}) done->reset();
  // The adaptation reads only the levels and the Laplacians.
  if (iterations > 1) findAffineRegion(levels.ptrs, laps.ptrs, plan.factors, list, iterations);
}

void multi_scale_hes(ImageContent *image, FeatureList &list, float threshold, float step,
                     int iterations) {
  if (!usableImage(image) || !validStep(step)) return;
  const LevelPlan plan = planLevels((int)image->x(), (int)image->y(), step);
  const size_t n = plan.factors.size();
  ImageStack levels, determinants, traces;
  for (size_t k = 0; k < n; k++) {
    addLevel(image, plan, step, k, levels);
    ImageContent *level = levels.ptrs[k];
    const uint h = level->y(), w = level->x();
    hessian(level, determinants.add(new ImageContent(h, w)), traces.add(new ImageContent(h, w)));
    // The scan reads the determinants of levels 2 to n - 2 only; levels 0
    // and 1 go once levels 2 and 3 are made (as in multi_scale_har).
    if (k < 2 || k + 1 == n) determinants.release(k);
    if (k == 2 || k == 3) levels.release(k - 2);
  }
  harris_lap(determinants.ptrs, determinants.ptrs, determinants.ptrs, determinants.ptrs,
             traces.ptrs, plan.factors, list, threshold, 2);
  reportOut() << "cor nb " << list.size() << std::endl;
  determinants = ImageStack();
  if (iterations > 0) findAffineRegion(levels.ptrs, traces.ptrs, plan.factors, list, iterations);
}

int getLapMax(const std::vector<ImageContent *> &laplacians, const std::vector<float> &factors,
              unsigned level, unsigned back, unsigned ahead, float x, float y, float &scale) {
  const size_t levels = std::min(laplacians.size(), factors.size());
  const long end = (long)level + (long)ahead;  // levels considered: below level + ahead
  std::vector<float> V;
  V.reserve(levels);
  for (size_t i = 0; i < levels && (long)i < end; i++) {
    ImageContent *L = laplacians[i];
    if (L == nullptr) continue;
    const float u = x / factors[i], w = y / factors[i];
    if (5 < u && u < (float)L->x() - 5 && 5 < w && w < (float)L->y() - 5)
      V.push_back(L->getValue(u, w));
  }
  long i = (long)level - (long)back;
  if (i < 2) i = 2;
  for (; i < end && i < (long)V.size() - 2; i++) {
    const bool isMax = V[i - 2] < V[i - 1] && V[i - 1] < V[i] && V[i] > V[i + 1] &&
                       V[i + 1] > V[i + 2] && V[i] > 10;
    const bool isMin = V[i - 2] > V[i - 1] && V[i - 1] > V[i] && V[i] < V[i + 1] &&
                       V[i + 1] < V[i + 2] && V[i] < -10;
    if (!isMax && !isMin) continue;
    const float d = 0.5 * (V[i - 1] - V[i + 1]) / (V[i - 1] + V[i + 1] - 2 * V[i]);
    if (d > 0) scale = factors[i] + d * (factors[i + 1] - factors[i]);
    else scale = factors[i - 1] + (1 + d) * (factors[i] - factors[i - 1]);
    return (int)i;
  }
  return -1;
}

namespace {

// Strict 3x3 maximum above the threshold whose 8 neighbours all exceed half
// of it.
inline bool isPyramidCandidate(float **R, int r, int c, float threshold) {
  const float v = R[r][c];
  if (!(v > threshold)) return false;
  const float half = 0.5f * threshold;
  for (int i = r - 1; i <= r + 1; i++)
    for (int j = c - 1; j <= c + 1; j++) {
      if (i == r && j == c) continue;
      const float q = R[i][j];
      if (!(v > q) || !(q > half)) return false;
    }
  return true;
}

// Removes weaker near-duplicates within and between neighbouring Laplacian
// buckets. Every record P of bucket j (in order) is compared with the
// remaining records of buckets j and j + 1, in that order, until P itself is
// removed; a grid of cells of the comparison distance finds the few records
// close enough to matter, which are then visited in list order.
void removeBucketDuplicates(std::vector<FeatureList> &buckets, const std::vector<float> &factors) {
  const size_t nb = buckets.size();
  std::vector<std::vector<char>> alive(nb);
  for (size_t j = 0; j < nb; j++) alive[j].assign(buckets[j].size(), 1);

  for (size_t j = 0; j < nb; j++) {
    if (buckets[j].empty()) continue;
    const double dist = 0.3 * factors[j];
    const size_t last = std::min(j + 1, nb - 1);
    // Grid over buckets j and j + 1 keyed by cell; entries (bucket, index).
    std::unordered_map<long long, std::vector<std::pair<int, int>>> grid;
    auto cellOf = [dist](float v) { return (long long)std::floor(v / dist); };
    auto key = [](long long cx, long long cy) { return cx * 1000003LL + cy; };
    for (size_t b = j; b <= last; b++)
      for (size_t q = 0; q < buckets[b].size(); q++) {
        const CornerDescriptor *Q = buckets[b][q];
        grid[key(cellOf(Q->x), cellOf(Q->y))].push_back({(int)(b - j), (int)q});
      }
    std::vector<std::pair<int, int>> near;
    for (size_t p = 0; p < buckets[j].size(); p++) {
      if (!alive[j][p]) continue;
      CornerDescriptor *P = buckets[j][p];
      near.clear();
      const long long cx = cellOf(P->x), cy = cellOf(P->y);
      for (long long gx = cx - 1; gx <= cx + 1; gx++)
        for (long long gy = cy - 1; gy <= cy + 1; gy++) {
          auto it = grid.find(key(gx, gy));
          if (it != grid.end()) near.insert(near.end(), it->second.begin(), it->second.end());
        }
      std::sort(near.begin(), near.end());
      near.erase(std::unique(near.begin(), near.end()), near.end());
      for (const auto &e : near) {
        const size_t b = j + e.first, q = e.second;
        if (!alive[b][q] || (b == j && q == p)) continue;
        CornerDescriptor *Q = buckets[b][q];
        if (!(std::fabs(P->x - Q->x) < dist && std::fabs(P->y - Q->y) < dist)) continue;
        if (P->cornerness > Q->cornerness) {
          alive[b][q] = 0;
        } else {
          alive[j][p] = 0;
          break;
        }
      }
    }
  }
  for (size_t j = 0; j < nb; j++) {
    size_t out = 0;
    for (size_t q = 0; q < buckets[j].size(); q++) {
      if (alive[j][q]) buckets[j][out++] = buckets[j][q];
      else delete buckets[j][q];
    }
    buckets[j].resize(out);
  }
}

void scanLevels(const std::function<ScanLevel(size_t)> &levelAt, size_t levelCount,
                const std::vector<ImageContent *> &laplacians, const std::vector<float> &factors,
                FeatureList &list, float threshold, int type) {
  const size_t N = std::min(levelCount, std::min(laplacians.size(), factors.size()));
  if (N < 2) {
    reportOut() << "cgood 0 cbad 0 all 0" << std::endl;
    return;
  }
  std::vector<FeatureList> buckets(N - 1);
  long good = 0, bad = 0;
  for (size_t p = 2; p + 2 <= N; p++) {
    const ScanLevel level = levelAt(p);
    ImageContent *R = level.response;
    if (R == nullptr) continue;
    const bool withShape = type == 1 && level.xx != nullptr && level.xy != nullptr &&
                           level.yy != nullptr;
    const int h = (int)R->y(), w = (int)R->x();
    const float f = factors[p];
    for (int r = 5; r + 5 < h; r++) {
      for (int c = 5; c + 5 < w; c++) {
        if (!isPyramidCandidate(R->fel, r, c, threshold)) continue;
        const float x = c * f, y = r * f;
        float s = 0;
        const int k = getLapMax(laplacians, factors, (unsigned)p, 1, 7, x, y, s);
        if (k < 1 || (size_t)k >= buckets.size()) {
          bad++;
          continue;
        }
        float a = 1, b = 0, cc = 1;
        if (type == 1) {
          float e1, e2;
          if (!withShape) {
            bad++;
            continue;
          }
          a = level.xx->fel[r][c];
          b = level.xy->fel[r][c];
          cc = level.yy->fel[r][c];
          // A moment matrix without a sound inverse square root gives no
          // usable shape: the candidate is rejected.
          if (!invSqrRoot(a, b, cc, e1, e2)) {
            bad++;
            continue;
          }
        }
        good++;
        CornerDescriptor *rec = new CornerDescriptor(x, y, R->fel[r][c], 3 * s);
        rec->initd();
        rec->lapLevel = k;
        rec->doubleScale = 2 * s;
        rec->levelFactor = f;
        rec->point_type = type;
        rec->pyrLevel = (int)p;
        rec->mi11 = a;
        rec->mi12 = rec->mi21 = b;
        rec->mi22 = cc;
        buckets[k].push_back(rec);
      }
    }
  }
  reportOut() << "cgood " << good << " cbad " << bad << " all " << good + bad << std::endl;
  removeBucketDuplicates(buckets, factors);
  for (const FeatureList &bucket : buckets) list.insert(list.end(), bucket.begin(), bucket.end());
}

}  // namespace

void harris_lap(std::vector<ImageContent *> responses, std::vector<ImageContent *> xx,
                std::vector<ImageContent *> xy, std::vector<ImageContent *> yy,
                std::vector<ImageContent *> laplacians, std::vector<float> factors,
                FeatureList &list, float threshold, int type) {
  auto stored = [&](size_t p) {
    auto at = [p](const std::vector<ImageContent *> &images) {
      return p < images.size() ? images[p] : nullptr;
    };
    return ScanLevel{at(responses), at(xx), at(xy), at(yy)};
  };
  scanLevels(stored, responses.size(), laplacians, factors, list, threshold, type);
}
