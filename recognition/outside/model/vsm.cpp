#include "recognition/outside/model/vsm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <queue>

#include "ImageContent/parallelFor.h"
#include "ImageContent/report.h"
#include "recognition/outside/model/voteIndex.h"

namespace {

const int kMaxShiftIterations = 20;
const size_t kMaxVotes = 0xffffffffu;
// A space keeps one source for every vote once it has this many votes and
// fewer than this many votes a source (each shared source costs 4 bytes a
// vote for its number, and a source 20 bytes, up to twice that as its list
// grows).
const size_t kLeastVotesToJudge = 4096;
const size_t kVotesPerSharedSource = 4;
// The learnt object figure: pixels per cell at scale 1, and the largest
// half extent kept (larger ones come from a broken table).
const float kFigureCell = 2.0f;
const float kMaxFigureHalf = 2000.0f;
// The share of a vote's figure mass the object figure carries: it decides
// the pixels no matched region covers, and is too little to change the
// regions' own verdict where they lie or the MDL score (a tenth already let
// clutter at large scales pass the minimum savings).
const float kFigureShare = 0.01f;
// Hypotheses on one object differ in scale by less than this factor; maxima
// of other scales in a box are as often clutter the box happens to hold.
const float kMergeScaleRatio = 1.3f;
// Merged maxima of at least this share of the strongest one's score move
// its centre; weaker ones are mostly stray votes to one side.
const float kRecentreShare = 0.5f;
// The share of a smaller hypothesis' box inside a selected one's at which
// MDL selection takes it for a part of that object.
const float kPartInside = 0.8f;

// Whether h, weaker than o, is centred in o's box at about o's scale: a
// second maximum of the same object.
bool centredInBox(const Hypothesis &h, const Hypothesis &o) {
  const float ratio = h.dScale / o.dScale;
  return h.x >= o.nBoxX1 && h.x < o.nBoxX1 + o.nBoxWidth && h.y >= o.nBoxY1 &&
         h.y < o.nBoxY1 + o.nBoxHeight && ratio <= kMergeScaleRatio &&
         ratio >= 1 / kMergeScaleRatio;
}

// Whether h is smaller than o and lies mostly in o's box: a part of o's
// object seen as a smaller object.
bool partOf(const Hypothesis &h, const Hypothesis &o) {
  if (!(h.dScale < o.dScale)) return false;
  const long w = (long)std::min(h.nBoxX1 + h.nBoxWidth, o.nBoxX1 + o.nBoxWidth) -
                 std::max(h.nBoxX1, o.nBoxX1);
  const long ht = (long)std::min(h.nBoxY1 + h.nBoxHeight, o.nBoxY1 + o.nBoxHeight) -
                  std::max(h.nBoxY1, o.nBoxY1);
  const long area = (long)h.nBoxWidth * h.nBoxHeight;
  return w > 0 && ht > 0 && area > 0 && (double)(w * ht) >= kPartInside * (double)area;
}

// A hypothesis' MDL score as last computed; higher first, then lower index.
struct MDLBound {
  float score;
  int index;
  bool operator<(const MDLBound &o) const {
    return score < o.score || (score == o.score && index > o.index);
  }
};

// Kernel half sizes of the mean-shift at object scale s: a tenth of the
// object's larger side (at least one bin) and a scale step (at least 10%).
float spatialRadius(const RecoValues &r, int binSize, float s) {
  return std::max((float)binSize, 0.1f * (float)std::max(r.objWidth, r.objHeight) * s);
}
float scaleRadius(const RecoValues &r, float s) { return std::max(r.scaleStep, 0.1f * s); }

}  // namespace

void VSM::createVotingSpace(int width, int height, int binSize, float lo, float hi, int nSteps,
                            bool verbose) {
  m_width = std::max(width, 0);
  m_height = std::max(height, 0);
  m_binSize = std::max(binSize, 1);
  m_lo = lo;
  m_hi = hi;
  // Panels can be typed into anything: the space never grows beyond its
  // stated size (the scale bins then become wider).
  m_steps = std::min(std::max(nSteps, 1), kMaxScaleSteps);
  if (!std::isfinite(lo) || !std::isfinite(hi) || hi > kMaxObjectScale + 1) {
    m_lo = 0;
    m_hi = 0;  // an empty range: no vote is counted
  }
  m_binsX = (m_width + m_binSize - 1) / m_binSize;
  m_binsY = (m_height + m_binSize - 1) / m_binSize;
  m_bins.assign((size_t)m_binsX * m_binsY * m_steps, 0.0f);
  dropVotes();
  if (verbose)
    reportOut() << "  Voting space: " << m_binsX << " x " << m_binsY << " x " << m_steps
                << " bins." << std::endl;
}

long VSM::binIndex(const HoughVote &v) const {
  if (!std::isfinite(v.x()) || !std::isfinite(v.y()) || !std::isfinite(v.scale()) ||
      !std::isfinite(v.getWeight()))
    return -1;
  if (v.x() < 0 || v.y() < 0 || v.x() >= m_width || v.y() >= m_height) return -1;
  if (!(m_hi > m_lo) || v.scale() < m_lo || v.scale() >= m_hi) return -1;
  const int bx = (int)(v.x() / m_binSize), by = (int)(v.y() / m_binSize);
  const int bs = std::min((int)((v.scale() - m_lo) / (m_hi - m_lo) * m_steps), m_steps - 1);
  if (bx >= m_binsX || by >= m_binsY || bs < 0) return -1;
  return ((long)bs * m_binsY + by) * m_binsX + bx;
}

