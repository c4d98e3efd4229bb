#include "tools/vozirozov/affineRegions.h"

#include "detectors/pyramidAffine.h"
#include "tools/vozirozov/imageAdditions.h"
#include "tools/vozirozov/scaleSpacePeaks.h"

namespace {

void samplePatch(ImageContent *patch, ImageContent *level, float x, float y, float m11, float m12,
                 float m21, float m22) {
  interpolateClamped(patch, level, x, y, m11, m12, m21, m22);
}

// invSqrRoot2 for the adaptation: an isotropic positive matrix is already
// normalised (the identity, axis factors 1, angle as before); a matrix with
// a negative, zero or undefined eigenvalue ends the region's adaptation
// instead of feeding the raw moments into the shape.
bool inverseRoot(float &a, float &b, float &c, float &e1, float &e2, float &angle) {
  if (a == c && b == 0) {
    if (!(a > 0)) return false;
    a = c = 1;
    b = 0;
    e1 = e2 = 1;
    return true;
  }
  return invSqrRoot2(a, b, c, e1, e2, angle);
}

const AffineAdaptationHooks kVozirozovHooks = {samplePatch, inverseRoot};

bool adaptRecord(const std::vector<ImageContent *> &pyramid, const std::vector<float> &scales,
                 VoziRecord *record, int iterations) {
  if (record == nullptr) return false;
  const int p = record->pyramidIndex;
  if (p < 0 || (size_t)p >= pyramid.size() || (size_t)p >= scales.size() ||
      pyramid[p] == nullptr || !(scales[p] > 0))
    return false;
  AdaptedShape shape;
  shape.angle = record->shapeAngle;
  if (adaptAffineShape(pyramid[p], record->x / scales[p], record->y / scales[p], record->mi11,
                       record->mi12, record->mi21, record->mi22, iterations, kVozirozovHooks,
                       shape) == 0)
    return false;
  record->mi11 = shape.m11;
  record->mi12 = shape.m12;
  record->mi21 = shape.m21;
  record->mi22 = shape.m22;
  record->shapeAngle = shape.angle;
  record->eigenRatio = shape.l2;
  return true;
}

}  // namespace

void findAffineRegion(const std::vector<ImageContent *> &pyramid,
                      const std::vector<ImageContent *> &, const std::vector<float> &scales,
                      VoziList &list, int iterations) {
  size_t out = 0;
  for (size_t k = 0; k < list.size(); k++) {
    VoziRecord *r = list[k];
    if (adaptRecord(pyramid, scales, r, iterations))
      list[out++] = r;
    else
      delete r;
  }
  list.resize(out);
}
