// Neighbour-order analysis and scale and translation voting.
#include "matching/voting.h"

#include <cmath>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "matching/descriptorMatching.h"

namespace {

// Length cap of every candidate list, and also the number of order positions that both passes read
// from each list.
const int kMostCandidates = 40;
const float kConsistentOrder = 50;  // R below this: a consistent pair
// R value for a pair that neither pass listed; it is above kConsistentOrder, so such a pair is
// never examined further.
const float kNoOrder = 200;
const float kNeighbourhood = 5;     // neighbours closer than 5 x cornerScale
const float kSimilar = 90000;       // matchScale: descriptor distance limit
// Subtracted from both coordinates of a list1 record before dividing by the trial scale in
// matchScale.
const float kOffset = 80;
const int kCell = 10;               // a vote cell covers 10 x 10 pixels of translation

// A pair of records of different descriptor length never matches: its
// distance is beyond every threshold.
float distanceOrNone(const CornerDescriptor *a, const CornerDescriptor *b) {
  float d;
  // INFINITY makes every later `d < limit` test false, so orderCandidates and matchScale skip a
  // pair that descriptorDistance rejects.
  return descriptorDistance(a, b, d) ? d : INFINITY;
}

// Candidate list of one row (or column): starts with index 0; each index
// whose distance is below thr is inserted before the first listed one with a
// larger distance among the first 40, or appended while fewer than 40 are
// listed.
template <class Dist>
std::vector<int> orderCandidates(int n, float thr, Dist dist) {
  std::vector<int> C{0};
  for (int j = 0; j < n; j++) {
    const float d = dist(j);
    // The negated test also skips NaN distances.
    if (!(d < thr)) continue;
    bool placed = false;
    // Only the first 40 entries are searched, but inserts can grow the vector past 40; callers
    // read only the first 40, so anything pushed beyond them is ignored.
    for (size_t k = 0; k < C.size() && k < (size_t)kMostCandidates; k++)
      if (dist(C[k]) > d) {
        C.insert(C.begin() + k, j);
        placed = true;
        break;
      }
    // A distance not below any listed one is appended only while fewer than 40 are listed; with 40
    // listed it is dropped.
    if (!placed && C.size() < (size_t)kMostCandidates) C.push_back(j);
  }
  return C;
}

FloatGrid squaredDistances(const FeatureList &list) {
  const int n = (int)list.size();
  // A symmetric n x n grid with a zero diagonal, computed once per list and reused for every
  // neighbourhood query.
  FloatGrid P(n, n, 0.0f);
  for (int a = 0; a < n; a++)
    for (int b = 0; b < n; b++) {
      const float dx = list[a]->x - list[b]->x, dy = list[a]->y - list[b]->y;
      P(a, b) = dx * dx + dy * dy;
    }
  return P;
}

// Indices k != i, ascending, within 5 x the scale of record i.
std::vector<int> neighbours(const FeatureList &list, const FloatGrid &P, int i) {
  const float reach = kNeighbourhood * list[i]->cornerScale;
  // Worked case: cornerScale 1.5 gives reach 7.5 and 56.25, truncated to 56, so a record is a
  // neighbour only when its squared distance is below 56.
  const double limit = std::trunc((double)(reach * reach));
  std::vector<int> N;
  for (int k = 0; k < (int)list.size(); k++)
    if (k != i && P(i, k) < limit) N.push_back(k);
  return N;
}

}  // namespace