void VSM::addVote(const HoughVote &vote) {
  const long b = binIndex(vote);
  // Hypotheses name their votes by 32-bit indices (160 GB of votes).
  if (b < 0 || m_places.size() >= kMaxVotes) return;
  m_bins[(size_t)b] += vote.getWeight();
  m_places.push_back(VotePlace{vote.x(), vote.y(), vote.scale(), vote.getWeight()});
  m_occurrenceOf.push_back(vote.getOccurrenceIdx());
  keepSource(vote, m_places.size());
}

void VSM::addVotes(const std::vector<std::vector<HoughVote>> &lists) {
  // What addVote does vote after vote, in three parts side by side, each
  // over all votes in their order: the bins' sums, the places and
  // occurrences, the sources.
  const size_t before = m_places.size();
  const size_t room = before < kMaxVotes ? kMaxVotes - before : 0;
  // visit(vote, its bin, the votes kept with it) for every vote kept.
  auto forEachKept = [&](auto &&visit) {
    size_t n = 0;
    for (const std::vector<HoughVote> &votes : lists)
      for (const HoughVote &v : votes) {
        const long b = binIndex(v);
        if (b < 0) continue;
        if (n == room) return;
        visit(v, b, before + ++n);
      }
  };
  parallelFor(3, [&](size_t part) {
    if (part == 0)
      forEachKept([&](const HoughVote &v, long b, size_t) { m_bins[(size_t)b] += v.getWeight(); });
    else if (part == 1)
      forEachKept([&](const HoughVote &v, long, size_t) {
        m_places.push_back(VotePlace{v.x(), v.y(), v.scale(), v.getWeight()});
        m_occurrenceOf.push_back(v.getOccurrenceIdx());
      });
    else
      forEachKept([&](const HoughVote &v, long, size_t votes) { keepSource(v, votes); });
  });
}

void VSM::keepSource(const HoughVote &vote, size_t votes) {
  const VoteSource source{vote.value(), vote.getFeatureIdx(), vote.getClusterIdx(), vote.getTag(),
                          vote.getCueIdx()};
  if (m_sourcePerVote) {
    m_sources.push_back(source);
    return;
  }
  const VoteSource *last = m_sources.empty() ? nullptr : &m_sources.back();
  // Compared bit for bit: a value that is not a number still starts its own
  // source and comes back as it was.
  if (!last || std::memcmp(last, &source, sizeof source) != 0) {
    // Votes that share their sources little (clusters of one or two
    // occurrences) keep one source a vote instead, without the numbers:
    // their rest then takes 24 bytes, no more than it would shared.
    if (m_sources.size() == m_sources.capacity() && votes >= kLeastVotesToJudge &&
        m_sources.size() * kVotesPerSharedSource > votes) {
      std::vector<VoteSource> perVote;
      perVote.reserve(std::max(m_reservedVotes, votes));
      for (uint32_t k : m_sourceOf) perVote.push_back(m_sources[k]);
      perVote.push_back(source);
      m_sources.swap(perVote);
      std::vector<uint32_t>().swap(m_sourceOf);
      m_sourcePerVote = true;
      return;
    }
    m_sources.push_back(source);
  }
  m_sourceOf.push_back((uint32_t)(m_sources.size() - 1));
}

void VSM::reserveVotes(size_t n) {
  m_reservedVotes = m_places.size() + n;
  m_places.reserve(m_reservedVotes);
  (m_sourcePerVote ? (void)m_sources.reserve(m_reservedVotes) : m_sourceOf.reserve(m_reservedVotes));
  m_occurrenceOf.reserve(m_reservedVotes);
}

const VSM::VoteSource &VSM::sourceOf(size_t k) const {
  return m_sources[m_sourcePerVote ? k : m_sourceOf[k]];
}

HoughVote VSM::vote(size_t k) const {
  const VotePlace &p = m_places[k];
  const VoteSource &s = sourceOf(k);
  return HoughVote(p.x, p.y, p.scale, p.weight, s.value, s.feature, s.cluster, m_occurrenceOf[k],
                   s.tag, s.cue);
}

void VSM::dropVotes() {
  std::vector<VotePlace>().swap(m_places);
  std::vector<uint32_t>().swap(m_sourceOf);
  std::vector<int>().swap(m_occurrenceOf);
  std::vector<VoteSource>().swap(m_sources);
  m_sourcePerVote = false;
  m_reservedVotes = 0;
}

FloatPlane VSM::positionDensity() const {
  FloatPlane density(m_binsX, m_binsY);
  for (int s = 0; s < m_steps; s++)
    for (int by = 0; by < m_binsY; by++)
      for (int bx = 0; bx < m_binsX; bx++)
        density.at(bx, by) = std::max(density.at(bx, by),
                                      m_bins[((size_t)s * m_binsY + by) * m_binsX + bx]);
  return density;
}

std::vector<Hypothesis> VSM::findHypotheses(float threshold,
                                            std::vector<std::vector<HoughVote>> &support) const {
  std::vector<std::vector<uint32_t>> indices;
  std::vector<Hypothesis> hypos = findHypotheses(threshold, indices);
  support.assign(indices.size(), {});
  for (size_t h = 0; h < indices.size(); h++) {
    support[h].reserve(indices[h].size());
    for (uint32_t k : indices[h]) support[h].push_back(vote(k));
    std::vector<uint32_t>().swap(indices[h]);
  }
  return hypos;
}

