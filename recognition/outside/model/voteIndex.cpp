#include "recognition/outside/model/voteIndex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ImageContent/parallelFor.h"

namespace {

// At most this many boxes (four bytes each); fewer scale slabs beyond it.
const double kMaxBoxes = 8e6;

bool finite(const VotePlace &v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.scale);
}

bool inKernel(float x, float y, float s, float X, float Y, float S, float rxy, float rs) {
  return std::fabs(x - X) <= rxy && std::fabs(y - Y) <= rxy && std::fabs(s - S) <= rs;
}

}  // namespace

VoteIndex::VoteIndex(const std::vector<VotePlace> &votes, double cell, double slab,
                     size_t maxCopiedVotes)
    : m_votes(votes), m_cell(cell), m_slab(slab) {
  // The bounds of the finite votes, block by block on the cores, then
  // over the blocks (minima and maxima do not depend on the order).
  struct Bounds {
    bool any = false;
    double minX = 0, minY = 0, minS = 0, maxX = 0, maxY = 0, maxS = 0;
  };
  const size_t kBlock = 4096;
  const size_t blocks = (votes.size() + kBlock - 1) / kBlock;
  std::vector<Bounds> blockBounds(blocks);
  auto take = [](Bounds &b, double x, double y, double s) {
    if (!b.any || x < b.minX) b.minX = x;
    if (!b.any || y < b.minY) b.minY = y;
    if (!b.any || s < b.minS) b.minS = s;
    if (!b.any || x > b.maxX) b.maxX = x;
    if (!b.any || y > b.maxY) b.maxY = y;
    if (!b.any || s > b.maxS) b.maxS = s;
    b.any = true;
  };
  parallelFor(blocks, [&](size_t k) {
    for (size_t i = k * kBlock; i < std::min(votes.size(), (k + 1) * kBlock); i++)
      if (finite(votes[i])) take(blockBounds[k], votes[i].x, votes[i].y, votes[i].scale);
  });
  Bounds all;
  for (const Bounds &b : blockBounds)
    if (b.any) {
      take(all, b.minX, b.minY, b.minS);
      take(all, b.maxX, b.maxY, b.maxS);
    }
  m_minX = all.minX;
  m_minY = all.minY;
  m_minS = all.minS;
  const double maxX = all.maxX, maxY = all.maxY, maxS = all.maxS;
  m_nx = std::min(4096L, (long)std::floor((maxX - m_minX) / m_cell) + 1);
  m_ny = std::min(4096L, (long)std::floor((maxY - m_minY) / m_cell) + 1);
  m_ns = std::min(1024L, (long)std::floor((maxS - m_minS) / m_slab) + 1);
  m_ns = std::max(1L, std::min(m_ns, (long)(kMaxBoxes / ((double)m_nx * m_ny))));
  const size_t boxes = (size_t)(m_nx * m_ny * m_ns);
  auto box = [&](const VotePlace &v) {
    return (size_t)((boxOf(v.scale, m_minS, m_slab, m_ns) * m_ny +
                     boxOf(v.y, m_minY, m_cell, m_ny)) * m_nx +
                    boxOf(v.x, m_minX, m_cell, m_nx));
  };
  // Every vote's box worked out on the cores (a vote that is not finite
  // gets none), then counted and placed in the votes' order. A space too
  // large for copied entries, whose index keeps only vote numbers to save
  // memory, works each box out again in both passes instead of holding them.
  const uint32_t kNoBox = UINT32_MAX;
  const bool boxesHeld = votes.size() <= maxCopiedVotes;
  std::vector<uint32_t> boxOfVote(boxesHeld ? votes.size() : 0);
  if (boxesHeld)
    parallelFor(blocks, [&](size_t k) {
      for (size_t i = k * kBlock; i < std::min(votes.size(), (k + 1) * kBlock); i++)
        boxOfVote[i] = finite(votes[i]) ? (uint32_t)box(votes[i]) : kNoBox;
    });
  auto boxAt = [&](size_t k) {
    if (boxesHeld) return boxOfVote[k];
    return finite(votes[k]) ? (uint32_t)box(votes[k]) : kNoBox;
  };
  m_start.assign(boxes + 1, 0);
  for (size_t k = 0; k < votes.size(); k++) {
    const uint32_t b = boxAt(k);
    if (b != kNoBox) m_start[b + 1]++;
  }
  for (size_t b = 0; b < boxes; b++) m_start[b + 1] += m_start[b];
  const bool copied = m_start[boxes] <= maxCopiedVotes;
  if (copied)
    m_entries.resize(m_start[boxes]);
  else
    m_numbers.resize(m_start[boxes]);
  std::vector<uint32_t> next(m_start.begin(), m_start.end() - 1);
  for (size_t k = 0; k < votes.size(); k++) {
    const uint32_t b = boxAt(k);
    if (b == kNoBox) continue;
    const VotePlace &v = votes[k];
    const uint32_t at = next[b]++;
    if (copied)
      m_entries[at] = Entry{v.x, v.y, v.scale, (uint32_t)k};
    else
      m_numbers[at] = (uint32_t)k;
  }
}

