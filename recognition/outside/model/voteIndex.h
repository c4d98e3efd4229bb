#ifndef RECOGNITION_OUTSIDE_MODEL_VOTEINDEX_H
#define RECOGNITION_OUTSIDE_MODEL_VOTEINDEX_H

// The votes of a voting space indexed by boxes of place and scale, so that
// a mean-shift kernel tests only the votes of the boxes it overlaps instead
// of every vote. The places and scales are copied next to each other box by
// box: a kernel reads them in a few runs of memory.

#include <cstdint>
#include <vector>

#include "recognition/outside/model/recoTypes.h"

class VoteIndex {
 public:
  // Boxes `cell` wide and high and `slab` deep in scale (both > 0).
  VoteIndex(const std::vector<VotePlace> &votes, double cell, double slab,
            size_t maxCopiedVotes = kMaxCopiedVotes);
  // Beyond this many votes the index holds only their numbers (and reads
  // their 16-byte places for a few percent more time).
  static const size_t kMaxCopiedVotes = 4000000;

  // The indices of the votes with |x - X| <= rxy, |y - Y| <= rxy and
  // |scale - S| <= rs (each difference taken in float), ascending. `marks`
  // is a scratch bitmap over the votes, all clear between calls.
  void inside(float X, float Y, float S, float rxy, float rs, std::vector<uint32_t> &out,
              std::vector<uint64_t> &marks) const;

 private:
  struct Entry {
    float x, y, s;
    uint32_t index;
  };
  long boxOf(double v, double lo, double size, long n) const;
  void putInOrder(std::vector<uint32_t> &out, std::vector<uint64_t> &marks) const;

  const std::vector<VotePlace> &m_votes;
  // Box by box (scale, row, column), each in vote order: the entries, or
  // beyond kMaxCopiedVotes only the vote numbers (the values are read from
  // the votes, a quarter of the memory).
  std::vector<Entry> m_entries;
  std::vector<uint32_t> m_numbers;
  std::vector<uint32_t> m_start;   // first entry of every box, and the end
  double m_cell, m_slab, m_minX = 0, m_minY = 0, m_minS = 0;
  long m_nx = 1, m_ny = 1, m_ns = 1;
};

#endif