std::vector<Hypothesis> VSM::findHypotheses(float threshold,
                                            std::vector<std::vector<uint32_t>> &support) const {
  std::vector<Hypothesis> hypos;
  support.clear();
  const float step = (m_hi - m_lo) / m_steps;
  auto at = [&](const std::vector<float> &space, int s, int y, int x) {
    return space[((size_t)s * m_binsY + y) * m_binsX + x];
  };
  // Votes of one object spread over neighbouring bins: maxima are sought on
  // the sums over each bin's 3x3x3 neighbourhood, the extent of the smallest
  // mean-shift kernel.
  // Row by row on the cores (each bin's sum in the same order).
  std::vector<float> mass(m_bins.size(), 0.0f);
  const size_t rows = (size_t)m_steps * (size_t)std::max(m_binsY, 0);
  parallelFor(rows, [&](size_t row) {
    const int s = (int)(row / (size_t)m_binsY), by = (int)(row % (size_t)m_binsY);
    for (int bx = 0; bx < m_binsX; bx++) {
      double sum = 0;
      for (int ds = -1; ds <= 1; ds++)
        for (int dy = -1; dy <= 1; dy++)
          for (int dx = -1; dx <= 1; dx++) {
            const int ns = s + ds, ny = by + dy, nx = bx + dx;
            if (ns >= 0 && ny >= 0 && nx >= 0 && ns < m_steps && ny < m_binsY && nx < m_binsX)
              sum += at(m_bins, ns, ny, nx);
          }
      mass[((size_t)s * m_binsY + by) * m_binsX + bx] = (float)sum;
    }
  }, 4);
  // A search's score is the weight its kernel holds where it ends, and a
  // search may climb far from where it starts: the kernel of a large object
  // reaches several bins further than the 3x3x3 sums, so a maximum whose sum
  // is far under the threshold can still end in a kernel that holds it.
  // Every maximum starts a search, whatever the threshold, so that a search
  // at a threshold finds the hypotheses one without it finds at or above it.
  // The local maxima in bin order; each one's mean-shift is independent of
  // the others' and runs on the cores, then the searches are taken in order.
  struct Maximum {
    int s, by, bx;
  };
  // Found row by row on the cores, then taken in bin order.
  std::vector<std::vector<Maximum>> rowMaxima(rows);
  parallelFor(rows, [&](size_t row) {
    const int s = (int)(row / (size_t)m_binsY), by = (int)(row % (size_t)m_binsY);
    std::vector<Maximum> &maxima = rowMaxima[row];
    for (int bx = 0; bx < m_binsX; bx++) {
      const float v = at(mass, s, by, bx);
      if (!(v > 0)) continue;
      // A local maximum of its 3x3x3 neighbourhood; among equal sums the
      // bin with more votes of its own wins, then the first bin.
      const float own = at(m_bins, s, by, bx);
      bool isMax = true;
      for (int ds = -1; ds <= 1 && isMax; ds++)
        for (int dy = -1; dy <= 1 && isMax; dy++)
          for (int dx = -1; dx <= 1 && isMax; dx++) {
            const int ns = s + ds, ny = by + dy, nx = bx + dx;
            if ((!ds && !dy && !dx) || ns < 0 || ny < 0 || nx < 0 || ns >= m_steps ||
                ny >= m_binsY || nx >= m_binsX)
              continue;
            const float n = at(mass, ns, ny, nx), nOwn = at(m_bins, ns, ny, nx);
            const bool earlier = (ns < s) || (ns == s && (ny < by || (ny == by && nx < bx)));
            if (n > v || (n == v && (nOwn > own || (nOwn == own && earlier)))) isMax = false;
          }
      if (!isMax) continue;
      maxima.push_back({s, by, bx});
    }
  }, 4);
  std::vector<Maximum> maxima;
  for (const std::vector<Maximum> &found : rowMaxima)
    maxima.insert(maxima.end(), found.begin(), found.end());
  std::vector<std::vector<Maximum>>().swap(rowMaxima);
  // Each search keeps the indices of the votes in its final kernel.
  struct Search {
    float x = 0, y = 0, sc = 0;
    double score = 0;
    std::vector<uint32_t> inside;
  };
  // The votes indexed by boxes of place and scale (twice the bin size wide,
  // half a scale step deep), so that a kernel tests only the votes of the
  // boxes it overlaps; it takes them in the votes' order, so the sums are
  // those of a scan of all votes.
  const VoteIndex index(m_places, 2.0 * m_binSize > 1 ? 2.0 * m_binSize : 1.0,
                        step / 2 > 1e-3 ? step / 2 : 1e-3);
  // The maxima are searched in batches, each batch side by side and then
  // taken in order: only one batch's kernels of vote indices are held at
  // once (a search may end with a large share of all votes in its kernel).
  const size_t kBatch = 16 * (size_t)workerThreads();
  for (size_t from = 0; from < maxima.size(); from += kBatch) {
    std::vector<Search> searches(std::min(kBatch, maxima.size() - from));
    // A kernel's radii grow with its scale, and with them the votes it
    // holds: the searches start largest scale first, one at a time, so
    // that no long one is left to run alone at the batch's end.
    std::vector<size_t> order(searches.size());
    for (size_t j = 0; j < order.size(); j++) order[j] = j;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return maxima[from + a].s > maxima[from + b].s;
    });
    parallelForEach(searches.size(), [&](size_t o) {
      // Mean-shift from the bin centre.
      const size_t j = order[o];
      const size_t m = from + j;
      Search &r = searches[j];
      float x = (maxima[m].bx + 0.5f) * m_binSize, y = (maxima[m].by + 0.5f) * m_binSize;
      float sc = m_lo + (maxima[m].s + 0.5f) * step;
      double score = 0;
      // The kernel's votes, each step's in place of the last one's: a
      // large object's kernel holds millions.
      std::vector<uint32_t> &near = r.inside;
      std::vector<uint64_t> marks;
      for (int it = 0; it < kMaxShiftIterations; it++) {
        const float rxy = spatialRadius(m_reco, m_binSize, sc), rs = scaleRadius(m_reco, sc);
        double sw = 0, sx = 0, sy = 0, ss = 0;
        index.inside(x, y, sc, rxy, rs, near, marks);
        for (uint32_t k : near) {
          const VotePlace &vote = m_places[k];
          const double w = vote.weight;
          sw += w;
          sx += w * vote.x;
          sy += w * vote.y;
          ss += w * vote.scale;
        }
        score = sw;
        if (!(sw > 0)) break;
        const float nx = (float)(sx / sw), ny = (float)(sy / sw), ns = (float)(ss / sw);
        const bool settled = std::fabs(nx - x) < 0.5f && std::fabs(ny - y) < 0.5f &&
                             std::fabs(ns - sc) < 0.005f;
        x = nx;
        y = ny;
        sc = ns;
        if (settled) break;
      }
      r.x = x;
      r.y = y;
      r.sc = sc;
      r.score = score;
      // A kept kernel's votes stay until the search ends: without the room
      // their list grew into.
      if (!(score >= threshold))
        r.inside = std::vector<uint32_t>();
      else
        r.inside.shrink_to_fit();
    });
    for (Search &r : searches) {
      const float x = r.x, y = r.y, sc = r.sc;
      const double score = r.score;
      if (!(score >= threshold)) continue;
      std::vector<uint32_t> inside;
      inside.swap(r.inside);

      // Searches that end on the same maximum give one hypothesis.
      bool duplicate = false;
      for (size_t h = 0; h < hypos.size() && !duplicate; h++)
        if (std::fabs(hypos[h].x - x) <= spatialRadius(m_reco, m_binSize, sc) / 2 &&
            std::fabs(hypos[h].y - y) <= spatialRadius(m_reco, m_binSize, sc) / 2 &&
            std::fabs(hypos[h].dScale - sc) <= scaleRadius(m_reco, sc) / 2) {
          duplicate = true;
          if (score > hypos[h].dScore) {
            hypos[h].dScore = (float)score;
            support[h] = std::move(inside);
          }
        }
      if (duplicate) continue;

      Hypothesis h;
      h.x = (int)std::lround(x);
      h.y = (int)std::lround(y);
      h.dScore = (float)score;
      setScaleAndBox(h, sc, m_reco.objWidth, m_reco.objHeight);
      double mirrored = 0;
      for (uint32_t k : inside)
        if (sourceOf(k).value < 0) mirrored += m_places[k].weight;
      h.bFlipped = mirrored > score / 2;
      hypos.push_back(h);
      support.push_back(std::move(inside));
    }
  }

  // Strongest first.
  std::vector<size_t> order(hypos.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return hypos[a].dScore > hypos[b].dScore; });
  std::vector<Hypothesis> sorted;
  std::vector<std::vector<uint32_t>> sortedSupport;
  for (size_t i : order) {
    sorted.push_back(hypos[i]);
    sortedSupport.push_back(std::move(support[i]));
  }
  support.swap(sortedSupport);
  mergeOnOneObject(sorted, support);
  return sorted;
}

