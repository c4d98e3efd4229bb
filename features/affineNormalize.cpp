// Warp of a region into a normalised square patch.

#include <cmath>

#include "ImageContent/imageContent.h"
#include "features/corner.h"
#include "features/orientation.h"
#include "gauss_iir/recursive_gauss.h"

namespace {

// Largest window side sampled for one region; a larger scale means a
// corrupt record rather than a real region.
const double kMaxWindowSide = 8193;

struct Rotated {
  float m11, m12, m21, m22;
};

// Shape matrix times the rotation by the record's angle (none when the angle
// is not set).
Rotated rotatedShape(const Corner &r) {
  float c = 1, s = 0;
  if (r.angle <= 2 * M_PI) {
    c = std::cos(-r.angle);
    s = std::sin(-r.angle);
  }
  return {c * r.mi11 - s * r.mi12, s * r.mi11 + c * r.mi12, c * r.mi21 - s * r.mi22,
          s * r.mi21 + c * r.mi22};
}

void sampleDirect(ImageContent *image, ImageContent *patch, const Corner &r, float f) {
  const Rotated m = rotatedShape(r);
  patch->interpolate(image, r.x, r.y, f * m.m11, f * m.m12, f * m.m21, f * m.m22);
}

}  // namespace

void Corner::normalizeAffine(ImageContent *image, ImageContent *patch) {
  if (image == nullptr || patch == nullptr || patch->x() == 0) return;
  const int n = (int)patch->x();
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(cornerScale) ||
      !std::isfinite(mi11) || !std::isfinite(mi12) || !std::isfinite(mi21) ||
      !std::isfinite(mi22) || std::isnan(angle) || cornerScale < 0 ||
      2.0 * 1.414 * cornerScale + 1 > kMaxWindowSide) {
    patch->set(0.0f);
    return;
  }
  const bool hadAngle = angle <= 2 * M_PI;
  const float f = (float)(2 * (int)cornerScale + 1) / n;

  if (f <= 0.4) {
    sampleDirect(image, patch, *this, f);
    if (!hadAngle) {
      ImageContent magnitude(patch->y(), patch->x());
      ImageContent orientation(patch->y(), patch->x());
      // The histogram reads orientations only under the patch mask.
      GradOriImagesUnderMask(patch, &magnitude, &orientation);
      computeHistAngle(&magnitude, &orientation);
      sampleDirect(image, patch, *this, f);
    }
    return;
  }

  // Large regions: take the rotated window at full resolution, smooth it to
  // the patch's sampling rate, then subsample it into the patch.
  const int C = 2 * (int)(1.414 * cornerScale) + 1;
  const Rotated m = rotatedShape(*this);
  ImageContent window(C, C);
  window.interpolate(image, x, y, m.m11, m.m12, m.m21, m.m22);
  ImageContent smoothed(C, C);
  smooth(&window, &smoothed, 1.5f * f);
  patch->interpolate(&smoothed, C / 2, C / 2, 1 / f, 1 / f, 0);
  if (!hadAngle) {
    ImageContent magnitude(patch->y(), patch->x());
    ImageContent orientation(patch->y(), patch->x());
    // The histogram reads orientations only under the patch mask.
    GradOriImagesUnderMask(patch, &magnitude, &orientation);
    computeHistAngle(&magnitude, &orientation);
    patch->interpolate(&smoothed, C / 2, C / 2, 1 / f, 1 / f, (float)(-angle * 180 / M_PI));
  }
}