long VoteIndex::boxOf(double v, double lo, double size, long n) const {
  const double c = std::floor((v - lo) / size);
  return c < 0 ? 0L : c >= (double)(n - 1) ? n - 1 : (long)c;
}

void VoteIndex::inside(float X, float Y, float S, float rxy, float rs, std::vector<uint32_t> &out,
                       std::vector<uint64_t> &marks) const {
  out.clear();
  if (!std::isfinite(X) || !std::isfinite(Y) || !std::isfinite(S) || !std::isfinite(rxy) ||
      !std::isfinite(rs)) {
    for (size_t k = 0; k < m_votes.size(); k++) {
      const VotePlace &v = m_votes[k];
      if (inKernel(v.x, v.y, v.scale, X, Y, S, rxy, rs)) out.push_back((uint32_t)k);
    }
    return;
  }
  // A vote the kernel takes lies within its bounds up to the rounding of
  // the float difference (a relative 2^-24): bounds widened by far more
  // than that (and than their own rounding) hold it, and the boxes of their
  // ends, in order, hold its box.
  auto margin = [](float centre, float r) { return 1e-5 * std::fabs(r) + 1e-9 * std::fabs(centre); };
  const double mx = margin(X, rxy), my = margin(Y, rxy), ms = margin(S, rs);
  const long x0 = boxOf((double)X - rxy - mx, m_minX, m_cell, m_nx);
  const long x1 = boxOf((double)X + rxy + mx, m_minX, m_cell, m_nx);
  const long y0 = boxOf((double)Y - rxy - my, m_minY, m_cell, m_ny);
  const long y1 = boxOf((double)Y + rxy + my, m_minY, m_cell, m_ny);
  const long s0 = boxOf((double)S - rs - ms, m_minS, m_slab, m_ns);
  const long s1 = boxOf((double)S + rs + ms, m_minS, m_slab, m_ns);
  for (long cs = s0; cs <= s1; cs++)
    for (long cy = y0; cy <= y1; cy++) {
      const size_t row = (size_t)((cs * m_ny + cy) * m_nx);
      const uint32_t end = m_start[row + (size_t)x1 + 1];
      if (!m_entries.empty())
        for (uint32_t e = m_start[row + (size_t)x0]; e < end; e++) {
          const Entry &v = m_entries[e];
          if (inKernel(v.x, v.y, v.s, X, Y, S, rxy, rs)) out.push_back(v.index);
        }
      else
        for (uint32_t e = m_start[row + (size_t)x0]; e < end; e++) {
          const VotePlace &v = m_votes[m_numbers[e]];
          if (inKernel(v.x, v.y, v.scale, X, Y, S, rxy, rs)) out.push_back(m_numbers[e]);
        }
    }
  putInOrder(out, marks);
}

// Few indices are sorted; more are put in order through the bitmap (every
// vote lies in one box: no index comes twice), whose scan of a word costs
// about what a sort spends on one index: it pays from one index in some
// five hundred votes on.
void VoteIndex::putInOrder(std::vector<uint32_t> &out, std::vector<uint64_t> &marks) const {
  if (out.size() < 2 || out.size() * 512 < m_votes.size()) {
    std::sort(out.begin(), out.end());
    return;
  }
  marks.resize((m_votes.size() + 63) / 64);
  size_t first = marks.size(), last = 0;
  for (uint32_t k : out) {
    marks[k >> 6] |= uint64_t(1) << (k & 63);
    first = std::min(first, (size_t)(k >> 6));
    last = std::max(last, (size_t)(k >> 6));
  }
  out.clear();
  for (size_t w = first; w <= last; w++) {
    for (uint64_t bits = marks[w]; bits; bits &= bits - 1)
      out.push_back((uint32_t)(w * 64 + (size_t)__builtin_ctzll(bits)));
    marks[w] = 0;
  }
}