void VSM::mergeOnOneObject(std::vector<Hypothesis> &hypos,
                           std::vector<std::vector<uint32_t>> &support) const {
  // The votes of a large, turned or tilted object do not meet in one point:
  // the search ends in several maxima over the object, the strongest often
  // off its centre. A hypothesis whose centre lies in the box of a stronger
  // one (hypotheses come strongest first) and has about its scale is taken
  // as the same object and dropped; the stronger one's centre moves to the
  // mean of theirs (of those at least half as strong), each weighted by its
  // score. Its votes and score stay its
  // own: summing the weak maxima of clutter would make one strong
  // hypothesis of them.
  std::vector<Hypothesis> kept;
  std::vector<std::vector<uint32_t>> keptSupport;
  // Per kept hypothesis: the score-weighted sums of its members' centres.
  std::vector<std::array<double, 3>> centres;
  for (size_t i = 0; i < hypos.size(); i++) {
    const Hypothesis &h = hypos[i];
    size_t into = kept.size();
    for (size_t k = 0; k < kept.size() && into == kept.size(); k++) {
      if (centredInBox(h, kept[k])) into = k;
    }
    const double w = h.dScore;
    if (into == kept.size()) {
      kept.push_back(h);
      keptSupport.push_back(std::move(support[i]));
      centres.push_back({w, w * h.x, w * h.y});
      continue;
    }
    Hypothesis &o = kept[into];
    if (h.dScore < kRecentreShare * o.dScore) continue;
    centres[into][0] += w;
    centres[into][1] += w * h.x;
    centres[into][2] += w * h.y;
    o.x = (int)std::lround(centres[into][1] / centres[into][0]);
    o.y = (int)std::lround(centres[into][2] / centres[into][0]);
    o.nBoxX1 = o.x - o.nBoxWidth / 2;
    o.nBoxY1 = o.y - o.nBoxHeight / 2;
  }
  // Scores are unchanged: the order stays strongest first.
  hypos.swap(kept);
  support.swap(keptSupport);
}

