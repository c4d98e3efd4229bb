/*
 * Lays out, for each scale that is a positive finite number, a grid of circular regions centred in
 * the image with a step of spacing times the scale; the rows come from gridLine on the height and
 * the columns from gridLine on the width.
 */
#include "detectors/denseGrid.h"

#include <algorithm>
#include <cmath>

namespace {

// Positions 0 .. n-1 of a centred grid along one side: the first at least
// margin from 0, the last at most length - 1 - margin.
std::vector<float> gridLine(int length, float margin, float step) {
  const float span = (float)(length - 1) - 2 * margin;
  if (!(span >= 0)) return {};
  const int n = (int)std::floor(span / step) + 1;
  // Example: length 100, margin 4, step 12 gives span 91, n = 8 and first = 4 + (91 - 84) / 2 =
  // 7.5, so the last position is 91.5. A negative span gives no positions.
  const float first = margin + (span - (float)(n - 1) * step) / 2;
  std::vector<float> line((size_t)n);
  for (int i = 0; i < n; i++) line[(size_t)i] = first + (float)i * step;
  return line;
}

}  // namespace

float denseGridStep(const DenseGridSettings &settings, float scale) {
  return std::max(1.0f, settings.spacing * scale);
}

void denseGrid(int width, int height, const DenseGridSettings &settings, FeatureList &list) {
  for (float s : settings.scales) {
    if (!(s > 0) || !std::isfinite(s)) continue;
    const float step = denseGridStep(settings, s);
    const std::vector<float> xs = gridLine(width, s, step), ys = gridLine(height, s, step);
    for (float y : ys)
      for (float x : xs) {
        CornerDescriptor *r = new CornerDescriptor(x, y, 0.0f, s);
        r->angle = 1000;
        list.push_back(r);
      }
  }
}