FloatGrid neighbourOrder(const FeatureList &list1, const FeatureList &list2, float thr) {
  const int s1 = (int)list1.size(), s2 = (int)list2.size();
  FloatGrid D(s1, s2, 0.0f), R(s1, s2, kNoOrder);
  // With an empty list there is no order position to enter.
  if (s1 == 0 || s2 == 0) return R;
  // All s1 x s2 distances are computed once; both passes read D instead of calling
  // descriptorDistance again.
  for (int i = 0; i < s1; i++)
    for (int j = 0; j < s2; j++) D(i, j) = distanceOrNone(list1[i], list2[j]);
  for (int i = 0; i < s1; i++) {
    reportOut() << "\rdescriptor " << i << std::flush;
    const std::vector<int> C = orderCandidates(s2, thr, [&](int j) { return D(i, j); });
    // The forward pass assigns, replacing the initial 200 by the position.
    for (size_t k = 0; k < C.size() && k < (size_t)kMostCandidates; k++) R(i, C[k]) = (float)k;
  }
  reportOut() << std::endl;
  for (int j = 0; j < s2; j++) {
    reportOut() << "\rdescriptor " << j << std::flush;
    const std::vector<int> C = orderCandidates(s1, thr, [&](int i) { return D(i, j); });
    // The backward pass adds to the entry. Listed 3rd forward and 5th backward gives 8, below 50.
    // Listed only forward at 3 gives 3. Listed only backward at 2 gives 202.
    for (size_t k = 0; k < C.size() && k < (size_t)kMostCandidates; k++) R(C[k], j) += (float)k;
  }
  return R;
}

void matchDescriptorsNearest(const FeatureList &list1, const FeatureList &list2, float thr,
                             std::istream &answers) {
  const int s1 = (int)list1.size(), s2 = (int)list2.size();
  const FloatGrid R = neighbourOrder(list1, list2, thr);
  const FloatGrid P = squaredDistances(list1), Q = squaredDistances(list2);
  for (int i = 0; i < s1; i++) {
    reportOut() << "\rdescriptor " << i << std::flush;
    // N1 depends only on i, so it is built once outside the j loop.
    const std::vector<int> N1 = neighbours(list1, P, i);
    for (int j = 0; j < s2; j++) {
      // Only pairs below 50 go on, and N2 is built just for them.
      if (!(R(i, j) < kConsistentOrder)) continue;
      const std::vector<int> N2 = neighbours(list2, Q, j);
      computeVotes(list1, list2, i, j, N1, N2, R, answers);
    }
  }
  reportOut() << 0 << std::endl;
}

int computeVotes(const FeatureList &, const FeatureList &, int, int, const std::vector<int> &N1,
                 const std::vector<int> &N2, const FloatGrid &R, std::istream &answers) {
  size_t pairs = 0;
  for (int a : N1)
    for (int b : N2)
      if (R(a, b) < kConsistentOrder) pairs++;
  reportOut() << N1.size() << "  " << N2.size() << std::endl
              << pairs << "  " << pairs << std::endl;
  // Pauses until one character is read from answers.
  answers.get();
  return 1;
}

void angleOrder(const FeatureList &, int, std::vector<int> &) {}

void putVote(ImageContent *votes, float x, float y, float w) {
  // A NaN or infinite coordinate gives no vote.
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  const float fx0 = std::floor(x), fy0 = std::floor(y);
  const int rows = (int)votes->y(), cols = (int)votes->x();
  // Both cells ix+1 and iy+1 must exist. With 20 columns, x = 18.7 votes into columns 18 and 19,
  // while x = 19.2 is rejected.
  if (fy0 < 0 || fy0 >= rows - 1 || fx0 < 0 || fx0 >= cols - 1) return;
  const int ix = (int)fx0, iy = (int)fy0;
  const float fx = x - fx0, fy = y - fy0;
  // The four weights sum to w. For x = 2.25, y = 3.5, w = 1, row 3 gets 0.375 at column 2 and
  // 0.125 at column 3, and row 4 gets the same.
  votes->fel[iy][ix] += w * (1 - fx) * (1 - fy);
  votes->fel[iy + 1][ix] += w * (1 - fx) * fy;
  votes->fel[iy][ix + 1] += w * fx * (1 - fy);
  votes->fel[iy + 1][ix + 1] += w * fx * fy;
}