Segmentation VSM::drawSegmentation(const std::vector<HoughVote> &votes,
                                   const std::vector<InterestPoint> &points, int x0, int y0,
                                   int width, int height, int imgWidth, int imgHeight) const {
  Segmentation seg(x0, y0, width, height, imgWidth, imgHeight);
  const Occurrence uniform;  // figure share 1, no patch
  // The rows of the window each vote's region covers (none for a vote that
  // lays nothing), worked out once on the cores: a band passes over the
  // votes that miss it at the cost of reading two numbers.
  struct Rows {
    int top = std::numeric_limits<int>::max(), bottom = std::numeric_limits<int>::min();
  };
  std::vector<Rows> rows(votes.size());
  parallelFor(votes.size(), [&](size_t i) {
    const HoughVote &v = votes[i];
    const int f = v.getFeatureIdx();
    if (f < 0 || f >= (int)points.size()) return;
    const InterestPoint &p = points[(size_t)f];
    const float r = p.scale * m_regionFactor;
    if (!std::isfinite(r) || !(r >= 0) || !std::isfinite(v.getWeight())) return;
    const int ir = r < 0.5f ? 0 : (int)std::ceil(std::min(r, 1e7f));
    rows[i].top = std::max(p.y - ir, y0);
    rows[i].bottom = std::min(p.y + ir, y0 + height - 1);
  }, 1024);
  // The window in bands of rows on the cores: every pixel still sums the
  // votes in their order, so the planes are those of one pass.
  const int kBandRows = 16;
  const int bands = std::max(0, (height + kBandRows - 1) / kBandRows);
  parallelFor((size_t)bands, [&](size_t band) {
    const int bandTop = y0 + (int)band * kBandRows;
    const int bandBottom = std::min(bandTop + kBandRows, y0 + height) - 1;
    std::vector<Occurrence::Axis> columns;
    std::vector<float> upper, lower;
    for (size_t i = 0; i < votes.size(); i++) {
      if (rows[i].bottom < bandTop || rows[i].top > bandBottom) continue;
      const HoughVote &v = votes[i];
      const int f = v.getFeatureIdx();
      const int k = v.getClusterIdx(), o = v.getOccurrenceIdx();
      const bool known = k >= 0 && k < m_occurrences.numClusters() && o >= 0 &&
                         o < (int)m_occurrences.clusters[(size_t)k].size();
      const Occurrence &occ = known ? m_occurrences.clusters[(size_t)k][(size_t)o] : uniform;
      const InterestPoint &p = points[(size_t)f];
      const float r = p.scale * m_regionFactor;
      const float w = v.getWeight();
      // A mirrored vote saw the object mirrored: its patch is read mirrored.
      const float mirror = v.value() < 0 ? -1.0f : 1.0f;
      // Offsets are divided by the radius (a tiny radius would make 1 / r
      // infinite, and 0 * inf is NaN); a disc of one pixel reads the patch centre.
      auto toUnit = [r](float d) { return r > 0 ? d / r : 0.0f; };
      // A patch covers the square around the disc; a bare figure share only the disc.
      const bool square = occ.patch.size() == (size_t)kOccurrencePatchSize * kOccurrencePatchSize;
      // A region narrower than a pixel covers its own pixel alone. The loops
      // are cut to the band; the cap only keeps the int in range.
      const int ir = r < 0.5f ? 0 : (int)std::ceil(std::min(r, 1e7f));
      const int top = std::max(p.y - ir, bandTop), bottom = std::min(p.y + ir, bandBottom);
      const int left = std::max(p.x - ir, x0), right = std::min(p.x + ir, x0 + width - 1);
      if (top > bottom || left > right) continue;
      if (!square) {
        // A bare figure share is the same everywhere on the disc.
        const float figure = occ.figure;
        for (int y = top; y <= bottom; y++)
          for (int x = left; x <= right; x++) {
            const float dx = (float)(x - p.x), dy = (float)(y - p.y);
            if (dx * dx + dy * dy > r * r) continue;
            seg.pfig.at(x - x0, y - y0) += w * figure;
            seg.pgnd.at(x - x0, y - y0) += w * (1 - figure);
          }
        continue;
      }
      // A patch cell and its share of the next one, worked out once per
      // column and row of the square; the shares along the columns on the
      // two patch rows around a row, once for all rows between them.
      columns.clear();
      for (int x = left; x <= right; x++)
        columns.push_back(Occurrence::figureAxis(mirror * toUnit((float)(x - p.x))));
      const size_t nc = columns.size();
      upper.resize(nc);
      lower.resize(nc);
      int sharesOfCell = -1;
      for (int y = top; y <= bottom; y++) {
        const Occurrence::Axis row = Occurrence::figureAxis(toUnit((float)(y - p.y)));
        if (row.cell != sharesOfCell) {
          sharesOfCell = row.cell;
          for (size_t c = 0; c < nc; c++) {
            upper[c] = occ.rowShare(columns[c], row.cell);
            lower[c] = occ.rowShare(columns[c], row.cell + 1);
          }
        }
        float *fig = &seg.pfig.at(left - x0, y - y0);
        float *gnd = &seg.pgnd.at(left - x0, y - y0);
        for (size_t c = 0; c < nc; c++) {
          const float figure = Occurrence::betweenRows(upper[c], lower[c], row.next);
          fig[c] += w * figure;
          gnd[c] += w * (1 - figure);
        }
      }
    }
  });
  seg.updateSegmentation();
  return seg;
}

void VSM::learnObjectFigure() {
  size_t count = 0;
  for (const std::vector<Occurrence> &list : m_occurrences.clusters) count += list.size();
  if (m_regionFactor == m_figureFactor && count == m_figureOccurrences) return;
  m_figureFactor = m_regionFactor;
  m_figureOccurrences = count;
  m_figure = std::make_shared<FigureLearning>();
  m_figure->regionFactor = m_regionFactor;
  m_figure->reco = m_reco;
}

const VSM::ObjectFigure *VSM::objectFigure() const {
  if (!m_figure) return nullptr;
  FigureLearning &f = *m_figure;
  std::call_once(f.laid, [&] { f.figure = layObjectFigure(m_occurrences, f.regionFactor, f.reco); });
  return &f.figure;
}

