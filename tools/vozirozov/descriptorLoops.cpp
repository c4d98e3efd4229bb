/*
 * Turns a detector's records into described records on each record's pyramid level, in two loops
 * that share the same checks. recordLevel (level levelIndex - 2, a usable image, a finite positive
 * scale) and soundPosition (the position divided by that scale) drop failing records with a
 * warning. The affine loop samples a shape-normalised patch and window for assignOrientations2;
 * the scale loop crops the level's derivative images for assignOrientationsGrad2. Both fill the
 * patch mask first, collect into a fresh list and end with replaceList.
 */
#include "descriptorLoops.h"

#include <cmath>
#include <ostream>

#include "ImageContent/imageContent.h"
#include "ImageContent/report.h"
#include "descriptorDispatch.h"
#include "descriptors/pipeline.h"
#include "features/patchMask.h"

namespace {

// Positions beyond this (in level pixels) lie far outside any image.
const float kMaxLevelCoordinate = 1e7f;

// A level counts only when it indexes the list and holds a grey float image wider and taller than
// one pixel, so 1 x 1 placeholders fail.
bool usableLevel(const std::vector<ImageContent *> &images, int level) {
  if (level < 0 || level >= (int)images.size()) return false;
  const ImageContent *image = images[level];
  return ImageContent::isGreyFloat(image) && image->x() > 1 && image->y() > 1;
}

// The level of the record and its scale factor; false (with a warning)
// when one of the image lists has no usable image there.
bool recordLevel(const VoziRecord *r, const std::vector<ImageContent *> &first,
                 const std::vector<ImageContent *> *second, const std::vector<float> &scales,
                 int &level, float &s) {
  // A record of levelIndex 2 uses level 0; lower indices give a negative level that usableLevel
  // rejects. The scale must be finite and positive because soundPosition divides by it.
  level = r->levelIndex - 2;
  const bool ok = usableLevel(first, level) && (!second || usableLevel(*second, level)) &&
                  level < (int)scales.size() && std::isfinite(scales[level]) && scales[level] > 0;
  if (!ok) {
    reportErr() << "warning: region at (" << r->x << ", " << r->y << ") of level "
                << r->levelIndex << " skipped: no image of level " << level << std::endl;
    return false;
  }
  s = scales[level];
  return true;
}

// A record at x = 300 on a level of scale 4 lands at x = 75; the 1e7 bound keeps the later int
// conversion of the position from overflowing.
bool soundPosition(const VoziRecord *r, float s, float &x, float &y) {
  x = r->x / s;
  y = r->y / s;
  if (std::isfinite(x) && std::isfinite(y) && std::fabs(x) < kMaxLevelCoordinate &&
      std::fabs(y) < kMaxLevelCoordinate)
    return true;
  reportErr() << "warning: region at (" << r->x << ", " << r->y
              << ") skipped: its position is not finite" << std::endl;
  return false;
}

// The old records are deleted before the swap, after which list holds the described records.
void replaceList(VoziList &list, VoziList &described) {
  deleteCorners2(list);
  list.swap(described);
}

}  // namespace

void computeAffineDescriptors2(const std::vector<ImageContent *> &pyramid,
                               const std::vector<float> &scales, VoziList &list, int code,
                               int noangle) {
  VoziList described;
  initPatchMask(kVoziPatchSize);
  ImageContent patch((uint)kVoziPatchSize, (uint)kVoziPatchSize);
  for (VoziRecord *r : list) {
    if (!r) continue;
    int level;
    float s, x, y;
    if (!recordLevel(r, pyramid, nullptr, scales, level, s) || !soundPosition(r, s, x, y)) continue;
    if (noangle) r->angle = 0.0f;
    if (!isSoundShape(r->mi11, r->mi12, r->mi21, r->mi22)) {
      reportErr() << "warning: region at (" << r->x << ", " << r->y
                  << ") skipped: its shape matrix is singular or not finite" << std::endl;
      continue;
    }
    float ratio = 0;
    ImageContent *window = normalizeAffinePatch2(pyramid[level], x, y, kLoopPatchScale, r->angle,
                                                 r->mi11, r->mi12, r->mi21, r->mi22, ratio,
                                                 &patch, kLoopFactor);
    // The window is deleted only after assignOrientations2, which resamples the patch from it for
    // each dominant orientation.
    assignOrientations2(window, &patch, ratio, code, r, described);
    delete window;
  }
  replaceList(list, described);
}

void computeScaleDescriptors2(const std::vector<ImageContent *> &dx,
                              const std::vector<ImageContent *> &dy,
                              const std::vector<float> &scales, VoziList &list, int code,
                              int noangle) {
  VoziList described;
  initPatchMask(kVoziPatchSize);
  ImageContent P((uint)kVoziPatchSize, (uint)kVoziPatchSize, "float", 0.0f);
  ImageContent Q((uint)kVoziPatchSize, (uint)kVoziPatchSize, "float", 0.0f);
  if (noangle)
    for (VoziRecord *r : list)
      if (r) r->angle = 0.0f;
  for (VoziRecord *r : list) {
    if (!r) continue;
    int level;
    float s, x, y;
    if (!recordLevel(r, dx, &dy, scales, level, s) || !soundPosition(r, s, x, y)) continue;
    // Rounds to the nearest pixel for non-negative positions: 75.4 gives 75 and 75.6 gives 76. The
    // cast truncates toward zero, so -0.7 also gives 0.
    const int column = (int)(x + 0.5f), row = (int)(y + 0.5f);
    // Cleared for every record: the parts outside the level stay 0 rather
    // than keeping the previous region's values.
    P.set(0.0f);
    Q.set(0.0f);
    P.crop(dx[level], column, row);
    Q.crop(dy[level], column, row);
    assignOrientationsGrad2(&P, &Q, code, r, described);
  }
  replaceList(list, described);
}
