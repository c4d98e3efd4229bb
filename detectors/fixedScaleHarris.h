#ifndef DETECTORS_FIXEDSCALEHARRIS_H
#define DETECTORS_FIXEDSCALEHARRIS_H

// Harris points at a few fixed scales, with no scale selection: for every
// integration scale s the Harris response (derivation scale 0.7 s, weight
// 0.06) and its strict local maxima above the threshold. Our choices: the
// scales 2, 4 and 8 pixels, the region a circle whose cornerScale is the
// integration scale, no angle (the descriptor pipeline orients them).

#include <vector>

#include "features/corner.h"

class ImageContent;

struct FixedScaleHarrisSettings {
  std::vector<float> scales = {2.0f, 4.0f, 8.0f};  // integration scales in pixels
  float threshold = 1000.0f;  // lowest Harris response (image values 0..255)
};

// Appends the points of every scale, scale by scale.
void fixedScaleHarris(ImageContent *image, FeatureList &list,
                      const FixedScaleHarrisSettings &settings = FixedScaleHarrisSettings());

#endif