VSM::ObjectFigure VSM::layObjectFigure(const OccurrenceTable &occurrences, float regionFactor,
                                       const RecoValues &reco) {
  ObjectFigure figure;
  // The regions' extent around the centre, at scale 1.
  auto radius = [&](const Occurrence &o) { return o.ratio * regionFactor; };
  // Occurrences of synthetic views lie where the warped object had them;
  // the figure is the object's own, unless the table holds nothing else.
  bool ownView = false;
  for (const std::vector<Occurrence> &list : occurrences.clusters)
    for (const Occurrence &o : list) ownView = ownView || o.tag != kSyntheticViewTag;
  auto usable = [&](const Occurrence &o) {
    const float r = radius(o);
    return std::isfinite(r) && r > 0 && std::isfinite(o.dx) && std::isfinite(o.dy) &&
           (!ownView || o.tag != kSyntheticViewTag);
  };
  float hx = 0, hy = 0;
  for (const std::vector<Occurrence> &list : occurrences.clusters)
    for (const Occurrence &o : list)
      if (usable(o)) {
        hx = std::max(hx, std::fabs(o.dx) + radius(o));
        hy = std::max(hy, std::fabs(o.dy) + radius(o));
      }
  if (!(hx > 0)) return figure;  // no usable occurrence
  // The object's box as well, which the figure is filled out to.
  hx = std::min(std::max(hx, reco.objWidth / 2.0f), kMaxFigureHalf);
  hy = std::min(std::max(hy, reco.objHeight / 2.0f), kMaxFigureHalf);
  const int nx = (int)std::ceil(2 * hx / kFigureCell), ny = (int)std::ceil(2 * hy / kFigureCell);
  if (nx <= 0 || ny <= 0) return figure;
  FloatPlane sum(nx, ny), hits(nx, ny);
  // Every occurrence lays its figure over the cells it reaches. The planes'
  // rows are taken in bands side by side, each band laying the occurrences
  // in their order over its own rows and keeping the figure values it laid;
  // the mass is then summed from them in the order of one pass (occurrence,
  // row, column), a batch of occurrences at a time. So every sum is the
  // same for any thread count.
  struct Reach {
    int cx0, cx1, cy0, cy1;
  };
  std::vector<const Occurrence *> order;
  std::vector<Reach> reach;
  for (const std::vector<Occurrence> &list : occurrences.clusters)
    for (const Occurrence &o : list) {
      if (!usable(o)) continue;
      const float r = radius(o);
      order.push_back(&o);
      reach.push_back({std::max(0, (int)std::floor((o.dx - r + hx) / kFigureCell)),
                       std::min(nx - 1, (int)std::floor((o.dx + r + hx) / kFigureCell)),
                       std::max(0, (int)std::floor((o.dy - r + hy) / kFigureCell)),
                       std::min(ny - 1, (int)std::floor((o.dy + r + hy) / kFigureCell))});
    }
  const long used = (long)order.size();
  const int kBandRows = 8;
  const size_t bands = (size_t)((ny + kBandRows - 1) / kBandRows);
  // Per band: the figure values the batch laid, and where each
  // occurrence's values end.
  std::vector<std::vector<float>> laid(bands);
  std::vector<std::vector<size_t>> ends(bands);
  auto layBand = [&](size_t b, size_t first, size_t end) {
    const int top = (int)b * kBandRows, bottom = std::min(ny, top + kBandRows) - 1;
    // Filled here, not in place: the bands' lists lie side by side.
    std::vector<float> values;
    std::vector<size_t> valueEnds;
    values.swap(laid[b]);
    valueEnds.swap(ends[b]);
    values.clear();
    valueEnds.clear();
    std::vector<float> us;
    std::vector<Occurrence::Axis> columns;
    for (size_t i = first; i < end; i++) {
      const Occurrence &o = *order[i];
      const Reach &c = reach[i];
      const int cy0 = std::max(c.cy0, top), cy1 = std::min(c.cy1, bottom);
      if (cy0 <= cy1) {
        const float r = radius(o);
        // A patch covers the square around the disc; a bare figure share
        // only the disc (as drawSegmentation lays them).
        const bool square =
            o.patch.size() == (size_t)kOccurrencePatchSize * kOccurrencePatchSize;
        us.clear();
        columns.clear();
        for (int cx = c.cx0; cx <= c.cx1; cx++) {
          us.push_back(((cx + 0.5f) * kFigureCell - hx - o.dx) / r);
          columns.push_back(Occurrence::figureAxis(us.back()));
        }
        for (int cy = cy0; cy <= cy1; cy++) {
          const float v = ((cy + 0.5f) * kFigureCell - hy - o.dy) / r;
          if (std::fabs(v) > 1) continue;
          const Occurrence::Axis row = Occurrence::figureAxis(v);
          for (size_t k = 0; k < us.size(); k++) {
            const float u = us[k];
            if (std::fabs(u) > 1 || (!square && u * u + v * v > 1)) continue;
            const float f = o.figureAt(columns[k], row);
            const int cx = c.cx0 + (int)k;
            sum.at(cx, cy) += f;
            hits.at(cx, cy) += 1;
            values.push_back(f);
          }
        }
      }
      valueEnds.push_back(values.size());
    }
    laid[b].swap(values);
    ends[b].swap(valueEnds);
  };
  const double kBatchCells = 1 << 20;  // bounds the values kept at once
  double mass = 0;
  for (size_t first = 0; first < order.size();) {
    size_t end = first;
    for (double cells = 0; end < order.size() && (end == first || cells < kBatchCells); end++)
      cells += (double)std::max(0, reach[end].cx1 - reach[end].cx0 + 1) *
               std::max(0, reach[end].cy1 - reach[end].cy0 + 1);
    parallelFor(bands, [&](size_t b) { layBand(b, first, end); });
    for (size_t i = first; i < end; i++)
      for (size_t b = 0; b < bands; b++) {
        const size_t k = i - first;
        for (size_t v = k == 0 ? 0 : ends[b][k - 1]; v < ends[b][k]; v++)
          mass += laid[b][v] * kFigureCell * kFigureCell;
      }
    first = end;
  }
  if (!used) return figure;
  for (size_t i = 0; i < sum.px.size(); i++) sum.px[i] = hits.px[i] > 0 ? sum.px[i] / hits.px[i] : 0.0f;
  // The object's box holds cells no region reached (features keep away from
  // its border and from flat parts): each takes the mean of its reached
  // neighbours, ring by ring, so the figure there follows the nearest learnt
  // one (figure inside a photo learnt whole, ground off a masked outline).
  const int bx0 = std::max(0, (int)std::floor((hx - reco.objWidth / 2.0f) / kFigureCell));
  const int bx1 = std::min(nx - 1, (int)std::ceil((hx + reco.objWidth / 2.0f) / kFigureCell) - 1);
  const int by0 = std::max(0, (int)std::floor((hy - reco.objHeight / 2.0f) / kFigureCell));
  const int by1 = std::min(ny - 1, (int)std::ceil((hy + reco.objHeight / 2.0f) / kFigureCell) - 1);
  for (bool grew = true; grew;) {
    grew = false;
    FloatPlane next = sum, nextHits = hits;
    for (int y = by0; y <= by1; y++)
      for (int x = bx0; x <= bx1; x++) {
        if (hits.at(x, y) > 0) continue;
        float total = 0;
        int n = 0;
        for (int dy = -1; dy <= 1; dy++)
          for (int dx = -1; dx <= 1; dx++) {
            const int X = x + dx, Y = y + dy;
            if (X >= 0 && Y >= 0 && X < nx && Y < ny && hits.at(X, Y) > 0) total += sum.at(X, Y), n++;
          }
        if (!n) continue;
        next.at(x, y) = total / n;
        nextHits.at(x, y) = 1;
        grew = true;
      }
    sum.px.swap(next.px);
    hits.px.swap(nextHits.px);
  }
  float area = 0;
  for (float f : sum.px) area += f * kFigureCell * kFigureCell;
  if (!(area > 0)) return figure;
  figure.cells = sum;
  figure.halfX = hx;
  figure.halfY = hy;
  figure.area = area;
  figure.massPerVote = (float)(mass / used);
  return figure;
}

