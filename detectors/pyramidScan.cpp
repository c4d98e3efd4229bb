/*
 * Scans pyramid levels for strong 3x3 response maxima and keeps those whose Laplacian, read across
 * neighbouring levels, has a clear extremum. collect or collectHarris store each level's maxima as
 * candidates, with input-pixel positions and optional second moments, in the candidates_ deque;
 * levelStart_ records where each level's candidates begin. sample then fills in one Laplacian
 * level at a time, but only for the candidates that read it. finish runs once, after every present
 * level has been sampled. It turns candidates with a Laplacian peak into records bucketed by peak
 * index, removes weaker near-duplicates and appends the survivors.
 */
#include "detectors/pyramidScan.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "detectors/pyramidAffine.h"
#include "detectors/responses.h"

int laplacianPeak(const std::vector<float> &V, const std::vector<float> &factors, unsigned level,
                  unsigned back, long end, float &scale) {
  long i = (long)level - (long)back;
  // Starting at 2 keeps V[i - 2] in range; later indices stop two short of the end for V[i + 2].
  if (i < 2) i = 2;
  for (; i < end && i < (long)V.size() - 2; i++) {
    const bool isMax = V[i - 2] < V[i - 1] && V[i - 1] < V[i] && V[i] > V[i + 1] &&
                       V[i + 1] > V[i + 2] && V[i] > 10;
    const bool isMin = V[i - 2] > V[i - 1] && V[i - 1] > V[i] && V[i] < V[i + 1] &&
                       V[i + 1] < V[i + 2] && V[i] < -10;
    if (!isMax && !isMin) continue;
    // Offset of the vertex of the parabola through V[i-1], V[i], V[i+1]. For 20, 30, 10: d = 0.5 *
    // 10 / (20 + 10 - 60) = -1/6, so the scale lies 5/6 of the way from factors[i-1] to
    // factors[i]. Factors are indexed by the profile index i.
    const float d = 0.5 * (V[i - 1] - V[i + 1]) / (V[i - 1] + V[i + 1] - 2 * V[i]);
    if (d > 0) scale = factors[i] + d * (factors[i + 1] - factors[i]);
    else scale = factors[i - 1] + (1 + d) * (factors[i] - factors[i - 1]);
    return (int)i;
  }
  return -1;
}

namespace {

// Strict 3x3 maximum above the threshold whose 8 neighbours all exceed half
// of it: column c of the rows above, at and below the candidate.
inline bool isPyramidCandidate(const float *const rows[3], int c, float threshold) {
  const float v = rows[1][c];
  // Written as a negation so that a NaN response is rejected too.
  if (!(v > threshold)) return false;
  const float half = 0.5f * threshold;
  for (int i = 0; i < 3; i++)
    for (int j = c - 1; j <= c + 1; j++) {
      if (i == 1 && j == c) continue;
      const float q = rows[i][j];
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
    // Cells are dist wide, so any two records closer than dist on both axes lie in the same or
    // adjacent cells. With factors[j] = 2, dist = 0.6.
    const double dist = 0.3 * factors[j];
    // The last bucket has no successor and is compared only with itself.
    const size_t last = std::min(j + 1, nb - 1);
    // Grid over buckets j and j + 1 keyed by cell; entries (bucket, index).
    std::unordered_map<long long, std::vector<std::pair<int, int>>> grid;
    auto cellOf = [dist](float v) { return (long long)std::floor(v / dist); };
    // Different cells may share a key; that only adds candidates, which the exact distance test
    // below discards.
    auto key = [](long long cx, long long cy) { return cx * 1000003LL + cy; };
    for (size_t b = j; b <= last; b++)
      for (size_t q = 0; q < buckets[b].size(); q++) {
        const CornerDescriptor *Q = buckets[b][q];
        // Entries hold the bucket offset (0 or 1) from j, so sorting them gives bucket j before j
        // + 1, each in list order.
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
      // Colliding keys can add the same entry twice; unique keeps one copy so no record is
      // compared twice.
      near.erase(std::unique(near.begin(), near.end()), near.end());
      for (const auto &e : near) {
        const size_t b = j + e.first, q = e.second;
        if (!alive[b][q] || (b == j && q == p)) continue;
        CornerDescriptor *Q = buckets[b][q];
        if (!(std::fabs(P->x - Q->x) < dist && std::fabs(P->y - Q->y) < dist)) continue;
        // On equal cornerness P loses, so between equals the later one in the visiting order
        // survives.
        if (P->cornerness > Q->cornerness) {
          alive[b][q] = 0;
        } else {
          alive[j][p] = 0;
          // P is gone, so it may remove no further records.
          break;
        }
      }
    }
  }
  // Records marked dead are deleted here; the survivors keep their order within each bucket.
  for (size_t j = 0; j < nb; j++) {
    size_t out = 0;
    for (size_t q = 0; q < buckets[j].size(); q++) {
      if (alive[j][q]) buckets[j][out++] = buckets[j][q];
      else delete buckets[j][q];
    }
    buckets[j].resize(out);
  }
}

}  // namespace

