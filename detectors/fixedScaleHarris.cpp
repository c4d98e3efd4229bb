/*
 * Runs harris once per configured scale with derivation scale 0.7 s and weight 0.06, and stamps
 * each point with cornerScale s and angle 1000 before appending it; non-positive, NaN or infinite
 * scales are skipped.
 */
#include "detectors/fixedScaleHarris.h"

#include <cmath>

#include "ImageContent/imageContent.h"
#include "detectors/responses.h"

void fixedScaleHarris(ImageContent *image, FeatureList &list,
                      const FixedScaleHarrisSettings &settings) {
  if (!ImageContent::isGreyFloat(image)) return;
  for (float s : settings.scales) {
    if (!(s > 0) || !std::isfinite(s)) continue;
    FeatureList points;
    harris(image, points, settings.threshold, 0.7f * s, s, 0.06f);
    for (CornerDescriptor *r : points) {
      r->cornerScale = s;
      r->angle = 1000;
      list.push_back(r);
    }
  }
}
