#ifndef DETECTORS_DENSEGRID_H
#define DETECTORS_DENSEGRID_H

// Dense sampling: circular regions on a regular grid, one grid per scale.
// Our choices: the grid of scale s has the step spacing * s pixels in both
// directions and is centred in the image, with every centre at least s
// pixels inside it; the regions carry no angle, so the descriptor pipeline
// gives them their dominant orientation(s) (a flat patch has none and is
// left out there).

#include <vector>

#include "features/corner.h"

struct DenseGridSettings {
  std::vector<float> scales = {4.0f, 8.0f, 16.0f, 32.0f};  // region scales in pixels
  float spacing = 3.0f;  // grid step as a multiple of the scale
};

// The grid step of one scale, in pixels (at least 1).
float denseGridStep(const DenseGridSettings &settings, float scale);

// Appends the grid regions of an image of width x height pixels, scale by
// scale, row by row: circular shape, cornerScale the scale, cornerness 0.
void denseGrid(int width, int height, const DenseGridSettings &settings, FeatureList &list);

#endif