PyramidScan::PyramidScan(const std::vector<LevelSize> &laplacians,
                         const std::vector<float> &factors, size_t scanCount, float threshold,
                         int type)
    : laplacians_(laplacians),
      factors_(factors),
      levelCount_(std::min(laplacians.size(), factors.size())),
      scanCount_(std::min(scanCount, levelCount_)),
      threshold_(threshold),
      type_(type) {}

template <class Rows>
void PyramidScan::collectRows(size_t p, int h, int w, Rows rows, ImageContent *xx, ImageContent *xy,
                              ImageContent *yy) {
  // A level that was never collected gets an empty range starting at the current count, because
  // its start equals the next level's start.
  levelStart_.resize(p + 1, candidates_.size());
  const bool shaped = type_ == 1 && xx != nullptr && xy != nullptr && yy != nullptr;
  const float f = factors_[p];
  for (int r = 5; r + 5 < h; r++) {
    const float *const around[3] = {rows(r - 1), rows(r), rows(r + 1)};
    for (int c = 5; c + 5 < w; c++) {
      if (!isPyramidCandidate(around, c, threshold_)) continue;
      Candidate q;
      // Level pixels become input pixels through the level's factor: column 10 at factor 2 gives x
      // = 20.
      q.x = c * f;
      q.y = r * f;
      q.response = around[1][c];
      // Unshaped candidates carry the identity matrix.
      q.a = shaped ? xx->fel[r][c] : 1;
      q.b = shaped ? xy->fel[r][c] : 0;
      q.c = shaped ? yy->fel[r][c] : 1;
      q.level = (int)p;
      q.shaped = shaped;
      std::fill(q.samples, q.samples + kSamples, 0.0f);
      candidates_.push_back(q);
    }
  }
}

void PyramidScan::collect(size_t p, ImageContent *R, ImageContent *xx, ImageContent *xy,
                          ImageContent *yy) {
  if (!scans(p) || R == nullptr) return;
  collectRows(p, (int)R->y(), (int)R->x(), [R](int r) { return R->fel[r]; }, xx, xy, yy);
}

void PyramidScan::collectHarris(size_t p, ImageContent *xx, ImageContent *xy, ImageContent *yy) {
  if (!scans(p) || xx == nullptr || !ImageContent::sameSize(xx, xy) ||
      !ImageContent::sameSize(xx, yy))
    return;
  // The response rows in a ring of three, each made once.
  const int h = (int)xx->y(), w = (int)xx->x();
  std::vector<float> ring((size_t)3 * w);
  // collectRows first asks for row 4 (r - 1 with r = 5), so rows 0 to 3 are never built.
  int made = 3;  // last row made: rows below 4 are never read
  auto rows = [&](int r) {
    float *row = ring.data() + (size_t)(r % 3) * w;
    // Rows are requested in increasing order, at most one row ahead, so each row is built once and
    // the three rows in use stay in the ring.
    for (; made < r; ) {
      made++;
      float *o = ring.data() + (size_t)(made % 3) * w;
      const float *a = xx->fel[made], *b = yy->fel[made], *c = xy->fel[made];
      // harrisResponse takes xx, yy, xy in that order.
      for (int x = 0; x < w; x++) o[x] = harrisResponse(a[x], b[x], c[x]);
    }
    return (const float *)row;
  };
  collectRows(p, h, w, rows, xx, xy, yy);
}

