#include "descriptors/crossCorrelation.h"

#include <algorithm>

#include "ImageContent/imageContent.h"
#include "descriptors/descriptorTables.h"
#include "features/corner.h"
#include "gauss_iir/recursive_gauss.h"

int computeCrossCorrelation(ImageContent *patch, CornerDescriptor *record) {
  const int count = CCSize * CCSize;
  record->allocVec(count);
  if (!patch || !patch->fel) return -1;
  const int side = (int)std::min(patch->x(), patch->y());
  // Grid step from the patch side: 31 -> 3, 21 -> 2, 41 -> 4. Taking it from
  // side - 1 keeps the last sample, at CCSize x step, inside the patch for
  // every side (a side divisible by CCSize would otherwise reach past it).
  const int step = (side - 1) / CCSize;
  if (step < 1) return -1;

  ImageContent smoothed(patch->y(), patch->x());
  smooth(patch, &smoothed, (float)step);
  float *v = record->vec;
  float sum = 0;
  for (int a = 0; a < CCSize; ++a) {
    for (int b = 0; b < CCSize; ++b) {
      v[CCSize * a + b] = smoothed.fel[step * (a + 1)][step * (b + 1)];
      sum += v[CCSize * a + b];
    }
  }
  // Centre the samples on their mean so that a constant patch gives 0.
  const float mean = sum / count;
  for (int k = 0; k < count; ++k) v[k] -= mean;
  return 0;
}
