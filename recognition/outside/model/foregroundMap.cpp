/*
 * Filters a cue's interest points, together with their features and patches, down to those that
 * lie on a segmentation map's foreground.
 */
#include "recognition/outside/model/foregroundMap.h"

bool mapLimitsFeatures(const OpGrayImage &map, int width, int height) {
  if (map.width() != width || map.height() != height || width <= 0 || height <= 0) return false;
  return map.getMax() > 0;
}

void keepForeground(const OpGrayImage &map, int width, int height, CueExtraction &ex) {
  if (!mapLimitsFeatures(map, width, height)) return;
  CueExtraction kept;
  // Patches are filtered only when there is one per point; features are kept by index whenever one
  // exists.
  const bool withPatches = ex.patches.size() == ex.points.size();
  for (size_t i = 0; i < ex.points.size(); i++) {
    const InterestPoint &p = ex.points[i];
    if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height || !(map(p.x, p.y) > 0)) continue;
    kept.points.push_back(p);
    if (i < ex.features.size()) kept.features.push_back(ex.features[i]);
    if (withPatches) kept.patches.push_back(ex.patches[i]);
  }
  ex = kept;
}