void VSM::addObjectFigure(Segmentation &seg, float cx, float cy, float scale, float weight,
                          bool mirrored) const {
  if (!(scale > 0) || !std::isfinite(scale)) return;
  const float A[4] = {scale, 0, 0, scale};
  addObjectFigure(seg, cx, cy, A, weight, mirrored);
}

void VSM::addObjectFigure(Segmentation &seg, float cx, float cy, const float A[4], float weight,
                          bool mirrored) const {
  const double det = (double)A[0] * A[3] - (double)A[1] * A[2];
  if (!std::isfinite(det) || !(std::fabs(det) > 1e-12) || !(weight > 0) || !std::isfinite(weight))
    return;
  const ObjectFigure *figure = objectFigure();
  if (!figure || figure->cells.empty()) return;
  const FloatPlane &cells = figure->cells;
  // Figure mass per pixel: the votes' share spread over the object's figure
  // in this pose, times the figure there (the pose's area factor cancels).
  const float density = kFigureShare * weight * figure->massPerVote / figure->area;
  // Image offsets back to figure cells: A's inverse, in cell units.
  const float i11 = (float)(A[3] / det / kFigureCell), i12 = (float)(-A[1] / det / kFigureCell);
  const float i21 = (float)(-A[2] / det / kFigureCell), i22 = (float)(A[0] / det / kFigureCell);
  const float mx = mirrored ? -1.0f : 1.0f;
  const float hx = figure->halfX / kFigureCell, hy = figure->halfY / kFigureCell;
  for (int y = 0; y < seg.pfig.height; y++) {
    const float dy = (float)(seg.y0 + y) - cy;
    for (int x = 0; x < seg.pfig.width; x++) {
      const float dx = (float)(seg.x0 + x) - cx;
      // Cell coordinates, compared as floats first: a nearly flat pose maps
      // far outside the figure (or to no number), beyond what an int holds.
      const float u = mx * (i11 * dx + i12 * dy) + hx, v = i21 * dx + i22 * dy + hy;
      if (!(u >= 0 && v >= 0 && u < (float)cells.width && v < (float)cells.height)) continue;
      const int cxCell = std::min((int)u, cells.width - 1);
      const int cyCell = std::min((int)v, cells.height - 1);
      const float f = cells.at(cxCell, cyCell);
      seg.pfig.at(x, y) += density * f;
      seg.pgnd.at(x, y) += density * (1 - f);
    }
  }
}

Segmentation VSM::drawSegmentationOffset(const std::vector<HoughVote> &votes,
                                         const std::vector<InterestPoint> &points, int, int x0,
                                         int y0, float, int width, int height, bool, float,
                                         bool) const {
  Segmentation seg = drawSegmentation(votes, points, x0, y0, width, height, m_width, m_height);
  addVotesFigure(seg, votes);
  return seg;
}

void VSM::addVotesFigure(Segmentation &seg, const std::vector<HoughVote> &votes) const {
  double w = 0, x = 0, y = 0, s = 0, mirrored = 0;
  for (const HoughVote &v : votes) {
    const double vw = v.getWeight();
    if (!std::isfinite(vw) || !(vw > 0) || !std::isfinite(v.x()) || !std::isfinite(v.y()) ||
        !std::isfinite(v.scale()))
      continue;
    w += vw;
    x += vw * v.x();
    y += vw * v.y();
    s += vw * v.scale();
    if (v.value() < 0) mirrored += vw;
  }
  if (w > 0)
    addObjectFigure(seg, (float)(x / w), (float)(y / w), (float)(s / w), (float)w,
                    mirrored > w / 2);
  seg.updateSegmentation();
}

