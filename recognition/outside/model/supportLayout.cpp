// Whether a hypothesis' supporting matches lay out the object: each
// supporting feature, through the occurrence it voted with, says where on
// the object it lies; a true object's features agree with one pose and
// spread over the object.
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "recognition/outside/model/detectorModel.h"

std::vector<char> DetectorModel::learntLayoutCells(int grid) const {
  // The cells of the object's learnt box that hold an occurrence of any
  // cluster: where the own photo has features to agree with.
  const RecoValues &r = settings.reco;
  std::vector<char> cells((size_t)grid * grid, 0);
  for (size_t cue = 0; cue < cueVSMs.size(); cue++)
    for (const std::vector<Occurrence> &list : cueVSMs[cue].m_occurrences.clusters)
      for (const Occurrence &oc : list) {
        const int i = layoutCell(oc.dx, r.objWidth, grid), j = layoutCell(oc.dy, r.objHeight, grid);
        if (i >= 0 && j >= 0) cells[(size_t)j * grid + i] = 1;
      }
  return cells;
}

int DetectorModel::layoutCell(float offset, int size, int grid) {
  // An occurrence offset (from the object's centre) as a column or row of
  // a grid over the object's box; -1 outside.
  const float at = (offset + size / 2.0f) * grid / (float)std::max(size, 1);
  if (!(at >= 0 && at < grid)) return -1;
  return (int)at;
}

SupportLayout DetectorModel::supportLayout(const Hypothesis &h,
                                           const std::vector<HoughVote> &votes,
                                           const ObjectPose &pose,
                                           const std::vector<char> &learntCells,
                                           int grid) const {
  // A supporting vote agrees with the pose when its feature lies within a
  // twentieth of the object's size of where the pose puts its occurrence,
  // at a scale within 1.5 of the pose's (as the pose fit counts them).
  const RecoValues &r = settings.reco;
  const float size = (float)std::max(r.objWidth, r.objHeight) * pose.scale;
  const float tol = std::max(kLayoutMinTolerance, kLayoutTolerance * size);
  std::set<std::pair<int, int>> all, agreeing;  // (cue and side, feature)
  std::vector<char> cells((size_t)grid * grid, 0);
  SupportLayout out;
  for (const HoughVote &v : votes) {
    const size_t cue = (size_t)v.getCueIdx();
    const bool mirrored = v.value() < 0;
    const std::vector<std::vector<InterestPoint>> &pts = mirrored ? pointsMirrored : points;
    const int f = v.getFeatureIdx();
    if (cue >= pts.size() || cue >= cueVSMs.size() || f < 0 || f >= (int)pts[cue].size()) continue;
    const OccurrenceTable &occ = cueVSMs[cue].m_occurrences;
    const int c = v.getClusterIdx(), o = v.getOccurrenceIdx();
    if (c < 0 || c >= occ.numClusters() || o < 0 || o >= (int)occ.clusters[(size_t)c].size())
      continue;
    const std::pair<int, int> feature{(int)cue * 2 + mirrored, f};
    all.insert(feature);
    const InterestPoint &p = pts[cue][(size_t)f];
    const Occurrence &oc = occ.clusters[(size_t)c][(size_t)o];
    const float dx = mirrored ? -oc.dx : oc.dx;
    const float x = (float)h.x + pose.shiftX + pose.a11 * dx + pose.a12 * oc.dy;
    const float y = (float)h.y + pose.shiftY + pose.a21 * dx + pose.a22 * oc.dy;
    const float s = p.scale / oc.ratio;
    if (!(std::hypot((float)p.x - x, (float)p.y - y) <= tol && s <= 1.5f * pose.scale &&
          1.5f * s >= pose.scale))
      continue;
    agreeing.insert(feature);
    const int i = layoutCell(oc.dx, r.objWidth, grid), j = layoutCell(oc.dy, r.objHeight, grid);
    if (i >= 0 && j >= 0) cells[(size_t)j * grid + i] = 1;
  }
  out.features = all.size();
  out.agreeing = agreeing.size();
  int covered = 0, learnt = 0;
  for (size_t k = 0; k < cells.size(); k++) {
    learnt += k < learntCells.size() && learntCells[k];
    covered += cells[k] && k < learntCells.size() && learntCells[k];
  }
  out.covered = learnt > 0 ? (float)covered / (float)learnt : 0.0f;
  return out;
}

bool DetectorModel::layoutAgrees(const Hypothesis &h, const std::vector<HoughVote> &votes,
                                 const ObjectPose &fitted,
                                 const std::vector<char> &learntCells) const {
  // Clutter that a detector's codebook matches here and there (fur-like or
  // window-like texture) can gather as many votes for one centre as a weak
  // true object, but its matches come from unrelated parts of the object:
  // few of them agree with any one pose, and those that do lie in a few
  // places of it. A true object's matches, even few, mostly agree.
  const RecoValues &r = settings.reco;
  if (!(r.layoutShare > 0) && !(r.layoutCover > 0)) return true;
  const SupportLayout layout = supportLayout(h, votes, fitted, learntCells, kLayoutGrid);
  if (r.layoutShare > 0 && layout.features > 0 &&
      (float)layout.agreeing < r.layoutShare * (float)layout.features)
    return false;
  return !(r.layoutCover > 0 && layout.covered < r.layoutCover);
}

void DetectorModel::dropMisfits(std::vector<Hypothesis> &hypos, std::vector<Segmentation> &segs,
                                const std::vector<char> &misfit) {
  size_t kept = 0;
  for (size_t h = 0; h < hypos.size(); h++) {
    if (h < misfit.size() && misfit[h]) continue;
    if (kept != h) {
      hypos[kept] = hypos[h];
      if (h < segs.size()) segs[kept] = std::move(segs[h]);
    }
    kept++;
  }
  hypos.resize(kept);
  if (segs.size() > kept) segs.resize(kept);
}