void matchScale(std::vector<ImageContent *> &votes, const FeatureList &list1,
                const FeatureList &list2, const std::vector<float> &scales, int k) {
  // An out-of-range k returns before any vote.
  if (k < 0 || k >= (int)votes.size() || k >= (int)scales.size()) return;
  const float s = 1 / scales[k];
  for (size_t i = 0; i < list1.size(); i++) {
    reportOut() << "\r corner " << i << " of " << list1.size() << "    " << std::flush;
    // For trial scale 0.5, s = 2, so x = 100 gives ex = 40.
    const float ex = s * (list1[i]->x - kOffset), ey = s * (list1[i]->y - kOffset);
    for (size_t j = 0; j < list2.size(); j++) {
      const float d = distanceOrNone(list1[i], list2[j]);
      if (!(d < kSimilar)) continue;
      const float dx = list2[j]->x - ex, dy = list2[j]->y - ey;
      // The weight falls with descriptor distance: d = 0 gives 1 and d = 9 gives 0.1. Translations
      // are binned into 10-pixel cells, so dx = 35 lands at column 3.5, split between columns 3
      // and 4. Only positive dx and dy vote.
      if (dx > 0 && dy > 0) putVote(votes[k], dx / kCell, dy / kCell, 1 / (d + 1));
    }
  }
}

void matchScale(std::vector<ImageContent *> &votes, const std::vector<FeatureList> &groups1,
                const std::vector<FeatureList> &groups2, const std::vector<float> &scales,
                std::istream &answers) {
  for (const FeatureList &a : groups1)
    for (const FeatureList &b : groups2) {
      if (a.empty() || b.empty()) continue;
      // Groups come from groupByScale, so each group's first record carries the scale of the whole
      // group.
      const float s1 = a[0]->cornerScale, s2 = b[0]->cornerScale, r = s1 / s2;
      for (size_t k = 0; k < scales.size(); k++) {
        const float c = r / scales[k];
        // m is min(c, 1/c). For r = 1, trial 0.98 gives m = 0.98 and votes, while trial 1.372
        // gives 0.729 and is skipped. A pair may vote at several trial scales.
        const float m = c <= 1 ? c : 1 / c;
        if (!(m > 0.9f)) continue;
        reportOut() << std::endl << " d1 " << s1 << " d2 " << s2 << "  sc " << r << std::endl;
        matchScale(votes, a, b, scales, (int)k);
      }
    }
  // Every image is written under the same file name, so each write replaces the previous one, and
  // the pause allows it to be viewed.
  for (size_t k = 0; k < votes.size() && k < scales.size(); k++) {
    votes[k]->normalize(0, 0.01f);
    votes[k]->write("Hsimil.pgm");
    reportOut() << "Hsimil " << scales[k] << std::endl;
    answers.get();
  }
}

std::vector<FeatureList> groupByScale(const FeatureList &list) {
  std::vector<FeatureList> groups;
  for (CornerDescriptor *r : list) {
    // Only adjacent equal scales share a group: scales 2, 2, 3, 2 give the groups [2, 2], [3] and
    // [2].
    if (groups.empty() || r->cornerScale != groups.back()[0]->cornerScale) groups.emplace_back();
    groups.back().push_back(r);
  }
  return groups;
}

void matchWheels(ImageContent *, ImageContent *image2, const FeatureList &list1,
                 const FeatureList &list2, std::istream &answers) {
  // Vote cells cover 10 x 10 pixels of image2, so a 95-pixel side gives 9 cells.
  const int rows = image2 ? (int)image2->y() / kCell : 0;
  const int cols = image2 ? (int)image2->x() / kCell : 0;
  if (rows < 1 || cols < 1) {
    reportOut() << "matchWheels: second image under " << kCell << " pixels, no votes"
                << std::endl;
    return;
  }
  std::vector<ImageContent *> votes;
  std::vector<float> scales;
  // The cast after the double product yields 0.5, 0.7, 0.98, 1.372 and 1.9208; the next value,
  // 2.689, ends the loop, leaving five vote images.
  for (float s = 0.5f; s < 2.5f; s = (float)(s * 1.4)) {
    ImageContent *v = new ImageContent(rows, cols);
    v->set(0.0f);
    votes.push_back(v);
    scales.push_back(s);
  }
  matchScale(votes, groupByScale(list1), groupByScale(list2), scales, answers);
  for (ImageContent *v : votes) delete v;
}