float VSM::mdlScore(float sumPFig, float area, float scale, float weight) const {
  float score = weight * sumPFig + (1 - weight) * area;
  if (m_reco.normalizeScale) {
    const float s = std::max(scale, m_reco.normScaleMin);
    if (s > 0) score /= s * s;
  }
  return std::isfinite(score) ? score : 0.0f;
}

float VSM::getMDLScore(float sumPFig, float area, float scale) const {
  return mdlScore(sumPFig, area, scale, m_reco.weightPFig);
}

std::vector<Hypothesis> VSM::doMDLSelection(const std::vector<Hypothesis> &hypos,
                                            const std::vector<Segmentation> &segs,
                                            float threshold, float weight,
                                            std::vector<int> &indices, bool,
                                            bool verbose,
                                            const std::function<bool(const Hypothesis &, float)> &keeps) const {
  std::vector<Hypothesis> selected;
  std::vector<int> selectedIdx;
  int w = 0, h = 0;
  for (const Segmentation &s : segs) {
    w = std::max(w, s.fullWidth);
    h = std::max(h, s.fullHeight);
  }
  // Each hypothesis' segmented pixels (test-image index and figure
  // support), in raster order.
  struct Pixels {
    std::vector<size_t> at;
    std::vector<float> pfig;
  };
  std::vector<Pixels> pixels(hypos.size());
  std::priority_queue<MDLBound> bounds;
  std::vector<char> claimed((size_t)w * h, 0);
  auto scoreOf = [&](size_t i) {
    double pf = 0;
    long area = 0;
    for (size_t k = 0; k < pixels[i].at.size(); k++)
      if (!claimed[pixels[i].at[k]]) {
        pf += pixels[i].pfig[k];
        area++;
      }
    return mdlScore((float)pf, (float)area, hypos[i].dScale, weight);
  };
  // Each hypothesis' pixels and first score on their own (nothing is
  // claimed yet), side by side; the bounds are then queued in order.
  const size_t listed = std::min(hypos.size(), indices.size());
  std::vector<float> firstScores(listed, 0.0f);
  std::vector<char> listedOnes(listed, 0);
  parallelFor(listed, [&](size_t i) {
    const int si = indices[i];
    if (si < 0 || si >= (int)segs.size()) return;
    const Segmentation &s = segs[(size_t)si];
    auto inside = [&](int x, int y) {
      const int fx = s.x0 + x, fy = s.y0 + y;
      return fx >= 0 && fy >= 0 && fx < w && fy < h && s.seg.at(x, y) > 0;
    };
    // Counted first, so that the lists are made at their size rather than
    // grown by doubling (fresh memory every time).
    size_t count = 0;
    for (int y = 0; y < s.seg.height; y++)
      for (int x = 0; x < s.seg.width; x++) count += inside(x, y);
    pixels[i].at.reserve(count);
    pixels[i].pfig.reserve(count);
    for (int y = 0; y < s.seg.height; y++)
      for (int x = 0; x < s.seg.width; x++) {
        if (!inside(x, y)) continue;
        pixels[i].at.push_back((size_t)(s.y0 + y) * w + (size_t)(s.x0 + x));
        pixels[i].pfig.push_back(s.pfig.at(x, y));
      }
    firstScores[i] = scoreOf(i);
    listedOnes[i] = 1;
  });
  for (size_t i = 0; i < listed; i++)
    if (listedOnes[i]) bounds.push({firstScores[i], (int)i});
  // Greedy: the best remaining hypothesis claims its pixels, until the best
  // score falls below the threshold. Claimed pixels only lower the others'
  // scores, so a score computed before the last claims bounds the current
  // one: a hypothesis whose fresh score reaches every other bound is the
  // best (ties go to the lower index), and only it needs rescoring.
  while (!bounds.empty()) {
    const MDLBound top = bounds.top();
    bounds.pop();
    const float score = scoreOf((size_t)top.index);
    if (!bounds.empty() && MDLBound{score, top.index} < bounds.top()) {
      bounds.push({score, top.index});
      continue;
    }
    if (!(score >= threshold)) break;
    const size_t best = (size_t)top.index;
    // A second hypothesis of one detector on an object already selected (its
    // votes split, or resampling moved it there, or a part of the object
    // seen as a smaller one) is no object of its own.
    const Hypothesis &candidate = hypos[best];
    if (std::any_of(selected.begin(), selected.end(), [&](const Hypothesis &o) {
          return o.nCategory == candidate.nCategory &&
                 (centredInBox(candidate, o) || partOf(candidate, o));
        })) {
      if (verbose)
        reportOut() << "    MDL: hypothesis " << best << " lies on a selected one" << std::endl;
      continue;
    }
    if (keeps && !keeps(candidate, score)) {
      if (verbose)
        reportOut() << "    MDL: hypothesis " << best << " explains too little per vote" << std::endl;
      continue;
    }
    for (size_t at : pixels[best].at) claimed[at] = 1;
    Hypothesis chosen = hypos[best];
    chosen.dScoreMDL = score;
    if (verbose)
      reportOut() << "    MDL: selected hypothesis " << best << " (score " << score << ")"
                  << std::endl;
    selected.push_back(chosen);
    selectedIdx.push_back(indices[best]);
  }
  indices.swap(selectedIdx);
  return selected;
}