void PyramidScan::sample(size_t j, ImageContent *L) {
  if (j >= levelCount_ || L == nullptr) return;
  const LevelSize &size = laplacians_[j];
  // The levels whose candidates read level j.
  const long from = std::max(0L, (long)j - (long)kLaplacianAhead + 1);
  const long to = (long)j + (long)kLaplacianBack + 2;
  for (long p = from; p <= to && p < (long)levelStart_.size(); p++) {
    const size_t end = p + 1 < (long)levelStart_.size() ? levelStart_[p + 1] : candidates_.size();
    for (size_t i = levelStart_[p]; i < end; i++) {
      Candidate &q = candidates_[i];
      float u, v;
      // A candidate that falls outside level j keeps 0 for that level.
      if (insideLaplacianLevel(size.width, size.height, factors_[j], q.x, q.y, u, v))
        q.samples[j - firstSampled(q.level)] = L->getValue(u, v);
    }
  }
}

void PyramidScan::finish(FeatureList &list) {
  const size_t N = scanCount_;
  // With fewer than two scanned levels there are no buckets, so only the count line is printed.
  if (N < 2) {
    reportOut() << "cgood 0 cbad 0 all 0" << std::endl;
    return;
  }
  std::vector<FeatureList> buckets(N - 1);
  long good = 0, bad = 0;
  std::vector<float> V;
  V.reserve(levelCount_);
  for (const Candidate &q : candidates_) {
    // The profile as the sampled levels see the point; levels below the
    // first sampled one only count (their values are never read).
    const long end = (long)q.level + (long)kLaplacianAhead;
    const long first = firstSampled(q.level);
    V.clear();
    for (long i = 0; i < (long)levelCount_ && i < end; i++) {
      const LevelSize &size = laplacians_[i];
      float u, v;
      if (size.present &&
          insideLaplacianLevel(size.width, size.height, factors_[i], q.x, q.y, u, v))
        V.push_back(i >= first ? q.samples[i - first] : 0.0f);
    }
    float s = 0;
    const int k = laplacianPeak(V, factors_, (unsigned)q.level, kLaplacianBack, end, s);
    // Peaks at index 0 or beyond the last bucket count as rejected.
    if (k < 1 || (size_t)k >= buckets.size()) {
      bad++;
      continue;
    }
    float a = q.a, b = q.b, cc = q.c;
    if (type_ == 1) {
      float e1, e2;
      // A moment matrix without a sound inverse square root gives no
      // usable shape: the candidate is rejected.
      if (!q.shaped || !invSqrRoot(a, b, cc, e1, e2)) {
        bad++;
        continue;
      }
    }
    good++;
    // The interpolated Laplacian scale gives the corner scale 3s and the double scale 2s.
    CornerDescriptor *rec = new CornerDescriptor(q.x, q.y, q.response, 3 * s);
    rec->initd();
    rec->lapLevel = k;
    rec->doubleScale = 2 * s;
    rec->levelFactor = factors_[q.level];
    rec->point_type = type_;
    rec->pyrLevel = q.level;
    rec->mi11 = a;
    rec->mi12 = rec->mi21 = b;
    rec->mi22 = cc;
    buckets[k].push_back(rec);
  }
  candidates_.clear();
  reportOut() << "cgood " << good << " cbad " << bad << " all " << good + bad << std::endl;
  // Duplicates are removed across neighbouring buckets before the records are appended bucket by
  // bucket.
  removeBucketDuplicates(buckets, factors_);
  for (const FeatureList &bucket : buckets) list.insert(list.end(), bucket.begin(), bucket.end());
}
